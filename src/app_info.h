#pragma once

// The application information that the welcome tab shows, the reading and
// display of the times the database stores as text, and the backup-reminder
// rule. Plain functions; no state is kept between calls.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/clock.h"

namespace vaspen {

class Database;
class SecurityService;

// The rows that describe the open database: empty, and hidden by the welcome
// tab, whenever the store is not unlocked. For membership tests only.
inline constexpr std::array<QStringView, 5> DATABASE_INFORMATION_FIELDS{
    u"Database name", u"Schema version", u"Stored entries", u"Latest Update", u"Last Backup"};

inline bool is_database_information_field(QStringView label) {
    return std::find(DATABASE_INFORMATION_FIELDS.begin(), DATABASE_INFORMATION_FIELDS.end(),
                     label) != DATABASE_INFORMATION_FIELDS.end();
}

// The label above which the welcome tab draws its divider.
inline constexpr QStringView DATABASE_SECTION_FIRST_FIELD{u"Database name"};

// Length of the backup-reminder period.
inline constexpr int BACKUP_REMINDER_DAYS = 14;

// Ordered (label, value) rows.
using ApplicationInfo = std::vector<std::pair<QString, QString>>;

// The twelve rows, in their fixed order, in every state of the store. The five
// database rows are empty unless the store is unlocked, and no query runs then.
// Database errors of the queries pass to the caller.
ApplicationInfo get_application_info(Database& database, const SecurityService& security);

// The latest keys-and-values update time, trimmed: the latest of the stored
// times that parse_database_datetime can read; when none can be read, the
// largest stored value as SQL's MAX orders them; nothing without records.
// Needs the unlocked store (DatabaseLockedError otherwise).
std::optional<QString> latest_database_update(Database& database);

// format_database_datetime with the empty text "No entries yet".
QString _format_latest_update(const std::optional<QString>& value);

// Reads "YYYY-M-D<white space>H:M:S" or "YYYY-M-DTH:M:S" ("T" in either case):
// a four-digit year, one or two digits for the other fields, the whole text
// and nothing else (no fraction, zone or surrounding white space). Nothing for
// an empty or unreadable text, or a date or time that does not exist.
// The result is a calendar date and time without zone, held as UTC only so
// that arithmetic on it is plain calendar arithmetic.
std::optional<QDateTime> parse_database_datetime(const std::optional<QString>& value);

// "dd/MM/yy HH:mm:ss" of a readable stored time; `empty_text` for nothing or
// the empty text; any other text unchanged.
QString format_database_datetime(const std::optional<QString>& value, const QString& empty_text);

// True when a keys-and-values record was updated within the last
// BACKUP_REMINDER_DAYS days of the clock's wall time (both ends inclusive) and
// no backup was recorded within them. The three times are compared as
// calendar times, without zones. Needs the unlocked store.
bool backup_reminder_is_due(Database& database, const Clock& clock = system_now);

}  // namespace vaspen

#include "app_info.h"

#include <sqlite3.h>

#include <QtGlobal>
#include <string_view>

#include "common/text.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "version.h"

namespace vaspen {
namespace {

// The stored form with every field in two digits and one blank: among such
// values text order is time order. A readable value of the same length but
// with a one-digit field ("2026-06-19  9:30:00") is not of this shape.
const QString STORED_SHAPE = QStringLiteral(
    "typeof(vp_updated) = 'text' AND vp_updated GLOB "
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'");
// Any other value that the parser might read: a "-" somewhere before a ":".
const QString OTHER_FORM = QStringLiteral("vp_updated GLOB '*[0-9]-*:*'");
const QString OTHER_CANDIDATE =
    QStringLiteral("NOT (") + STORED_SHAPE + QStringLiteral(") AND ") + OTHER_FORM;

// is_stored_time(x): whether STORED_SHAPE holds for x, that is whether x is
// a text whose characters up to its first zero byte, if any, are exactly
// the 19 of the stored shape (GLOB reads a text so): the same answer without
// the pattern's cost per value, which the survey of every record pays at
// each refresh of the welcome tab.
void is_stored_time(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_value* value = arguments[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    const unsigned char* text = sqlite3_value_text(value);
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // "#" stands for one ASCII digit.
    static constexpr std::string_view SHAPE = "####-##-## ##:##:##";
    bool shaped =
        sqlite3_value_bytes(value) >= static_cast<int>(SHAPE.size()) && text[SHAPE.size()] == 0;
    for (std::size_t i = 0; shaped && i < SHAPE.size(); ++i)
        shaped = SHAPE[i] == '#' ? text[i] >= '0' && text[i] <= '9' : text[i] == SHAPE[i];
    sqlite3_result_int(context, shaped ? 1 : 0);
}

// The largest value of the stored shape, and how many others a parser might
// read (see OTHER_CANDIDATE), in one scan.
const QString SURVEY =
    QStringLiteral(
        "SELECT MAX(CASE WHEN is_stored_time(vp_updated) THEN vp_updated END) "
        "AS stored_shape_max, COUNT(CASE WHEN NOT is_stored_time(vp_updated) AND ") +
    OTHER_FORM + QStringLiteral(" THEN 1 END) AS other_candidates FROM vaspen");

struct Candidate {
    QString text;
    QDateTime time;
};

// Values in the stored shape, largest first, below `below`. No DISTINCT: a
// top-n sort is far cheaper than collecting every distinct value.
std::vector<Row> stored_shape_values(Database& database, const QString& below, int limit) {
    return database.fetch_all(QStringLiteral("SELECT vp_updated AS latest_update FROM vaspen "
                                             "WHERE ") +
                                  STORED_SHAPE +
                                  QStringLiteral(" AND vp_updated < ? "
                                                 "ORDER BY vp_updated DESC LIMIT ?"),
                              {below, limit});
}

// The latest readable value in the stored shape, given the largest one. Text
// order is time order there, so the search stops at the first readable value
// from the top; values that only look right (a 30 February) are passed over.
std::optional<Candidate> latest_stored_shape(Database& database, const QString& largest) {
    if (const auto time = parse_database_datetime(largest)) return Candidate{largest, *time};
    QString below = largest;
    for (int limit = 8;; limit = std::min(limit * 4, 4096)) {
        const std::vector<Row> rows = stored_shape_values(database, below, limit);
        for (const Row& row : rows) {
            const QString value = row[QStringLiteral("latest_update")].text();
            if (const auto time = parse_database_datetime(value)) return Candidate{value, *time};
            below = value;
        }
        if (static_cast<int>(rows.size()) < limit) return std::nullopt;
    }
}

// The latest readable value among the others: other forms that the parser
// reads (the "T" form, one-digit fields, white space around the value), read
// one by one.
std::optional<Candidate> latest_other_form(Database& database) {
    const std::vector<Row> rows = database.fetch_all(
        QStringLiteral("SELECT DISTINCT vp_updated AS latest_update FROM vaspen WHERE ") +
        OTHER_CANDIDATE);
    std::optional<Candidate> latest;
    for (const Row& row : rows) {
        const QString value = text::trim(row[QStringLiteral("latest_update")].text());
        const auto time = parse_database_datetime(value);
        if (time && (!latest || *time > latest->time)) latest = Candidate{value, *time};
    }
    return latest;
}

// SQL's own maximum, trimmed; nothing when it is null or blank.
std::optional<QString> sql_maximum(Database& database) {
    const std::optional<Row> row =
        database.fetch_one(QStringLiteral("SELECT MAX(vp_updated) AS latest_update FROM vaspen"));
    if (!row) return std::nullopt;
    const Value& value = (*row)[QStringLiteral("latest_update")];
    if (value.is_null()) return std::nullopt;
    QString trimmed = text::trim(value.text());
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Reads from `min_digits` to `max_digits` ASCII digits at `at`, as a number.
std::optional<int> read_number(QStringView text, qsizetype& at, int min_digits, int max_digits) {
    int value = 0;
    int digits = 0;
    while (digits < max_digits && at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++digits;
    }
    if (digits < min_digits) return std::nullopt;
    return value;
}

bool read_char(QStringView text, qsizetype& at, char16_t expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

// One or more white-space characters, or one "T" or "t".
bool read_date_time_separator(QStringView text, qsizetype& at) {
    if (at < text.size() && (text[at] == u'T' || text[at] == u't')) {
        ++at;
        return true;
    }
    const qsizetype start = at;
    while (at < text.size() && text::is_trim_space(text[at].unicode())) ++at;
    return at > start;
}

}  // namespace

ApplicationInfo get_application_info(Database& database, const SecurityService& security) {
    const QString encryption = !security.is_configured() ? QStringLiteral("Password not configured")
                               : security.is_unlocked()  ? QStringLiteral("Configured and unlocked")
                                                         : QStringLiteral("Configured and locked");
    QString database_name;
    QString schema_version;
    QString stored_entries;
    QString latest_update;
    QString last_backup;
    if (security.is_unlocked()) {
        const std::optional<Row> schema_row = database.fetch_one(
            QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {"schema_version"});
        const std::optional<Row> count_row = database.fetch_one(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM vaspen) + "
                           "(SELECT COUNT(*) FROM notes_events) AS entry_count"));
        const std::optional<QString> latest = latest_database_update(database);
        database_name = database.display_name();
        schema_version =
            schema_row ? (*schema_row)[QStringLiteral("value")].text() : QStringLiteral("Unknown");
        stored_entries = count_row ? (*count_row)[QStringLiteral("entry_count")].text()
                                   : QStringLiteral("Unknown");
        latest_update = _format_latest_update(latest);
        last_backup = format_database_datetime(database.last_backup_at(),
                                               QStringLiteral("No backup recorded"));
    }

    const platform::SystemDescription system = platform::system_description();
    return {
        {QStringLiteral("Application version"), version_label()},
        {QStringLiteral("Qt version"), QString::fromLatin1(qVersion())},
        {QStringLiteral("SQLite version"), QString::fromLatin1(sqlite3_libversion())},
        {QStringLiteral("SQLCipher version"), database.cipher_version()},
        {QStringLiteral("Operating system"), system.name + QLatin1Char(' ') + system.release},
        {QStringLiteral("Architecture"),
         system.machine.isEmpty() ? QStringLiteral("Unknown") : system.machine},
        {QStringLiteral("Database name"), database_name},
        {QStringLiteral("Schema version"), schema_version},
        {QStringLiteral("Stored entries"), stored_entries},
        {QStringLiteral("Encryption"), encryption},
        {QStringLiteral("Latest Update"), latest_update},
        {QStringLiteral("Last Backup"), last_backup},
    };
}

std::optional<QString> latest_database_update(Database& database) {
    // SQL's MAX would rank any byte value, and any text in another form,
    // above every real update time; so the readable values are compared as
    // times, and MAX only speaks when none is readable. One scan usually
    // settles it: the largest value of the stored shape, and whether there
    // are any others worth parsing.
    const std::optional<Row> survey = database.connect([](SqlCipherConnection& connection) {
        connection.add_function("is_stored_time", 1, is_stored_time);
        return connection.query_one(SURVEY);
    });
    std::optional<Candidate> latest;
    if (const auto largest = (*survey)[QStringLiteral("stored_shape_max")].text_or_null())
        latest = latest_stored_shape(database, *largest);
    if ((*survey)[QStringLiteral("other_candidates")].integer().value_or(0) > 0) {
        std::optional<Candidate> other = latest_other_form(database);
        if (other && (!latest || other->time > latest->time)) latest = std::move(other);
    }
    if (latest) return latest->text;
    return sql_maximum(database);
}

QString _format_latest_update(const std::optional<QString>& value) {
    return format_database_datetime(value, QStringLiteral("No entries yet"));
}

std::optional<QDateTime> parse_database_datetime(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    const QStringView text = *value;
    qsizetype at = 0;
    const auto year = read_number(text, at, 4, 4);
    if (!year || !read_char(text, at, u'-')) return std::nullopt;
    const auto month = read_number(text, at, 1, 2);
    if (!month || !read_char(text, at, u'-')) return std::nullopt;
    const auto day = read_number(text, at, 1, 2);
    if (!day || !read_date_time_separator(text, at)) return std::nullopt;
    const auto hour = read_number(text, at, 1, 2);
    if (!hour || !read_char(text, at, u':')) return std::nullopt;
    const auto minute = read_number(text, at, 1, 2);
    if (!minute || !read_char(text, at, u':')) return std::nullopt;
    const auto second = read_number(text, at, 1, 2);
    if (!second || at != text.size()) return std::nullopt;

    // QDate has no year 0; QTime refuses a second 60.
    if (*year < 1 || !QDate::isValid(*year, *month, *day)) return std::nullopt;
    if (!QTime::isValid(*hour, *minute, *second)) return std::nullopt;
    return QDateTime(QDate(*year, *month, *day), QTime(*hour, *minute, *second), Qt::UTC);
}

QString format_database_datetime(const std::optional<QString>& value, const QString& empty_text) {
    if (!value || value->isEmpty()) return empty_text;
    const std::optional<QDateTime> time = parse_database_datetime(value);
    if (!time) return *value;
    return time->toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
}

bool backup_reminder_is_due(Database& database, const Clock& clock) {
    // Wall time as a plain calendar time: a daylight-saving change inside the
    // period must not move the cutoff away from the same wall time.
    const QDateTime now = clock();
    const QDateTime wall_now(now.date(), now.time(), Qt::UTC);
    const QDateTime cutoff = wall_now.addDays(-BACKUP_REMINDER_DAYS);

    const std::optional<QDateTime> latest =
        parse_database_datetime(latest_database_update(database));
    if (!latest || *latest < cutoff) return false;
    const std::optional<QDateTime> last_backup = parse_database_datetime(database.last_backup_at());
    return !last_backup || *last_backup < cutoff;
}

}  // namespace vaspen

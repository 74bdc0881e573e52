#pragma once

// The logic between the notes-and-events tab and its repository: the lock
// check, trimming and validation of entries (status vocabulary, deadline
// date), duplicate detection, the value lists behind the combo boxes, and
// the CSV import.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "common/import_check.h"
#include "notes_events_repository.h"

namespace vaspen {

class SecurityService;

// The only statuses an entry may have, in the order the tab lists them.
inline constexpr std::array<QStringView, 5> NOTES_EVENTS_STATUSES{
    u"", u"Not Complete", u"In Progress", u"Complete", u"Cancelled"};
// The statuses that count as incomplete (the tab's overdue filter).
inline constexpr std::array<QStringView, 2> INCOMPLETE_NOTES_EVENTS_STATUSES{u"Not Complete",
                                                                             u"In Progress"};

// The checked rows of a CSV file, ready for `NotesEventsService::import_entries`.
using NoteEventImportPreview = import_check::Preview<NoteEventRecord>;

class NotesEventsService {
public:
    // Main category, sub category and event text trimmed and case-folded;
    // the deadline trimmed only, so one day in two date forms gives two keys.
    using DuplicateKey = std::array<QString, 4>;

    NotesEventsService(NotesEventsRepository& repository, const SecurityService& security);

    // Every record, in the repository's order (newest first).
    std::vector<NoteEventRecord> list_entries() const;
    // Validates before it checks the lock, so invalid input is refused even while locked.
    std::int64_t create_entry(const NoteEventValues& values);
    bool update_entry(std::int64_t record_id, const NoteEventValues& values);
    bool delete_entry(std::int64_t record_id);
    // Whether a stored record has the duplicate key of these values; the status is ignored.
    bool duplicate_entry_exists(const NoteEventValues& values) const;
    // Checks the lock before the repository answers, even for an unknown name.
    QStringList category_values(const QString& category, const QString& main_category = {}) const;

    // Checks `records` (CSV rows: the ID parsed, every other field raw) and
    // marks duplicates; stores nothing.
    NoteEventImportPreview preview_import(const std::vector<NoteEventRecord>& records) const;
    // Stores the preview's rows, without its duplicates when asked, in one transaction.
    std::int64_t import_entries(const NoteEventImportPreview& preview,
                                import_check::SkipDuplicates choice);

    // The values trimmed, or NoteEventValidationError for the first rule that fails.
    static NoteEventValues _validate_values(const NoteEventValues& values);
    static DuplicateKey _duplicate_key(const NoteEventRecord& record);
    static DuplicateKey _duplicate_key_from_values(const NoteEventValues& values);

private:
    // The duplicate-relevant texts of the stored records, after the lock check.
    std::vector<NoteEventKeyTexts> _stored_key_texts() const;
    // The first three texts trimmed and case-folded, the deadline trimmed only.
    static DuplicateKey _folded_key(const NoteEventKeyTexts& texts);
    // One CSV row validated and trimmed, or NoteEventValidationError.
    static NoteEventRecord _normalize_import_row(const NoteEventRecord& record);

    NotesEventsRepository& _repository;
    const SecurityService& _security;
};

}  // namespace vaspen

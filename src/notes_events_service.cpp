/*
 * Sits between callers and NotesEventsRepository: every operation that reaches the repository
 * first calls SecurityService::require_unlocked, and entries and import rows pass through
 * _validate_values before being stored. Duplicate tests compare four-text keys built by
 * _folded_key, from stored key texts on one side and candidate values or records on the other. CSV
 * import takes two calls: preview_import normalizes rows and marks duplicates without writing,
 * then import_entries stores the rows the caller chose.
 */
#include "notes_events_service.h"

#include <algorithm>
#include <utility>

#include "common/iso8601.h"
#include "common/text.h"
#include "security_service.h"

namespace vaspen {
namespace {

// The trimmed entry date of a CSV row must be an accepted date-time; an
// empty one is refused too. One sentence for every refusal.
void check_entry_datetime(const QString& trimmed) {
    if (!is_iso_datetime(trimmed))
        throw NoteEventValidationError(
            QStringLiteral("Date / Time must contain a valid date and time."));
}

// Exact comparison after trimming: "" is in the list, so no status passes, while "complete" in
// lower case fails.
bool is_known_status(const QString& status) {
    return std::find(NOTES_EVENTS_STATUSES.begin(), NOTES_EVENTS_STATUSES.end(), status) !=
           NOTES_EVENTS_STATUSES.end();
}

}  // namespace

NotesEventsService::NotesEventsService(NotesEventsRepository& repository,
                                       const SecurityService& security)
    : _repository(repository), _security(security) {}

std::vector<NoteEventRecord> NotesEventsService::list_entries() const {
    _security.require_unlocked();
    return _repository.list_records();
}

std::int64_t NotesEventsService::create_entry(const NoteEventValues& values) {
    const NoteEventValues trimmed = _validate_values(values);
    _security.require_unlocked();
    // The repository receives the trimmed texts, so stored entries carry no surrounding blanks.
    return _repository.insert(trimmed);
}

bool NotesEventsService::update_entry(std::int64_t record_id, const NoteEventValues& values) {
    const NoteEventValues trimmed = _validate_values(values);
    _security.require_unlocked();
    return _repository.update(record_id, trimmed);
}

bool NotesEventsService::delete_entry(std::int64_t record_id) {
    _security.require_unlocked();
    return _repository.delete_record(record_id);
}

// Duplicate tests need only the key texts of the stored records, in any
// order: the answer is the same as over the full list, at a fraction of the cost.
std::vector<NoteEventKeyTexts> NotesEventsService::_stored_key_texts() const {
    _security.require_unlocked();
    return _repository.list_key_texts();
}

bool NotesEventsService::duplicate_entry_exists(const NoteEventValues& values) const {
    // The candidate comes from untrimmed values and _folded_key trims it like the stored texts;
    // main " Work " with note "Call" matches a stored "work" and "call" with the same subcategory
    // and deadline, whatever the statuses.
    const DuplicateKey candidate = _duplicate_key_from_values(values);
    const std::vector<NoteEventKeyTexts> stored = _stored_key_texts();
    return std::any_of(stored.begin(), stored.end(), [&](const NoteEventKeyTexts& texts) {
        return _folded_key(texts) == candidate;
    });
}

QStringList NotesEventsService::category_values(const QString& category,
                                                const QString& main_category) const {
    _security.require_unlocked();
    return _repository.category_values(category, main_category);
}

NoteEventValues NotesEventsService::_validate_values(const NoteEventValues& values) {
    // Every field is trimmed first, so a text of only spaces counts as missing.
    NoteEventValues trimmed{.main_category = text::trim(values.main_category),
                            .subcategory = text::trim(values.subcategory),
                            .event_note = text::trim(values.event_note),
                            .deadline = text::trim(values.deadline),
                            .status = text::trim(values.status)};
    QStringList missing;
    // Both missing fields go into one message, such as "Enter a value for: Main Category, Event /
    // Note."; status and deadline are checked only after this passes.
    if (trimmed.main_category.isEmpty()) missing << QStringLiteral("Main Category");
    if (trimmed.event_note.isEmpty()) missing << QStringLiteral("Event / Note");
    if (!missing.isEmpty())
        throw NoteEventValidationError(QStringLiteral("Enter a value for: ") +
                                       missing.join(QStringLiteral(", ")) + u'.');
    if (!is_known_status(trimmed.status))
        throw NoteEventValidationError(QStringLiteral("Select a valid Status."));
    // An empty deadline is allowed; any other must pass is_iso_date.
    if (!trimmed.deadline.isEmpty() && !is_iso_date(trimmed.deadline))
        throw NoteEventValidationError(QStringLiteral("Deadline must contain a valid date."));
    return trimmed;
}

NotesEventsService::DuplicateKey NotesEventsService::_folded_key(const NoteEventKeyTexts& texts) {
    // Index order follows NoteEventKeyTexts: main category, subcategory, event text, deadline.
    return {text::fold(text::trim(texts[0])), text::fold(text::trim(texts[1])),
            text::fold(text::trim(texts[2])), text::trim(texts[3])};
}

NotesEventsService::DuplicateKey NotesEventsService::_duplicate_key(const NoteEventRecord& record) {
    return _folded_key(
        {record.main_category, record.subcategory, record.event_note, record.deadline});
}

NotesEventsService::DuplicateKey NotesEventsService::_duplicate_key_from_values(
    const NoteEventValues& values) {
    return _folded_key(
        {values.main_category, values.subcategory, values.event_note, values.deadline});
}

// The five texts are validated before the entry date, so a row bad in both reports the value
// error; the parsed record_id is kept as given.
NoteEventRecord NotesEventsService::_normalize_import_row(const NoteEventRecord& record) {
    const NoteEventValues values = _validate_values(note_event_values(record));
    const QString entry_datetime = text::trim(record.entry_datetime);
    check_entry_datetime(entry_datetime);
    return note_event_record(record.record_id, entry_datetime, values);
}

NoteEventImportPreview NotesEventsService::preview_import(
    const std::vector<NoteEventRecord>& records) const {
    _security.require_unlocked();
    std::vector<NoteEventRecord> checked =
        import_check::check_rows<NoteEventValidationError, InvalidValueError>(
            records, &NotesEventsService::_normalize_import_row);
    const std::vector<NoteEventKeyTexts> stored = _stored_key_texts();
    // Sized for the stored keys plus the checked rows; only stored keys are inserted here, and
    // make_preview receives _duplicate_key for the checked rows.
    import_check::DuplicateKeySet keys(stored.size() + checked.size());
    for (const NoteEventKeyTexts& texts : stored) keys.insert(_folded_key(texts));
    return import_check::make_preview(std::move(checked), std::move(keys),
                                      static_cast<std::int64_t>(stored.size()),
                                      &NotesEventsService::_duplicate_key);
}

std::int64_t NotesEventsService::import_entries(const NoteEventImportPreview& preview,
                                                import_check::SkipDuplicates choice) {
    // The lock is checked again here, apart from the check made when the preview was built;
    // whether ids are kept comes from the preview, not from the choice.
    _security.require_unlocked();
    return _repository.import_records(import_check::chosen_rows(preview, choice),
                                      {.preserve_ids = preview.preserve_ids});
}

}  // namespace vaspen

/*
 * Maps the notes_events table to NoteEventRecord values through fixed SQL texts run on the
 * Database. Writes turn values or records into bound parameters in column order, storing an empty
 * subcategory or deadline as NULL. list_records counts the rows to reserve space, then streams the
 * ordered select through RecordTexts pools so repeated category and status texts are held once.
 * category_values builds its SQL only from fixed column names and binds the parent main category.
 * Imports reuse one RepeatedStatement for every row inside a single connect call.
 */
#include "notes_events_repository.h"

#include "common/errors.h"
#include "common/numeric_column.h"
#include "common/text.h"
#include "sqlite_helper.h"
#include "store/repeated_statement.h"
#include "store/shared_texts.h"

namespace vaspen {
namespace {

// Entry dates compare as the texts they were given: an all-digit date that
// the DATETIME affinity keeps as an integer is compared by its digits too,
// not put after every text.
const QString SELECT_RECORDS = QStringLiteral(
    "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline, "
    "ne_status\n"
    "FROM notes_events\n"
    "ORDER BY CAST(ne_entryDate AS TEXT) DESC, ne_ID DESC");

// Read only to size the vector in list_records; the rows kept are whatever the following select
// returns.
const QString COUNT_RECORDS = QStringLiteral("SELECT COUNT(*) FROM notes_events");

// No ORDER BY, so rows come in whatever order SQLite yields; the duplicate checks built on it do
// not depend on order.
const QString SELECT_KEY_TEXTS = QStringLiteral(
    "SELECT ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline\n"
    "FROM notes_events");

// ne_ID and ne_entryDate are not bound, so the table itself supplies them; insert reads the new id
// back from last_insert_rowid.
const QString INSERT_RECORD = QStringLiteral(
    "INSERT INTO notes_events (ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline, "
    "ne_status)\n"
    "VALUES (?, ?, ?, ?, ?)");

// The id placeholder comes last, so update appends it after the five value parameters;
// ne_entryDate is never touched.
const QString UPDATE_RECORD = QStringLiteral(
    "UPDATE notes_events SET ne_mainCategory = ?, ne_subCategory = ?, ne_eventNote = ?, "
    "ne_deadline = ?, ne_status = ?\n"
    "WHERE ne_ID = ?");

const QString DELETE_RECORD = QStringLiteral("DELETE FROM notes_events WHERE ne_ID = ?");

// Seven placeholders with ne_ID first, matching import_parameters when it puts the record id
// before the other six values.
const QString IMPORT_WITH_IDS = QStringLiteral(
    "INSERT INTO notes_events (ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, "
    "ne_eventNote, ne_deadline, ne_status)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?)");

const QString IMPORT_WITHOUT_IDS = QStringLiteral(
    "INSERT INTO notes_events (ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, "
    "ne_deadline, ne_status)\n"
    "VALUES (?, ?, ?, ?, ?, ?)");

// NULL for the empty text, the text otherwise.
Value null_if_empty(const QString& text) { return text.isEmpty() ? Value() : Value(text); }

// A deadline: NULL when empty, else bound so that the DATE column keeps the text.
Value deadline_or_null(const QString& text) {
    return text.isEmpty() ? Value() : numeric_column_value(text);
}

// Binds in the order of INSERT_RECORD and of the first five UPDATE_RECORD placeholders. Only
// subcategory and deadline become NULL when empty; an empty status, which the service accepts, is
// bound as empty text.
Params value_parameters(const NoteEventValues& values) {
    return {values.main_category, null_if_empty(values.subcategory), values.event_note,
            deadline_or_null(values.deadline), values.status};
}

// The same preserve_ids flag must choose the statement, or the placeholder count and the
// parameters disagree; seven slots cover either case.
Params import_parameters(const NoteEventRecord& record, bool preserve_ids) {
    Params parameters;
    parameters.reserve(7);
    if (preserve_ids) parameters.emplace_back(static_cast<long long>(record.record_id));
    // The entry date always goes through numeric_column_value, even when empty, so unlike the
    // deadline it is never NULL here.
    parameters.insert(parameters.end(),
                      {numeric_column_value(record.entry_datetime), record.main_category,
                       null_if_empty(record.subcategory), record.event_note,
                       deadline_or_null(record.deadline), record.status});
    return parameters;
}

struct CategoryQuery {
    QString column;
    QString parent_condition;
};

// The column and parent condition of a category; only these fixed texts reach SQL.
CategoryQuery category_query(const QString& category) {
    if (category == u"main_category") return {QStringLiteral("ne_mainCategory"), {}};
    // For example "subcategory" yields ne_subCategory plus one placeholder that category_values
    // fills with the trimmed main category.
    if (category == u"subcategory")
        return {QStringLiteral("ne_subCategory"),
                QStringLiteral("AND ne_mainCategory = ? COLLATE NOCASE")};
    if (category == u"status") return {QStringLiteral("ne_status"), {}};
    // Names must match exactly, so "Status" or "sub_category" reach this throw.
    throw InvalidValueError(QStringLiteral("Unknown Notes and Events category: ") + category);
}

// The shared texts of one read of records, one pool per repeating column.
struct RecordTexts {
    SharedTexts main_category, subcategory, status;
};

// One row of SELECT_RECORDS, read as `_record_from_row` reads a Row.
NoteEventRecord record_from_cursor(const RowCursor& row, RecordTexts& shared) {
    // Indexes follow the SELECT_RECORDS column list 0 to 6; a NULL id reads as 0, and entry date,
    // note and deadline are read without a pool.
    return {.record_id = row.integer(0).value_or(0),
            .entry_datetime = row.text(1),
            .main_category = shared.main_category.text(row, 2),
            .subcategory = shared.subcategory.text(row, 3),
            .event_note = row.text(4),
            .deadline = row.text(5),
            .status = shared.status.text(row, 6)};
}

}  // namespace

NoteEventValues note_event_values(const NoteEventRecord& record) {
    return {.main_category = record.main_category,
            .subcategory = record.subcategory,
            .event_note = record.event_note,
            .deadline = record.deadline,
            .status = record.status};
}

NoteEventRecord note_event_record(std::int64_t record_id, const QString& entry_datetime,
                                  const NoteEventValues& values) {
    return {.record_id = record_id,
            .entry_datetime = entry_datetime,
            .main_category = values.main_category,
            .subcategory = values.subcategory,
            .event_note = values.event_note,
            .deadline = values.deadline,
            .status = values.status};
}

// Read in place, row by row, rather than as a list of rows first: a long
// read then holds each text once, in its record.
std::vector<NoteEventRecord> NotesEventsRepository::list_records() const {
    std::vector<NoteEventRecord> records;
    RecordTexts shared;
    _database.connect([&](SqlCipherConnection& connection) {
        const std::optional<Row> count = connection.query_one(COUNT_RECORDS);
        // With no row or no integer from the count, nothing is reserved and the vector just grows;
        // a count of 250 reserves 250 records.
        records.reserve(static_cast<std::size_t>(count ? (*count)[0].integer().value_or(0) : 0));
        connection.for_each_row(SELECT_RECORDS, {}, [&](const RowCursor& row) {
            records.push_back(record_from_cursor(row, shared));
        });
    });
    return records;
}

std::vector<NoteEventKeyTexts> NotesEventsRepository::list_key_texts() const {
    // Unlike list_records, all rows are fetched first and then copied into four-text arrays in
    // SELECT_KEY_TEXTS column order.
    const std::vector<Row> rows = _database.fetch_all(SELECT_KEY_TEXTS);
    std::vector<NoteEventKeyTexts> texts;
    texts.reserve(rows.size());
    for (const Row& row : rows)
        texts.push_back({row[0].text(), row[1].text(), row[2].text(), row[3].text()});
    return texts;
}

std::int64_t NotesEventsRepository::insert(const NoteEventValues& values) {
    return _database.connect([&](SqlCipherConnection& connection) {
        const ExecResult result = connection.execute(INSERT_RECORD, value_parameters(values));
        // A rowid of 0 is taken to mean no row was made, so callers never receive 0 as an id.
        if (result.last_insert_rowid == 0)
            throw RuntimeError(QStringLiteral("SQLite did not return the new event ID."));
        return result.last_insert_rowid;
    });
}

bool NotesEventsRepository::update(std::int64_t record_id, const NoteEventValues& values) {
    Params parameters = value_parameters(values);
    parameters.emplace_back(static_cast<long long>(record_id));
    return _database.connect([&](SqlCipherConnection& connection) {
        // True only when exactly one row changed; an unknown id gives false, not an error, and
        // delete_record follows the same rule.
        return connection.execute(UPDATE_RECORD, parameters).rows_affected == 1;
    });
}

bool NotesEventsRepository::delete_record(std::int64_t record_id) {
    return _database.connect([&](SqlCipherConnection& connection) {
        return connection.execute(DELETE_RECORD, {static_cast<long long>(record_id)})
                   .rows_affected == 1;
    });
}

QStringList NotesEventsRepository::category_values(const QString& category,
                                                   const QString& main_category) const {
    const CategoryQuery query = category_query(category);
    Params parameters;
    if (!query.parent_condition.isEmpty()) {
        // Only for subcategory: a blank parent returns an empty list without running a query.
        if (text::is_blank(main_category)) return {};
        parameters.emplace_back(text::trim(main_category));
    }
    // QString::arg with two arguments fills every %1 and %2; for "status" the query selects
    // distinct ne_status where TRIM(COALESCE(ne_status, '')) is not empty, ordered NOCASE, with %2
    // replaced by nothing, so NULL and whitespace-only values drop out.
    const QString statement = QStringLiteral(
                                  "SELECT DISTINCT %1 AS category_value\n"
                                  "FROM notes_events\n"
                                  "WHERE TRIM(COALESCE(%1, '')) <> '' %2\n"
                                  "ORDER BY %1 COLLATE NOCASE")
                                  .arg(query.column, query.parent_condition);
    QStringList values;
    for (const Row& row : _database.fetch_all(statement, parameters)) values << row[0].text();
    return values;
}

std::int64_t NotesEventsRepository::import_records(const std::vector<NoteEventRecord>& records,
                                                   import_check::PreserveIds ids) {
    // An empty list returns 0 without opening a connection.
    if (records.empty()) return 0;
    _database.connect([&](SqlCipherConnection& connection) {
        RepeatedStatement insert(connection,
                                 ids.preserve_ids ? IMPORT_WITH_IDS : IMPORT_WITHOUT_IDS);
        for (const NoteEventRecord& record : records)
            insert.execute(import_parameters(record, ids.preserve_ids));
    });
    // The count is the size of the input, reached only when the callback returned without
    // throwing; it is not read back from the database.
    return static_cast<std::int64_t>(records.size());
}

// Reads by column name rather than position, so any row carrying these seven names works whatever
// its column order; an id with no integer value becomes 0.
NoteEventRecord NotesEventsRepository::_record_from_row(const Row& row) {
    static const QString id = QStringLiteral("ne_ID");
    static const QString entry_date = QStringLiteral("ne_entryDate");
    static const QString main = QStringLiteral("ne_mainCategory");
    static const QString sub = QStringLiteral("ne_subCategory");
    static const QString note = QStringLiteral("ne_eventNote");
    static const QString deadline = QStringLiteral("ne_deadline");
    static const QString status = QStringLiteral("ne_status");
    return {.record_id = row[id].integer().value_or(0),
            .entry_datetime = row[entry_date].text(),
            .main_category = row[main].text(),
            .subcategory = row[sub].text(),
            .event_note = row[note].text(),
            .deadline = row[deadline].text(),
            .status = row[status].text()};
}

}  // namespace vaspen

/*
 * Reads and writes rows of the vaspen table through `_database`, either as whole Rows from
 * fetch_all or within connect, which hands over one SqlCipherConnection for several statements.
 * Reads give full records in category or ID order, the category and key texts of every row, or the
 * distinct non-blank values of one category column or of the keys under given parents. Writes
 * insert, update or delete one record, or import many through one RepeatedStatement. Empty
 * optional texts are bound as NULL on the way in. A category column name enters SQL only through
 * the CATEGORY_COLUMNS lookup, and every value only as a bound parameter.
 */
#include "vaspen_repository.h"

#include <algorithm>

#include "common/errors.h"
#include "common/numeric_column.h"
#include "common/text.h"
#include "sqlite_helper.h"
#include "store/repeated_statement.h"
#include "store/shared_texts.h"

namespace vaspen {
namespace {

// Every column, in the order that `record_from_cursor` reads them.
const QString SELECT_ALL_COLUMNS = QStringLiteral(
    "SELECT vp_ID, vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, "
    "vp_key, vp_value, vp_notes, vp_created, vp_updated, vp_status\n"
    "FROM vaspen\n");

// Rows whose four categories are equal, ignoring case, have no order given here, so they come in
// whatever order SQLite yields.
const QString SELECT_RECORDS =
    SELECT_ALL_COLUMNS +
    QStringLiteral(
        "ORDER BY vp_mainCategory COLLATE NOCASE, vp_subCategory1 COLLATE NOCASE, "
        "vp_subCategory2 COLLATE NOCASE, vp_subCategory3 COLLATE NOCASE");

// record_from_cursor reads these columns by position, so reordering SELECT_ALL_COLUMNS changes
// what each field holds.
const QString SELECT_RECORDS_BY_ID = SELECT_ALL_COLUMNS + QStringLiteral("ORDER BY vp_ID");

// Used only to size the reservation in list_records_by_id.
const QString COUNT_RECORDS = QStringLiteral("SELECT COUNT(*) FROM vaspen");

// No ORDER BY, so the texts come in SQLite's order.
const QString SELECT_CATEGORY_KEYS = QStringLiteral(
    "SELECT vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, vp_key\n"
    "FROM vaspen");

// vp_created and vp_updated are set by the database, not bound: eight placeholders, filled in
// order by entry_parameters.
const QString INSERT_RECORD = QStringLiteral(
    "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, "
    "vp_key, vp_value, vp_notes, vp_created, vp_updated, vp_status)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, ?)");

// Nine placeholders: the eight of entry_parameters, then the ID that update appends last.
const QString UPDATE_RECORD = QStringLiteral(
    "UPDATE vaspen SET vp_mainCategory = ?, vp_subCategory1 = ?, vp_subCategory2 = ?, "
    "vp_subCategory3 = ?, vp_key = ?, vp_value = ?, vp_notes = ?, "
    "vp_updated = CURRENT_TIMESTAMP, vp_status = ?\n"
    "WHERE vp_ID = ?");

const QString DELETE_RECORD = QStringLiteral("DELETE FROM vaspen WHERE vp_ID = ?");

// These ten columns must stay in step with the ten values import_parameters appends and with
// IMPORT_PLACEHOLDERS.
const QString IMPORT_COLUMNS = QStringLiteral(
    "vp_mainCategory, vp_subCategory1, vp_subCategory2, vp_subCategory3, vp_key, vp_value, "
    "vp_notes, vp_created, vp_updated, vp_status");
const QString IMPORT_PLACEHOLDERS = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?, ?");

// Rows whose key is NULL, empty or only blanks are left out; list_key_values binds the trimmed
// main category and first sub-category.
const QString SELECT_KEYS = QStringLiteral(
    "SELECT vp_key\n"
    "FROM vaspen\n"
    "WHERE\n"
    "vp_mainCategory = ? COLLATE NOCASE\n"
    "AND vp_subCategory1 = ? COLLATE NOCASE\n"
    "AND TRIM(COALESCE(vp_key, '')) <> ''\n"
    "ORDER BY vp_ID");

// NULL for the empty text, the text otherwise.
Value null_if_empty(const QString& text) { return text.isEmpty() ? Value() : Value(text); }

// A record time: NULL when empty, else bound so that the stored text stays.
Value time_or_null(const QString& text) {
    return text.isEmpty() ? Value() : numeric_column_value(text);
}

// The parameters of insert and update: empty optional texts become NULL.
Params entry_parameters(const EntryFields& fields) {
    // The order is that of INSERT_RECORD's placeholders and the first eight of UPDATE_RECORD's.
    // Unlike in import_parameters, status is bound as it is, even when empty.
    return {fields.main_category,
            fields.subcategory1,
            null_if_empty(fields.subcategory2),
            null_if_empty(fields.subcategory3),
            fields.key,
            fields.value,
            null_if_empty(fields.notes),
            fields.status};
}

// Eleven values with the ID in front, ten without; the reservation covers both. The ID leads
// because import_statement puts "vp_ID, " before the other columns.
Params import_parameters(const VaspenRecord& record, bool preserve_ids) {
    Params parameters;
    parameters.reserve(11);
    if (preserve_ids) parameters.emplace_back(static_cast<long long>(record.record_id));
    parameters.insert(
        parameters.end(),
        {record.main_category, record.subcategory1, null_if_empty(record.subcategory2),
         null_if_empty(record.subcategory3), record.key, record.value, null_if_empty(record.notes),
         time_or_null(record.created), time_or_null(record.updated), null_if_empty(record.status)});
    return parameters;
}

// With preserve_ids false this gives "INSERT INTO vaspen (vp_mainCategory, …, vp_status) VALUES
// (?, …, ?)" with ten of each; true adds vp_ID and one more placeholder, eleven.
QString import_statement(bool preserve_ids) {
    const QString id_column = preserve_ids ? QStringLiteral("vp_ID, ") : QString();
    const QString id_placeholder = preserve_ids ? QStringLiteral("?, ") : QString();
    return QStringLiteral("INSERT INTO vaspen (") + id_column + IMPORT_COLUMNS +
           QStringLiteral(") VALUES (") + id_placeholder + IMPORT_PLACEHOLDERS + u')';
}

// The column of a category field; only these fixed names ever reach SQL.
QStringView category_column(const QString& category) {
    // An unknown category throws before any query is built, so list_category_values only ever
    // interpolates a column from this table.
    const auto& columns = VaspenRepository::CATEGORY_COLUMNS;
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const auto& entry) { return entry.first == category; });
    if (found == columns.end())
        throw InvalidValueError(QStringLiteral("Unknown category field: ") + category);
    return found->second;
}

// `column` views a string literal, so it stays valid for the life of the program.
struct ParentCondition {
    QStringView column;
    QString value;
};

// The parent conditions of a category, in order. Blank parents of `status`
// are left out; those of the sub-category lists stay and empty the list.
std::vector<ParentCondition> parent_conditions(const QString& category,
                                               const CategoryParents& parents) {
    const ParentCondition main{u"vp_mainCategory", parents.main_category};
    const ParentCondition sub1{u"vp_subCategory1", parents.subcategory1};
    const ParentCondition sub2{u"vp_subCategory2", parents.subcategory2};
    // Each sub-category list is narrowed by every level above it; any other category gets no
    // parent conditions.
    if (category == u"subcategory1") return {main};
    if (category == u"subcategory2") return {main, sub1};
    if (category == u"subcategory3") return {main, sub1, sub2};
    // For status, main "Work" and a blank first sub-category give one condition, on the main
    // category; both blank give none.
    if (category == u"status") {
        std::vector<ParentCondition> conditions;
        for (const auto& condition : {main, sub1})
            if (!text::is_blank(condition.value)) conditions.push_back(condition);
        return conditions;
    }
    return {};
}

// Reads only the first column of each row.
QStringList first_column(const std::vector<Row>& rows) {
    QStringList values;
    values.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows) values.push_back(row[0].text());
    return values;
}

// The shared texts of one read of records, one pool per repeating column.
struct RecordTexts {
    SharedTexts main_category, subcategory1, subcategory2, subcategory3, status;
};

// One row of SELECT_RECORDS_BY_ID, read as `_record_from_row` reads a Row.
VaspenRecord record_from_cursor(const RowCursor& row, RecordTexts& shared) {
    // A NULL or non-integer ID reads as 0. Indexes 0 to 10 follow SELECT_ALL_COLUMNS.
    return {.record_id = row.integer(0).value_or(0),
            .main_category = shared.main_category.text(row, 1),
            .subcategory1 = shared.subcategory1.text(row, 2),
            .subcategory2 = shared.subcategory2.text(row, 3),
            .subcategory3 = shared.subcategory3.text(row, 4),
            .key = row.text(5),
            .value = row.text(6),
            .notes = row.text(7),
            .created = row.text(8),
            .updated = row.text(9),
            .status = shared.status.text(row, 10)};
}

}  // namespace

// Every field but the ID and the two times.
EntryFields entry_fields(const VaspenRecord& record) {
    return {.main_category = record.main_category,
            .subcategory1 = record.subcategory1,
            .subcategory2 = record.subcategory2,
            .subcategory3 = record.subcategory3,
            .key = record.key,
            .value = record.value,
            .notes = record.notes,
            .status = record.status};
}

VaspenRecord vaspen_record(std::int64_t record_id, const EntryFields& fields,
                           const QString& created, const QString& updated) {
    return {.record_id = record_id,
            .main_category = fields.main_category,
            .subcategory1 = fields.subcategory1,
            .subcategory2 = fields.subcategory2,
            .subcategory3 = fields.subcategory3,
            .key = fields.key,
            .value = fields.value,
            .notes = fields.notes,
            .created = created,
            .updated = updated,
            .status = fields.status};
}

// Each row is read by column name in _record_from_row, so its fields do not depend on column
// order.
std::vector<VaspenRecord> VaspenRepository::list_records() const {
    const std::vector<Row> rows = _database.fetch_all(SELECT_RECORDS);
    std::vector<VaspenRecord> records;
    records.reserve(rows.size());
    for (const Row& row : rows) records.push_back(_record_from_row(row));
    return records;
}

// The count and the streamed rows share one connection. Each row is turned into a record as it
// arrives, and the repeating columns draw on text pools shared across the whole read.
std::vector<VaspenRecord> VaspenRepository::list_records_by_id() const {
    std::vector<VaspenRecord> records;
    RecordTexts shared;
    _database.connect([&](SqlCipherConnection& connection) {
        // Room for every row at once, rather than growing and moving the
        // records again and again on a long read.
        const std::optional<Row> count = connection.query_one(COUNT_RECORDS);
        // No count row, or a NULL count, reserves nothing; the rows are read all the same.
        records.reserve(static_cast<std::size_t>(count ? (*count)[0].integer().value_or(0) : 0));
        connection.for_each_row(SELECT_RECORDS_BY_ID, {}, [&](const RowCursor& row) {
            records.push_back(record_from_cursor(row, shared));
        });
    });
    return records;
}

std::vector<CategoryKeyTexts> VaspenRepository::list_category_key_texts() const {
    const std::vector<Row> rows = _database.fetch_all(SELECT_CATEGORY_KEYS);
    std::vector<CategoryKeyTexts> texts;
    texts.reserve(rows.size());
    for (const Row& row : rows)
        texts.push_back(
            {row[0].text(), row[1].text(), row[2].text(), row[3].text(), row[4].text()});
    return texts;
}

// A rowid of 0 is taken to mean no new record, and is thrown rather than returned as an ID.
std::int64_t VaspenRepository::insert(const EntryFields& fields) {
    return _database.connect([&](SqlCipherConnection& connection) {
        const ExecResult result = connection.execute(INSERT_RECORD, entry_parameters(fields));
        if (result.last_insert_rowid == 0)
            throw RuntimeError(QStringLiteral("SQLite did not return the new record ID."));
        return result.last_insert_rowid;
    });
}

// The parameters are built before the connection is opened. The result is true only if exactly one
// row changed, so an unknown ID gives false.
bool VaspenRepository::update(std::int64_t record_id, const EntryFields& fields) {
    Params parameters = entry_parameters(fields);
    parameters.emplace_back(static_cast<long long>(record_id));
    return _database.connect([&](SqlCipherConnection& connection) {
        return connection.execute(UPDATE_RECORD, parameters).rows_affected == 1;
    });
}

// True only if exactly one row went; an ID already gone gives false.
bool VaspenRepository::delete_record(std::int64_t record_id) {
    return _database.connect([&](SqlCipherConnection& connection) {
        return connection.execute(DELETE_RECORD, {static_cast<long long>(record_id)})
                   .rows_affected == 1;
    });
}

// An empty list returns 0 without opening a connection. Otherwise the result is the list's length,
// not a count reported by the database. The one statement text serves every record; only the
// parameters change from row to row.
std::int64_t VaspenRepository::import_records(const std::vector<VaspenRecord>& records,
                                              import_check::PreserveIds ids) {
    if (records.empty()) return 0;
    const QString statement = import_statement(ids.preserve_ids);
    _database.connect([&](SqlCipherConnection& connection) {
        RepeatedStatement insert(connection, statement);
        for (const VaspenRecord& record : records)
            insert.execute(import_parameters(record, ids.preserve_ids));
    });
    return static_cast<std::int64_t>(records.size());
}

QStringList VaspenRepository::list_category_values(const QString& category,
                                                   const CategoryParents& parents) const {
    // Throws for an unknown category before any parent is looked at.
    const QString column = category_column(category).toString();
    const std::vector<ParentCondition> parent_list = parent_conditions(category, parents);
    // The parents first: a scan then trims only the values of the rows under them.
    QStringList conditions;
    Params parameters;
    for (const ParentCondition& parent : parent_list) {
        // A blank parent empties the list without a query. Status drops its blank parents first,
        // so it never stops here. Example: subcategory2 with main "Work" and first sub-category "
        // Mail " binds "Work" and "Mail", then adds the non-blank test on vp_subCategory2.
        if (text::is_blank(parent.value)) return {};
        conditions << parent.column.toString() + QStringLiteral(" = ? COLLATE NOCASE");
        parameters.emplace_back(text::trim(parent.value));
    }
    // The column comes from the fixed table, so formatting it into the query puts no outside text
    // into SQL.
    conditions << QStringLiteral("TRIM(COALESCE(%1, '')) <> ''").arg(column);
    const QString query = QStringLiteral(
                              "SELECT DISTINCT %1 AS category_value\n"
                              "FROM vaspen\n"
                              "WHERE %2\n"
                              "ORDER BY %1 COLLATE NOCASE")
                              .arg(column, conditions.join(QStringLiteral(" AND ")));
    return first_column(_database.fetch_all(query, parameters));
}

QStringList VaspenRepository::list_key_values(const KeyParents& parents) const {
    // Either parent blank gives an empty list without a query.
    if (text::is_blank(parents.main_category) || text::is_blank(parents.subcategory1)) return {};
    return first_column(_database.fetch_all(
        SELECT_KEYS, {text::trim(parents.main_category), text::trim(parents.subcategory1)}));
}

// The column names are built once and reused by every call.
VaspenRecord VaspenRepository::_record_from_row(const Row& row) {
    static const QString id = QStringLiteral("vp_ID");
    static const QString main = QStringLiteral("vp_mainCategory");
    static const QString sub1 = QStringLiteral("vp_subCategory1");
    static const QString sub2 = QStringLiteral("vp_subCategory2");
    static const QString sub3 = QStringLiteral("vp_subCategory3");
    static const QString key = QStringLiteral("vp_key");
    static const QString value = QStringLiteral("vp_value");
    static const QString notes = QStringLiteral("vp_notes");
    static const QString created = QStringLiteral("vp_created");
    static const QString updated = QStringLiteral("vp_updated");
    static const QString status = QStringLiteral("vp_status");
    return {.record_id = row[id].integer().value_or(0),
            .main_category = row[main].text(),
            .subcategory1 = row[sub1].text(),
            .subcategory2 = row[sub2].text(),
            .subcategory3 = row[sub3].text(),
            .key = row[key].text(),
            .value = row[value].text(),
            .notes = row[notes].text(),
            .created = row[created].text(),
            .updated = row[updated].text(),
            .status = row[status].text()};
}

}  // namespace vaspen

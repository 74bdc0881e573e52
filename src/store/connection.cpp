/*
 * Implements the connection layer: maps SQLite result codes to the error families, turns column
 * data into Value and Row, and runs statements on a handle. execute, query, query_one and
 * for_each_row all go through the private run, which prepares a single statement, rejects any
 * second statement in the text, binds the positional parameters, opens a transaction for
 * data-changing statements and then steps, passing each row to a callback whose return value
 * decides whether stepping goes on. Column names are read once per call and shared by every Row of
 * that call. execute_script and execute_secret bypass run: the first commits and then hands the
 * whole text to sqlite3_exec, and the second uses the legacy prepare interface.
 */
#include "store/connection.h"

#include <sqlite3.h>

#include <QLocale>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/path_text.h"
#include "common/secret_bytes.h"

namespace vaspen {
namespace {

// The operational test comes first, on the full code; the remaining kinds are chosen by the
// primary code in the low byte, so an extended code such as SQLITE_CONSTRAINT_TRIGGER is raised as
// an integrity error.
template <typename Family>
[[noreturn]] void throw_of_family(int result_code, const QString& message) {
    if (is_operational_result(result_code)) throw SqlOperationalError<Family>(message, result_code);
    switch (result_code & 0xFF) {
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
            throw SqlIntegrityError<Family>(message, result_code);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            throw SqlDatabaseError<Family>(message, result_code);
        default:
            throw SqlOtherError<Family>(message, result_code);
    }
}

// With a handle, this is the handle's latest message, which is more specific than the generic text
// for the code; without one (a failed open that gave no handle, or a handle already released) only
// the generic text exists.
QString message_of(sqlite3* db, int result_code) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(result_code));
}

// Finalises the statement on every exit from a function, including when raise throws partway
// through.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Bytes at or above 0x80 count as identifier characters, so a keyword followed by a non-ASCII
// letter, as in "INSERTé", is not taken for the keyword.
bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Skips white space and SQL comments ("--" to the end of the line, "/* */").
std::size_t skip_space_and_comments(std::string_view sql, std::size_t i) {
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const auto end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// `keyword` must be given in upper case; only the letters of `sql` are folded. For example "insert
// into t" matches "INSERT", while "inserts" does not, because the 's' after it is an identifier
// character.
bool starts_with_keyword(std::string_view sql, std::string_view keyword) {
    if (sql.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char c = sql[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return sql.size() == keyword.size() || !is_identifier_char(sql[keyword.size()]);
}

// SQL compares names without regard to ASCII letter case only.
bool ascii_equal_ignoring_case(const QString& a, const QString& b) {
    // Only A to Z are folded, so non-ASCII letters must match exactly, and the four-iterator
    // std::equal returns false for names of different lengths.
    auto lower = [](QChar c) -> char16_t {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u - u'A' + u'a') : u;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](QChar x, QChar y) { return lower(x) == lower(y); });
}

// Column `c` of the current row of `statement`.
Value column_value(sqlite3_stmt* statement, int c) {
    // The type is the storage type of this column in the current row, which can differ from row to
    // row; any other type gives a null Value. Text is read with its byte count, so an embedded NUL
    // byte does not cut it short.
    switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(statement, c)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(statement, c));
        case SQLITE_TEXT:
            return Value(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                  sqlite3_column_bytes(statement, c)));
        case SQLITE_BLOB:
            return Value(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                    sqlite3_column_bytes(statement, c)));
        default:
            return Value();
    }
}

// The current row of `statement`; the column names are read once per
// statement into `columns` and shared by its rows.
Row row_of(sqlite3_stmt* statement, std::shared_ptr<const std::vector<QString>>& columns) {
    const int column_count = sqlite3_column_count(statement);
    // `columns` starts out null for each call, so only the first row of a statement reads the
    // names, and the rows that follow share the same vector.
    if (!columns) {
        auto names = std::make_shared<std::vector<QString>>();
        names->reserve(static_cast<std::size_t>(column_count));
        for (int c = 0; c < column_count; ++c)
            names->push_back(QString::fromUtf8(sqlite3_column_name(statement, c)));
        columns = std::move(names);
    }
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(column_count));
    for (int c = 0; c < column_count; ++c) values.push_back(column_value(statement, c));
    return Row(columns, std::move(values));
}

}  // namespace

// The mask keeps the primary code, so extended codes such as SQLITE_IOERR_READ or
// SQLITE_BUSY_SNAPSHOT count as operational too.
bool is_operational_result(int result_code) {
    switch (result_code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_PROTOCOL:
            return true;
        default:
            return false;
    }
}

void throw_sql_error(SqlFamily family, int result_code, const QString& message) {
    // throw_of_family never returns, so the legacy call below runs only for the legacy family.
    if (family == SqlFamily::sqlcipher) throw_of_family<SqlCipherFamily>(result_code, message);
    throw_of_family<LegacySqliteFamily>(result_code, message);
}

void throw_database_error(SqlFamily family, const QString& message) {
    if (family == SqlFamily::sqlcipher) throw SqlCipherDatabaseError(message);
    throw LegacySqliteDatabaseError(message);
}

bool is_data_changing_statement(std::string_view sql) {
    // Only the first keyword is examined, so a statement that begins with WITH and then inserts is
    // not counted as data-changing and opens no transaction.
    const std::string_view rest = sql.substr(skip_space_and_comments(sql, 0));
    return starts_with_keyword(rest, "INSERT") || starts_with_keyword(rest, "UPDATE") ||
           starts_with_keyword(rest, "DELETE") || starts_with_keyword(rest, "REPLACE");
}

// ---- Value ----------------------------------------------------------------

std::optional<std::int64_t> Value::integer() const {
    // No conversion is made: a real holding a whole number, or text made of digits, gives nothing.
    if (const auto* v = std::get_if<std::int64_t>(&storage_)) return *v;
    return std::nullopt;
}

QString Value::text() const {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QString::number(static_cast<qlonglong>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                // The shortest text that reads back as the same double, so 0.1 gives "0.1" and not
                // a long expansion.
                return QString::number(v, 'g', QLocale::FloatingPointShortest);
            } else if constexpr (std::is_same_v<T, QString>) {
                return v;
            } else {
                // The remaining alternative is QByteArray: its bytes are decoded as UTF-8.
                return QString::fromUtf8(v);
            }
        },
        storage_);
}

std::optional<QString> Value::text_or_null() const {
    if (is_null()) return std::nullopt;
    return text();
}

// ---- RowCursor --------------------------------------------------------------

QString RowCursor::text(int index) const {
    // Text is decoded directly from the statement without building a Value; every other type goes
    // through column_value.
    if (sqlite3_column_type(statement_, index) == SQLITE_TEXT)
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, index)),
            sqlite3_column_bytes(statement_, index));
    return column_value(statement_, index).text();
}

std::optional<std::string_view> RowCursor::utf8(int index) const {
    // The view points into the statement's own buffer, so it becomes invalid once the statement
    // steps to the next row or finishes.
    if (sqlite3_column_type(statement_, index) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return std::string_view(bytes,
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

std::optional<std::int64_t> RowCursor::integer(int index) const {
    // As with Value::integer, no conversion is made: a real or a numeric text gives nothing.
    if (sqlite3_column_type(statement_, index) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(statement_, index);
}

// ---- Row ------------------------------------------------------------------

Row::Row(std::shared_ptr<const std::vector<QString>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const Value& Row::operator[](int index) const {
    // The negative index is caught before the cast, which would otherwise turn -1 into a huge
    // size_t that would only fail later with a less clear message.
    if (index < 0) throw std::out_of_range("Row: negative column index");
    return at(static_cast<std::size_t>(index));
}

const Value& Row::at(std::size_t index) const {
    if (index >= values_.size()) throw std::out_of_range("Row: column index out of range");
    return values_[index];
}

const Value& Row::operator[](const QString& name) const {
    // Two passes so that an exact match wins over an earlier case-insensitive one: with columns
    // "Id" and "id", looking up "id" returns the second.
    const auto& names = *columns_;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return values_[i];
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ascii_equal_ignoring_case(names[i], name)) return values_[i];
    throw std::out_of_range("Row: no column named " + name.toStdString());
}

bool Row::contains(const QString& name) const {
    // Accepts exactly the names that operator[] would resolve, so a true result means a lookup by
    // that name will not throw.
    for (const auto& column : *columns_)
        if (column == name || ascii_equal_ignoring_case(column, name)) return true;
    return false;
}

// ---- Connection -----------------------------------------------------------

Connection::Connection(SqlFamily family, const std::filesystem::path& path, OpenMode mode)
    : family_(family) {
    switch (mode) {
        case OpenMode::existing:
        case OpenMode::sole:
            open(sqlite_path(path), SQLITE_OPEN_READWRITE);
            if (mode == OpenMode::sole) execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
            break;
        case OpenMode::create:
            open(sqlite_path(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            break;
        case OpenMode::file_alone:
            // An immutable file is read without locks and without its log.
            open(sqlite_uri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            break;
    }
}

Connection::Connection(SqlFamily family, std::string_view special_name) : family_(family) {
    open(std::string(special_name), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Connection::open(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    // A connection is used by one thread only (the program has no other), so
    // it needs no lock of its own around every call; a long read makes
    // millions of them, one per column of every row.
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 can fail and still return a handle. The message and extended code are read
    // from that handle before it is released; with no handle, only the code that the open returned
    // is available.
    if (rc != SQLITE_OK) {
        const QString message = message_of(db, rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw_sql_error(family_, code, message);
    }
    // Extended codes make raise receive specific codes such as SQLITE_IOERR_READ; the error
    // mapping masks them back to their primary codes.
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

Connection::Connection(Connection&& other) noexcept
    : family_(other.family_), db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The handle already held is closed before the other's is taken, so it is not lost; the
        // self-move check keeps a connection from closing its own handle.
        if (db_) sqlite3_close_v2(db_);
        family_ = other.family_;
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

void Connection::close() {
    if (!db_) return;
    // db_ is cleared before closing, so a failed close does not leave the destructor to close the
    // same handle again; the message therefore comes from the code alone.
    sqlite3* db = std::exchange(db_, nullptr);
    const int rc = sqlite3_close_v2(db);
    if (rc != SQLITE_OK) throw_sql_error(family_, rc, message_of(nullptr, rc));
}

void Connection::raise(int result_code) const {
    throw_sql_error(family_, result_code, message_of(db_, result_code));
}

void Connection::add_function(const char* name, int arguments, SqlFunction function) {
    // SQLITE_DIRECTONLY is the flag that keeps views and triggers of a file's schema from calling
    // the function.
    const int rc = sqlite3_create_function_v2(
        db_, name, arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
        function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(rc);
}

void Connection::set_checkpoint_on_close(bool checkpoint) {
    const int rc =
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
    if (rc != SQLITE_OK) raise(rc);
}

// The library's autocommit flag is 0 exactly while an explicit transaction is open.
bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void Connection::commit() {
    if (in_transaction()) execute(QStringLiteral("COMMIT"));
}

void Connection::rollback() {
    if (in_transaction()) execute(QStringLiteral("ROLLBACK"));
}

void Connection::bind_parameters(sqlite3_stmt* statement, const Params& params) const {
    const int expected = sqlite3_bind_parameter_count(statement);
    // A count mismatch is rejected before any binding: "SELECT ?, ?" with one parameter raises
    // with SQLITE_RANGE, which maps to the other-error kind.
    if (static_cast<std::size_t>(expected) != params.size())
        throw_sql_error(family_, SQLITE_RANGE,
                        QStringLiteral("Incorrect number of bindings supplied. The current "
                                       "statement uses %1, and there are %2 supplied.")
                            .arg(expected)
                            .arg(params.size()));
    // SQLite numbers its parameters from 1, hence i + 1 below.
    for (int i = 0; i < expected; ++i) {
        const Value& value = params[static_cast<std::size_t>(i)];
        int rc = SQLITE_OK;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    rc = sqlite3_bind_null(statement, i + 1);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    rc = sqlite3_bind_int64(statement, i + 1, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    rc = sqlite3_bind_double(statement, i + 1, v);
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray bytes = v.toUtf8();
                    // SQLITE_TRANSIENT makes the library take its own copy, which is needed
                    // because `bytes` is destroyed at the end of this branch.
                    rc = sqlite3_bind_text64(statement, i + 1, bytes.constData(),
                                             static_cast<sqlite3_uint64>(bytes.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    rc = sqlite3_bind_blob64(statement, i + 1, v.constData(),
                                             static_cast<sqlite3_uint64>(v.size()),
                                             SQLITE_TRANSIENT);
                }
            },
            value.storage());
        if (rc != SQLITE_OK) raise(rc);
    }
}

template <typename OnRow>
void Connection::run(const QString& sql, const Params& params, OnRow&& on_row, ExecResult* result) {
    if (!db_) throw std::logic_error("Connection: the connection is closed");
    const QByteArray utf8 = sql.toUtf8();
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));

    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Only the first statement is prepared; `tail` points just past it, where the check for
    // trailing text begins.
    int rc = sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK) raise(rc);
    // Only white space, comments and semicolons may follow the one statement.
    std::size_t rest = static_cast<std::size_t>(tail - text.data());
    while ((rest = skip_space_and_comments(text, rest)) < text.size() && text[rest] == ';') ++rest;
    if (rest < text.size())
        throw_sql_error(family_, SQLITE_MISUSE,
                        QStringLiteral("You can only execute one statement at a time."));
    // For empty text or text made only of comments, the library gives no statement; the parameters
    // are then neither bound nor counted.
    if (!stmt) return;  // only white space or comments

    bind_parameters(stmt.get(), params);

    const bool changes_data = is_data_changing_statement(text);
    // BEGIN goes back through run, but it is not data-changing, so it cannot start another BEGIN.
    // The transaction is left open for the caller's commit or rollback, even when a step below
    // fails.
    if (changes_data && sqlite3_get_autocommit(db_)) execute(QStringLiteral("BEGIN"));

    while (true) {
        rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) raise(rc);
        if constexpr (!std::is_same_v<std::decay_t<OnRow>, std::nullptr_t>) {
            // A false return stops stepping early; the guard then finalises the statement with its
            // remaining rows unread.
            if (!on_row(stmt.get())) break;
        }
    }
    if (result) {
        // sqlite3_changes64 keeps the count from the last data-changing statement, so it is read
        // only after one, and 0 is reported otherwise.
        result->rows_affected = changes_data ? sqlite3_changes64(db_) : 0;
        result->last_insert_rowid = sqlite3_last_insert_rowid(db_);
    }
}

ExecResult Connection::execute(const QString& sql, const Params& params) {
    ExecResult result;
    // A nullptr callback removes the per-row call at compile time, so each row is stepped over and
    // dropped.
    run(sql, params, nullptr, &result);
    return result;
}

std::vector<Row> Connection::query(const QString& sql, const Params& params) {
    std::vector<Row> rows;
    // Filled by row_of on the first row and shared by all the rows returned.
    std::shared_ptr<const std::vector<QString>> columns;
    run(
        sql, params,
        [&](sqlite3_stmt* statement) {
            rows.push_back(row_of(statement, columns));
            return true;
        },
        nullptr);
    return rows;
}

std::optional<Row> Connection::query_one(const QString& sql, const Params& params) {
    std::optional<Row> first;
    std::shared_ptr<const std::vector<QString>> columns;
    run(
        sql, params,
        [&](sqlite3_stmt* statement) {
            first = row_of(statement, columns);
            // Returning false after the first row makes run stop stepping.
            return false;
        },
        nullptr);
    return first;
}

void Connection::for_each_row(const QString& sql, const Params& params,
                              const std::function<void(const RowCursor&)>& on_row) {
    run(
        sql, params,
        [&](sqlite3_stmt* statement) {
            // The cursor refers to the statement's current row and must not be kept past this
            // call.
            on_row(RowCursor(statement));
            return true;
        },
        nullptr);
}

void Connection::execute_script(const QString& sql) {
    if (!db_) throw std::logic_error("Connection: the connection is closed");
    // An open transaction is committed first, so the script's statements do not run inside it.
    commit();
    const QByteArray utf8 = sql.toUtf8();
    char* error = nullptr;
    // sqlite3_exec runs each statement in turn without going through run, so it binds no
    // parameters and opens no automatic transaction.
    const int rc = sqlite3_exec(db_, utf8.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message =
            error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // The error text is allocated by SQLite and must be freed with sqlite3_free, which does
        // nothing for a null pointer.
        sqlite3_free(error);
        throw_sql_error(family_, rc, message);
    }
}

void Connection::execute_secret(const SecretBytes& sql) {
    if (!db_) throw std::logic_error("Connection: the connection is closed");
    sqlite3_stmt* raw = nullptr;
    // The legacy sqlite3_prepare keeps no copy of the SQL text with the statement.
    int rc = sqlite3_prepare(db_, reinterpret_cast<const char*>(sql.data()),
                             static_cast<int>(sql.size()), &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) raise(rc);
    // Text with no statement in it does nothing.
    if (!stmt) return;
    // Any rows the statement returns are stepped over and dropped.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    // With the legacy interface the specific code comes from the reset.
    if (rc != SQLITE_DONE) raise(sqlite3_reset(stmt.get()));
}

}  // namespace vaspen

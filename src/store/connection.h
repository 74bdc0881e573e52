#pragma once

// RAII wrappers over the one SQLite library of the process (the SQLCipher
// amalgamation): connections, values and rows.
//
// Two connection types share one implementation and differ in the error
// family they raise: `SqlCipherConnection` (encrypted files, SqlCipher*
// errors) and `LegacyConnection` (legacy plaintext files opened with the same
// library and no key, LegacySqlite* errors). Result codes map to the kinds of
// src/common/errors.h (see `throw_sql_error`).
//
// Transaction rule of every connection: a data-changing statement
// (INSERT, UPDATE, DELETE or REPLACE) run while no transaction is open first
// opens a deferred transaction that lasts until commit or rollback; other
// statements open none; commit and rollback with no open transaction do
// nothing; a multi-statement script first commits any open transaction, then
// runs its statements one after another. Parameters are positional "?" marks.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/errors.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace vaspen {

class SecretBytes;

// The most memory, in KiB, that a connection's page cache takes to hold a
// whole store (256 MiB: several hundred thousand records in each table).
// Larger stores still work, reading pages again.
inline constexpr std::int64_t PAGE_CACHE_LIMIT_KIB = 256 * 1024;

// Which library family a connection's errors belong to.
enum class SqlFamily { sqlcipher, legacy_sqlite };

// Raises the error of `family` that the SQLite result code `result_code`
// (extended or primary) maps to, with `message` as its text:
// busy, locked, I/O, cannot-open, disk-full, read-only and protocol failures
// are operational; constraint (trigger aborts included) and datatype
// mismatches are integrity errors; not-a-database and corrupt are the plain
// database error; everything else is the other kind.
[[noreturn]] void throw_sql_error(SqlFamily family, int result_code, const QString& message);

// True for the result codes (extended or primary) that throw_sql_error
// raises as operational failures.
bool is_operational_result(int result_code);

// Raises the plain database error of `family` (no library result code): the
// kind the validations and the store's own checks raise.
[[noreturn]] void throw_database_error(SqlFamily family, const QString& message);

// One SQL value: null, integer, real, text or blob.
class Value {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(int v) : storage_(std::int64_t{v}) {}
    Value(long v) : storage_(std::int64_t{v}) {}
    Value(long long v) : storage_(static_cast<std::int64_t>(v)) {}
    Value(double v) : storage_(v) {}
    Value(QString v) : storage_(std::move(v)) {}
    Value(QStringView v) : storage_(v.toString()) {}
    Value(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
    Value(QByteArray blob) : storage_(std::move(blob)) {}
    template <typename T>
    Value(const std::optional<T>& v) {
        if (v) *this = Value(*v);
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(storage_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(storage_); }
    bool is_real() const { return std::holds_alternative<double>(storage_); }
    bool is_text() const { return std::holds_alternative<QString>(storage_); }
    bool is_blob() const { return std::holds_alternative<QByteArray>(storage_); }

    // The integer when the value is stored as one.
    std::optional<std::int64_t> integer() const;
    // The value as text: null gives the empty text, an integer its decimal
    // digits, a real its shortest round-trip form, a blob its bytes as UTF-8.
    QString text() const;
    // As `text`, but nothing for null.
    std::optional<QString> text_or_null() const;

    const Storage& storage() const { return storage_; }
    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage storage_;
};

using Params = std::vector<Value>;

// One result row, readable by position and by column name.
class Row {
public:
    Row(std::shared_ptr<const std::vector<QString>> columns, std::vector<Value> values);

    std::size_t size() const { return values_.size(); }
    // By position; an index out of range is a programming error (std::out_of_range).
    const Value& operator[](int index) const;
    const Value& at(std::size_t index) const;
    // By column name: the exact name first, else the first name equal to it
    // without regard to ASCII letter case (as SQL itself treats names). An
    // unknown name is a programming error (std::out_of_range).
    const Value& operator[](const QString& name) const;
    bool contains(const QString& name) const;

    const std::vector<QString>& keys() const { return *columns_; }
    const std::vector<Value>& values() const { return values_; }

private:
    std::shared_ptr<const std::vector<QString>> columns_;
    std::vector<Value> values_;
};

// The current row of a running statement, read in place: for large reads,
// where building a Row for every row costs more than the read itself.
// Valid only during the call that hands it over.
class RowCursor {
public:
    explicit RowCursor(sqlite3_stmt* statement) : statement_(statement) {}

    // The value at `index` as Value::text gives it (null gives the empty text).
    QString text(int index) const;
    // The integer at `index` when it is stored as one.
    std::optional<std::int64_t> integer(int index) const;
    // The UTF-8 bytes at `index` when it is stored as text; valid until the
    // cursor moves on.
    std::optional<std::string_view> utf8(int index) const;

private:
    sqlite3_stmt* statement_;
};

struct ExecResult {
    // Rows inserted, updated or deleted by a data-changing statement; 0 for others.
    std::int64_t rows_affected = 0;
    // The connection's last inserted row id after the statement.
    std::int64_t last_insert_rowid = 0;
};

// How a connection opens its file.
enum class OpenMode {
    existing,  // read and write; a missing file is an error, never created
    // As existing, held by this connection alone (exclusive locking): a log
    // beside the file is read without the index SQLite would otherwise make
    // beside it, and another connection to the file makes the open busy.
    sole,
    create,  // read and write; a missing file is created
    // Read only, the file alone as it stands on disk: a log beside it is
    // neither read nor merged, and nothing is created beside it.
    file_alone,
};

// The common connection: move-only; closing finalises its statements and
// closes the handle with sqlite3_close_v2.
class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SqlFamily family() const { return family_; }
    bool is_open() const { return db_ != nullptr; }

    // Runs one statement (rows it returns are read and dropped).
    ExecResult execute(const QString& sql, const Params& params = {});
    // Runs one statement and returns all its rows.
    std::vector<Row> query(const QString& sql, const Params& params = {});
    // Runs one statement and returns its first row, or nothing.
    std::optional<Row> query_one(const QString& sql, const Params& params = {});
    // Runs one statement and hands each of its rows to `on_row`.
    void for_each_row(const QString& sql, const Params& params,
                      const std::function<void(const RowCursor&)>& on_row);
    // Commits any open transaction, then runs the statements of `sql` one
    // after another; the first failing statement ends the run with its error.
    void execute_script(const QString& sql);

    // Runs one statement whose text is secret (a keying pragma) from secret
    // storage. The text is handed to the library without an intermediate
    // copy of ours, and the legacy prepare interface is used so that the
    // library does not keep its own copy of the text with the statement.
    void execute_secret(const SecretBytes& sql);

    // Whether closing the connection, the last one to its file, merges the
    // file's write-ahead log into it and removes the log (SQLite's default).
    void set_checkpoint_on_close(bool checkpoint);

    bool in_transaction() const;
    void commit();
    void rollback();

    // Closes the connection; a failure raises the family's error. Closing a
    // closed connection does nothing.
    void close();

    // The raw handle, for the library interfaces not wrapped here (online backup).
    sqlite3* handle() const { return db_; }

    // Raises the family's error for `result_code` with the connection's current message.
    [[noreturn]] void raise(int result_code) const;

    // Defines `name`, a deterministic SQL function of `arguments` arguments,
    // for this connection's own statements only: a file's schema (a view, a
    // trigger) cannot call it. Replaces an earlier definition.
    using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    void add_function(const char* name, int arguments, SqlFunction function);

    // Binds `params` to the positional "?" marks of `statement`, a statement
    // prepared on this connection; a count that does not match is an error.
    void bind_parameters(sqlite3_stmt* statement, const Params& params) const;

protected:
    Connection(SqlFamily family, const std::filesystem::path& path, OpenMode mode);
    Connection(SqlFamily family, std::string_view special_name);  // ":memory:"
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

private:
    void open(const std::string& name, int flags);
    template <typename OnRow>
    void run(const QString& sql, const Params& params, OnRow&& on_row, ExecResult* result);

    SqlFamily family_;
    sqlite3* db_ = nullptr;
};

// A connection through SQLCipher to an encrypted file (or ":memory:").
class SqlCipherConnection : public Connection {
public:
    SqlCipherConnection(const std::filesystem::path& path, OpenMode mode)
        : Connection(SqlFamily::sqlcipher, path, mode) {}
    static SqlCipherConnection in_memory() { return SqlCipherConnection(":memory:"); }

    SqlCipherConnection(SqlCipherConnection&&) noexcept = default;
    SqlCipherConnection& operator=(SqlCipherConnection&&) noexcept = default;

private:
    explicit SqlCipherConnection(std::string_view special_name)
        : Connection(SqlFamily::sqlcipher, special_name) {}
};

// A connection through the same library, with no key, to a legacy plaintext file.
class LegacyConnection : public Connection {
public:
    LegacyConnection(const std::filesystem::path& path, OpenMode mode)
        : Connection(SqlFamily::legacy_sqlite, path, mode) {}

    LegacyConnection(LegacyConnection&&) noexcept = default;
    LegacyConnection& operator=(LegacyConnection&&) noexcept = default;
};

// True when `sql` begins (after white space and comments) with INSERT,
// UPDATE, DELETE or REPLACE: the statements that open a transaction.
bool is_data_changing_statement(std::string_view sql);

}  // namespace vaspen

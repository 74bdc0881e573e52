/*
 * Prepares one SQL statement once and reruns it with new parameters; the Finalize deleter frees it
 * with the object. The constructor rejects a closed connection or text that is not exactly one
 * statement, and decides once whether the statement changes data.
 */
#include "store/repeated_statement.h"

#include <sqlite3.h>

#include <QByteArray>
#include <stdexcept>

namespace vaspen {

void RepeatedStatement::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

RepeatedStatement::RepeatedStatement(Connection& connection, const QString& sql)
    : _connection(connection) {
    if (!connection.is_open())
        throw std::logic_error("RepeatedStatement: the connection is closed");
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(),
                                      static_cast<int>(utf8.size()), &raw, &tail);
    // Owned before any check, so the statement is finalized when raise or the throw below leaves
    // the constructor.
    _statement.reset(raw);
    if (rc != SQLITE_OK) connection.raise(rc);
    // A null statement means the text held no statement; a tail before the end means a second one
    // followed.
    if (!_statement || tail != utf8.constData() + utf8.size())
        throw std::logic_error("RepeatedStatement: exactly one statement is expected");
    _changes_data =
        is_data_changing_statement({utf8.constData(), static_cast<std::size_t>(utf8.size())});
}

RepeatedStatement::~RepeatedStatement() = default;

ExecResult RepeatedStatement::execute(const Params& params) {
    sqlite3_stmt* statement = _statement.get();
    // Reset and clear first, so an earlier run and its old values never carry into this one.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    _connection.bind_parameters(statement, params);
    if (_changes_data && !_connection.in_transaction())
        _connection.execute(QStringLiteral("BEGIN"));
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    sqlite3* db = _connection.handle();
    if (rc != SQLITE_DONE) {
        // The message first: the reset that ends the failed run may replace it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(statement);
        throw_sql_error(_connection.family(), rc, message);
    }
    // A read reports 0 here because sqlite3_changes64 would still give the last data-changing
    // statement's count.
    return {.rows_affected = _changes_data ? sqlite3_changes64(db) : 0,
            .last_insert_rowid = sqlite3_last_insert_rowid(db)};
}

}  // namespace vaspen

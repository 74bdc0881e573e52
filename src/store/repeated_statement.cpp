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
    _statement.reset(raw);
    if (rc != SQLITE_OK) connection.raise(rc);
    if (!_statement || tail != utf8.constData() + utf8.size())
        throw std::logic_error("RepeatedStatement: exactly one statement is expected");
    _changes_data =
        is_data_changing_statement({utf8.constData(), static_cast<std::size_t>(utf8.size())});
}

RepeatedStatement::~RepeatedStatement() = default;

void RepeatedStatement::bind(const Params& params) {
    sqlite3_stmt* statement = _statement.get();
    const int expected = sqlite3_bind_parameter_count(statement);
    if (static_cast<std::size_t>(expected) != params.size())
        throw_sql_error(_connection.family(), SQLITE_RANGE,
                        QStringLiteral("Incorrect number of bindings supplied. The current "
                                       "statement uses %1, and there are %2 supplied.")
                            .arg(expected)
                            .arg(params.size()));
    for (int i = 0; i < expected; ++i) {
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
                    rc = sqlite3_bind_text64(statement, i + 1, bytes.constData(),
                                             static_cast<sqlite3_uint64>(bytes.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    rc = sqlite3_bind_blob64(statement, i + 1, v.constData(),
                                             static_cast<sqlite3_uint64>(v.size()),
                                             SQLITE_TRANSIENT);
                }
            },
            params[static_cast<std::size_t>(i)].storage());
        if (rc != SQLITE_OK) _connection.raise(rc);
    }
}

ExecResult RepeatedStatement::execute(const Params& params) {
    sqlite3_stmt* statement = _statement.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bind(params);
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
    return {.rows_affected = _changes_data ? sqlite3_changes64(db) : 0,
            .last_insert_rowid = sqlite3_last_insert_rowid(db)};
}

}  // namespace vaspen

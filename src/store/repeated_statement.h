#pragma once

// One statement prepared once and run many times with new parameters, for
// long runs of the same INSERT (imports of up to 100 000 rows), where
// preparing the statement again for every row would cost more than the row.
// It keeps the connection's transaction rule: a data-changing statement run
// while no transaction is open opens a deferred one first.

#include <QString>
#include <memory>

#include "store/connection.h"

struct sqlite3_stmt;

namespace vaspen {

class RepeatedStatement {
public:
    // Prepares `sql` (one statement) on `connection`, which must outlive this object.
    RepeatedStatement(Connection& connection, const QString& sql);
    ~RepeatedStatement();
    RepeatedStatement(const RepeatedStatement&) = delete;
    RepeatedStatement& operator=(const RepeatedStatement&) = delete;

    // Binds `params` (positional "?" marks) and runs the statement to its end;
    // errors are the connection's family of errors.
    ExecResult execute(const Params& params);

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    Connection& _connection;
    std::unique_ptr<sqlite3_stmt, Finalize> _statement;
    bool _changes_data;
};

}  // namespace vaspen

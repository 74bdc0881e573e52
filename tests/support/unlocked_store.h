#pragma once

// An encrypted store in a temporary folder with its security service,
// unlocked unless a test locks it. The record fixtures build on it.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen::test {

struct UnlockedStore {
    UnlockedStore() : path(std::filesystem::path(dir.path().toStdString()) / "vaspen.db") {
        make_encrypted_store(path);
        DatabaseTestAccess::hold_session(database);
    }

    // Drops the password and the session: configured and locked.
    void lock() { DatabaseTestAccess::release(database); }

    // One value read with plain SQL, past the repositories; no row fails the
    // test and reads as null.
    Value scalar(const QString& query, const Params& parameters = {}) {
        const std::optional<Row> row = database.fetch_one(query, parameters);
        if (!row) {
            ADD_FAILURE() << "no row: " << query.toStdString();
            return Value();
        }
        return row->at(0);
    }
    // -1 when the count reads as no number.
    std::int64_t count(const QString& table) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).integer().value_or(-1);
    }
    // The storage class and text of `column` in the row of `table` whose
    // `id_column` holds `id`.
    std::pair<QString, QString> stored(const QString& table, const QString& id_column,
                                       const char* column, std::int64_t id) {
        const auto row =
            database.fetch_one(QStringLiteral("SELECT typeof(%1), %1 FROM %2 WHERE %3 = ?")
                                   .arg(QString::fromUtf8(column), table, id_column),
                               {static_cast<long long>(id)});
        if (!row) {
            ADD_FAILURE() << "no row " << id << " in " << table.toStdString();
            return {};
        }
        return {row->at(0).text(), row->at(1).text()};
    }

    QTemporaryDir dir;
    std::filesystem::path path;
    Database database{path};
    SecurityService security{database};
};

// The record with `id` as `repository` lists it.
template <typename Repository>
auto listed_record(const Repository& repository, std::int64_t id) {
    for (const auto& record : repository.list_records())
        if (record.record_id == id) return record;
    throw std::logic_error("no such record");
}

}  // namespace vaspen::test

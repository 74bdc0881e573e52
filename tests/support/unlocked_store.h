#pragma once

// An encrypted store in a temporary folder with its security service,
// unlocked unless a test locks it. The record fixtures build on it.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>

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

    // One value read with plain SQL, past the repositories.
    Value scalar(const QString& query, const Params& parameters = {}) {
        return database.fetch_one(query, parameters)->at(0);
    }
    std::int64_t count(const QString& table) {
        return *scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).integer();
    }

    QTemporaryDir dir;
    std::filesystem::path path;
    Database database{path};
    SecurityService security{database};
};

}  // namespace vaspen::test

#pragma once

// An encrypted store in a temporary folder with the keys-and-values
// repository and service on it, unlocked unless a test locks it.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace vaspen::test {

struct VaspenStore {
    VaspenStore() : path(std::filesystem::path(dir.path().toStdString()) / "vaspen.db") {
        make_encrypted_store(path);
        DatabaseTestAccess::hold_session(database);
    }

    // Drops the password and the session: configured and locked.
    void lock() { DatabaseTestAccess::release(database); }

    // One value read with plain SQL, past the repository.
    Value scalar(const QString& query, const Params& parameters = {}) {
        return database.fetch_one(query, parameters)->at(0);
    }
    std::int64_t count() {
        return *scalar(QStringLiteral("SELECT COUNT(*) FROM vaspen")).integer();
    }

    QTemporaryDir dir;
    std::filesystem::path path;
    Database database{path};
    SecurityService security{database};
    VaspenRepository repository{database};
    VaspenService service{repository, security};
};

// An entry with every required field filled; tests change what they look at.
inline EntryFields entry(const QString& main_category, const QString& subcategory1,
                         const QString& key, const QString& value = QStringLiteral("v")) {
    return {.main_category = main_category,
            .subcategory1 = subcategory1,
            .subcategory2 = {},
            .subcategory3 = {},
            .key = key,
            .value = value,
            .notes = {},
            .status = {}};
}

// A CSV row as the reader hands it over: every text raw.
inline VaspenRecord csv_row(std::int64_t id, const EntryFields& fields, const QString& created = {},
                            const QString& updated = {}) {
    return {.record_id = id,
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

}  // namespace vaspen::test

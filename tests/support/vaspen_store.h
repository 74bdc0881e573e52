#pragma once

// An encrypted store in a temporary folder with the keys-and-values
// repository and service on it, unlocked unless a test locks it.

#include <QString>

#include "support/unlocked_store.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace vaspen::test {

struct VaspenStore : UnlockedStore {
    std::int64_t count() { return UnlockedStore::count(QStringLiteral("vaspen")); }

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
    return vaspen_record(id, fields, created, updated);
}

}  // namespace vaspen::test

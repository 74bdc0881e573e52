#pragma once

// What the keys-and-values benchmarks share: the prepared store, a copy of
// it with the service, and the prepared-insert floor of an import.

#include <sqlite3.h>

#include <vector>

#include "bench_harness.h"
#include "common/text.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace vaspen::bench {

using VaspenStoreCopy = ServiceStore<VaspenRepository, VaspenService>;

// An encrypted store of `records` keys-and-values records at `path`, left in
// the mode the session uses.
inline void prepare_keys_and_values(const fs::path& path, int records) {
    test::make_encrypted_store(path);
    test::add_keys_and_values(path, records);
    open_once(path);
}

// Times inserting `rows`, trimmed beforehand as an import stores them, with
// one reused prepared statement in one transaction into `store`.
inline void time_keys_and_values_floor(VaspenStoreCopy& store, std::vector<VaspenRecord> rows,
                                       Results& out) {
    for (auto& row : rows)
        for (QString* field :
             {&row.main_category, &row.subcategory1, &row.subcategory2, &row.subcategory3, &row.key,
              &row.value, &row.notes, &row.created, &row.updated, &row.status})
            *field = text::trim(*field);
    time_floor(
        store.database._session_connection().handle(),
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_subCategory2, "
        "vp_subCategory3, vp_key, vp_value, vp_notes, vp_created, vp_updated, "
        "vp_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        rows,
        [](sqlite3_stmt* statement, const VaspenRecord& row) {
            int index = 0;
            for (const QString* field :
                 {&row.main_category, &row.subcategory1, &row.subcategory2, &row.subcategory3,
                  &row.key, &row.value, &row.notes, &row.created, &row.updated, &row.status})
                bind_text_or_null(statement, ++index, *field);
        },
        out);
}

}  // namespace vaspen::bench

// Keys and values at the size real users reach: 100 000 stored records and an
// import file of 100 000 rows (the CSV reader's limit).
//
// One run, each scenario in a child process of its own so that its peak
// memory is its own:
// - import: preview_import plus import_entries of 100 000 rows (one in ten a
//   duplicate of a stored record) into a store holding 100 000 records;
// - floor: the same normalised rows inserted with one reused prepared
//   statement in one transaction into a copy of the same store;
// - reads: list_entries, duplicate_entry_exists and key_values on 100 000 records.
// Goal: preview plus import within 3 times the floor, import peak memory under 400 MB.
//
// A plain program rather than a Google Benchmark one: an import changes the
// store, so it cannot be repeated in a timing loop.
#include <cstdio>
#include <vector>

#include "support/keys_and_values.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int STORED = sized(100'000, 1'000);
const int ROWS = sized(100'000, 1'000);
const int RUNS = sized(3, 1);  // timings of each read

// CSV rows as the reader hands them over: raw texts with stray spaces; one
// in ten has the keys of a stored record in other letter case.
std::vector<VaspenRecord> csv_rows() {
    std::vector<VaspenRecord> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const bool duplicate = i % 10 == 0;
        const int n = duplicate ? i : STORED + i;
        rows.push_back(
            {.record_id = i + 1,
             .main_category = QStringLiteral(" ENTITY %1 ").arg(n % 17),
             .subcategory1 = QStringLiteral("main category %1").arg(n % 53),
             .subcategory2 = QStringLiteral("Sub Category %1\t").arg(n % 101),
             .subcategory3 = n % 3 ? QString() : QStringLiteral("second sub %1").arg(n % 7),
             .key = QStringLiteral("Account Key %1").arg(n),
             .value = QStringLiteral(" value-%1-%2").arg(i).arg(QString(24, QChar(u'y'))),
             .notes = QStringLiteral("Imported notes for row %1, a little longer.").arg(i),
             .created = i % 2 ? QStringLiteral("2026-08-24 14:03:07")
                              : QStringLiteral(" 20260824T140307Z"),
             .updated = QStringLiteral("2026-08-25T09:00:00+02:00"),
             .status = i % 4 ? QStringLiteral("Open") : QString()});
    }
    return rows;
}

void import_scenario(const fs::path& source, Results& out) {
    VaspenStoreCopy store(source);
    const std::vector<VaspenRecord> rows = csv_rows();
    time_import(store.service, rows, out);
}

// The same rows, already normalised, through one prepared statement.
void floor_scenario(const fs::path& source, Results& out) {
    VaspenStoreCopy store(source);
    time_keys_and_values_floor(store, csv_rows(), out);
}

void reads_scenario(const fs::path& source, Results& out) {
    VaspenStoreCopy store(source);
    auto& service = store.service;
    out["list_entries_s"] = best_of(RUNS, [&] {
        if (service.list_entries().size() != static_cast<std::size_t>(STORED)) std::abort();
    });
    out["duplicate_miss_s"] = best_of(RUNS, [&] {
        if (service.duplicate_entry_exists("Entity 1", "Main category 1", "x", "", "none"))
            std::abort();
    });
    out["key_values_s"] = best_of(RUNS, [&] {
        service.key_values(QStringLiteral("entity 3"), QStringLiteral("MAIN CATEGORY 20"));
    });
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
    prepare_keys_and_values(source, STORED);

    const Results floor = in_child("floor", [&](Results& r) { floor_scenario(source, r); });
    const Results import = in_child("import", [&](Results& r) { import_scenario(source, r); });
    const Results reads = in_child("reads", [&](Results& r) { reads_scenario(source, r); });

    std::printf("%d stored records, %d CSV rows (%.0f marked as duplicates, %.0f inserted)\n",
                STORED, ROWS, import.at("duplicates"), import.at("inserted"));
    print_import(floor, import);
    std::printf("list_entries                               %8.3f s\n", reads.at("list_entries_s"));
    std::printf("duplicate_entry_exists (no match)          %8.3f s\n",
                reads.at("duplicate_miss_s"));
    std::printf("key_values                                 %8.3f s  peak %6.0f MB\n",
                reads.at("key_values_s"), reads.at("peak_mb"));
    return 0;
}

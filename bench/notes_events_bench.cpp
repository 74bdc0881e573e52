// Notes and events at the size real users reach: 100 000 stored notes and an
// import file of 100 000 rows (the CSV reader's limit).
//
// One run, each scenario in a child process of its own so that its peak
// memory is its own:
// - import: preview_import plus import_entries of 100 000 rows (one in ten a
//   duplicate of a stored note) into a store holding 100 000 notes;
// - floor: the same normalised rows inserted with one reused prepared
//   statement in one transaction into a copy of the same store;
// - reads: list_entries and duplicate_entry_exists on 100 000 notes.
// Goal: preview plus import within 3 times the floor, import peak memory under 400 MB.
//
// A plain program rather than a Google Benchmark one: an import changes the
// store, so it cannot be repeated in a timing loop.
#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include "common/text.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "store/repeated_statement.h"
#include "support/bench_harness.h"
#include "support/notes_events.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

const int STORED = sized(100'000, 1'000);
const int ROWS = sized(100'000, 1'000);
const int RUNS = sized(3, 1);  // timings of each read

// CSV rows as the reader hands them over: raw texts with stray spaces; one
// in ten has the texts of a stored note in other letter case.
std::vector<NoteEventRecord> csv_rows() {
    std::vector<NoteEventRecord> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const bool duplicate = i % 10 == 0;
        const int n = duplicate ? i : STORED + i;
        rows.push_back({.record_id = i + 1,
                        .entry_datetime = i % 2 ? QStringLiteral("2026-08-24 14:03:07")
                                                : QStringLiteral(" 2026-08-24T14:03:07+02:00"),
                        .main_category = u' ' + note_main_category(n, duplicate),
                        .subcategory = note_subcategory(n) + u'\t',
                        .event_note = note_event_text(n, duplicate) + u'\n',
                        .deadline = note_deadline(n),
                        .status = u' ' + note_status(n) + u' '});
    }
    return rows;
}

using Store = NotesEventsStoreCopy;

void import_scenario(const fs::path& source, Results& out) {
    Store store(source);
    const std::vector<NoteEventRecord> rows = csv_rows();
    time_import(store.service, rows, out);
}

// The same rows, already normalised, through one prepared statement.
void floor_scenario(const fs::path& source, Results& out) {
    Store store(source);
    std::vector<NoteEventRecord> rows = csv_rows();
    for (auto& row : rows)
        for (QString* field : {&row.entry_datetime, &row.main_category, &row.subcategory,
                               &row.event_note, &row.deadline, &row.status})
            *field = text::trim(*field);
    sqlite3* db = store.database._session_connection().handle();
    time_floor(
        db,
        "INSERT INTO notes_events (ne_entryDate, ne_mainCategory, ne_subCategory, "
        "ne_eventNote, ne_deadline, ne_status) VALUES (?, ?, ?, ?, ?, ?)",
        rows,
        [](sqlite3_stmt* statement, const NoteEventRecord& row) {
            int index = 0;
            for (const QString* field : {&row.entry_datetime, &row.main_category, &row.subcategory,
                                         &row.event_note, &row.deadline})
                bind_text_or_null(statement, ++index, *field);
            const QByteArray status = row.status.toUtf8();  // the empty status stays text
            sqlite3_bind_text(statement, ++index, status.constData(),
                              static_cast<int>(status.size()), SQLITE_TRANSIENT);
        },
        out);
}

void reads_scenario(const fs::path& source, Results& out) {
    Store store(source);
    auto& service = store.service;
    out["list_entries_s"] = best_of(RUNS, [&] {
        if (service.list_entries().size() != static_cast<std::size_t>(STORED)) std::abort();
    });
    out["duplicate_miss_s"] = best_of(RUNS, [&] {
        if (service.duplicate_entry_exists({.main_category = "Main category 1",
                                            .subcategory = "",
                                            .event_note = "none",
                                            .deadline = "",
                                            .status = ""}))
            std::abort();
    });
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
    prepare_notes_events(source, STORED);

    const Results floor = in_child("floor", [&](Results& r) { floor_scenario(source, r); });
    const Results import = in_child("import", [&](Results& r) { import_scenario(source, r); });
    const Results reads = in_child("reads", [&](Results& r) { reads_scenario(source, r); });

    std::printf("%d stored notes, %d CSV rows (%.0f marked as duplicates, %.0f inserted)\n", STORED,
                ROWS, import.at("duplicates"), import.at("inserted"));
    print_import(floor, import);
    std::printf("list_entries                               %8.3f s\n", reads.at("list_entries_s"));
    std::printf("duplicate_entry_exists (no match)          %8.3f s  peak %6.0f MB\n",
                reads.at("duplicate_miss_s"), reads.at("peak_mb"));
    return 0;
}

// How the store's costs grow with its size: stores of 10 000, 100 000 and
// 300 000 records in each record table, every figure next to its floor in
// the same run, and the growth of each from 100 000 to 300 000 records.
//
// Each scenario runs in a child process of its own, on its own copy of the
// prepared store opened by a real unlock, so that its peak memory is its own:
// - unlock: the whole unlock and its steps one by one, next to the key
//   derivation (a bare "PRAGMA key" and first read) and the two integrity
//   pragmas on a fresh connection;
// - keys and values: the bare SELECT of all rows in id order (sqlite3_step
//   alone), the same decoding every text into a QString, the same keeping
//   them, then the repository's read and the service's sorted list_entries;
// - notes and events: the bare SELECT in the list order and without the
//   order, the same decoding and keeping, then the service's list_entries;
// - welcome: the application information and each of its queries;
// - health: check_health next to the two integrity pragmas on the same
//   session, run in alternation.
// Between two runs of a long read the freed memory goes back to the system,
// so that every run at every size touches fresh pages, as the first read
// after an unlock does; the long reads also report their page faults (first
// touches of memory, costly on a virtual machine) and their first run in the
// process.
// Goals: no figure grows more than 3.5 times from 100 000 to 300 000
// records (the growth column of each line); check_health within 1.2 times
// the pragmas at 10 000 and 100 000 (the "check_health / pragmas" lines).
//
// With VASPEN_BENCH_SMOKE set, only the smallest store is measured, once.
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app_info.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "schema.h"
#include "store/repeated_statement.h"
#include "support/bare_store.h"
#include "support/bench_harness.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;

// Notes as the notes benchmark writes them: dates spread over a year, some
// without sub category or deadline, every status.
void add_notes(SqlCipherConnection& connection, int count) {
    RepeatedStatement insert(
        connection, QStringLiteral("INSERT INTO notes_events (ne_entryDate, ne_mainCategory, "
                                   "ne_subCategory, ne_eventNote, ne_deadline, ne_status) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"));
    for (int n = 0; n < count; ++n) {
        const Value sub = n % 4 ? Value(QStringLiteral("Sub category %1").arg(n % 71)) : Value();
        const Value due =
            n % 3 ? Value(QStringLiteral("2026-09-%1").arg(n % 28 + 1, 2, 10, QChar(u'0')))
                  : Value();
        insert.execute(
            {QStringLiteral("2026-%1-%2 %3:03:07")
                 .arg(n % 12 + 1, 2, 10, QChar(u'0'))
                 .arg(n % 28 + 1, 2, 10, QChar(u'0'))
                 .arg(n % 24, 2, 10, QChar(u'0')),
             QStringLiteral("Main category %1").arg(n % 23), sub,
             QStringLiteral("Event note %1: call back about the quarterly figures.").arg(n), due,
             NOTES_EVENTS_STATUSES[static_cast<std::size_t>(n % 5)].toString()});
    }
}

// A store of `records` rows in each table, left as an unlock leaves it.
void prepare_store(const fs::path& path, int records) {
    test::make_encrypted_store(path);
    test::edit_encrypted(path, [&](SqlCipherConnection& connection) {
        test::add_keys_and_values(connection, records);
        add_notes(connection, records);
    });
    Database database(path);
    database.unlock(test::FIXTURE_PASSWORD);
    database.lock();
}

// A copy of the prepared store, opened by a real unlock, with both services.
struct UnlockedCopy {
    explicit UnlockedCopy(const fs::path& source)
        : path(fs::path(dir.path().toStdString()) / "copy.db") {
        fs::copy_file(source, path);
        database.unlock(test::FIXTURE_PASSWORD);
    }
    QTemporaryDir dir;
    fs::path path;
    Database database{path};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen{vaspen_repository, security};
    NotesEventsRepository notes_repository{database};
    NotesEventsService notes{notes_repository, security};
};

// The shortest of `runs` timings of `action`, in milliseconds.
template <typename Action>
double best_ms(int runs, Action&& action) {
    return best_of(runs, action) * 1000.0;
}

// The most memory the process has held so far, in MB.
double peak_so_far_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Hands the memory freed so far back to the system. The allocator keeps a
// freed heap below its trim threshold for reuse and returns a larger one,
// so without this a repeated read of 100 000 records reuses the memory of
// the run before while one of 300 000 touches fresh pages each time.
void release_freed_memory() { malloc_trim(0); }

// Times `read` `runs` times, dropping what it returns after each run (not
// timed) and handing what was freed back before each, so that every run, at
// every size, touches fresh pages as the first read after an unlock does:
// the shortest run into "<name>_ms" and the page faults (first touches of
// memory) of that run into "<name>_faults"; the first run in the process
// into "<name>_first_ms" and "<name>_first_faults".
template <typename Read>
void time_runs(int runs, const std::string& name, Results& out, Read&& read) {
    for (int run = 0; run < runs; ++run) {
        release_freed_memory();
        const long faults = minor_faults();
        std::invoke_result_t<Read&> result;
        const double ms = milliseconds_of([&] { result = read(); });
        const double touched = static_cast<double>(minor_faults() - faults);
        result = {};
        if (run == 0) {
            out[name + "_first_ms"] = ms;
            out[name + "_first_faults"] = touched;
        }
        if (run == 0 || ms < out[name + "_ms"]) {
            out[name + "_ms"] = ms;
            out[name + "_faults"] = touched;
        }
    }
}

// The three floors of one table's read: stepping alone, decoding every text
// column into a QString that is dropped at once, and decoding and keeping
// them all (then dropping them, timed apart).
template <std::size_t Columns>
void time_bare_reads(sqlite3* handle, const char* sql, int runs, const std::string& prefix,
                     Results& out) {
    out[prefix + "_step_ms"] = best_ms(runs, [&] { step_all(handle, sql, [](auto*) {}); });
    out[prefix + "_decode_ms"] = best_ms(runs, [&] {
        qsizetype characters = 0;
        step_all(handle, sql, [&](sqlite3_stmt* statement) {
            for (int c = 1; c <= static_cast<int>(Columns); ++c)
                characters += column_text(statement, c).size();
        });
        if (characters == 0) std::abort();
    });
    using Rows = std::vector<std::array<QString, Columns>>;
    const auto read = [&] {
        Rows rows;
        step_all(handle, sql, [&](sqlite3_stmt* statement) {
            auto& row = rows.emplace_back();
            for (int c = 1; c <= static_cast<int>(Columns); ++c)
                row[static_cast<std::size_t>(c - 1)] = column_text(statement, c);
        });
        return rows;
    };
    time_runs(runs, prefix + "_keep", out, read);
    double drop = 1e12;
    for (int run = 0; run < runs; ++run) {
        Rows rows = read();
        drop = std::min(drop, milliseconds_of([&] { rows = {}; }));
    }
    out[prefix + "_drop_ms"] = drop;
}

const char* const SELECT_NOTES_UNORDERED =
    "SELECT ne_ID, ne_entryDate, ne_mainCategory, ne_subCategory, ne_eventNote, ne_deadline, "
    "ne_status FROM notes_events";

void run_pragmas(SqlCipherConnection& connection) {
    if (!connection.query(QStringLiteral("PRAGMA cipher_integrity_check")).empty()) std::abort();
    connection.query_one(QStringLiteral("PRAGMA integrity_check"));
}

// ---- Scenarios -----------------------------------------------------------------

void unlock_scenario(const fs::path& source, int runs, Results& out) {
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "copy.db";
    fs::copy_file(source, path);
    Database database(path);
    out["unlock_ms"] = best_ms(runs, [&] {
        database.unlock(test::FIXTURE_PASSWORD);
        database.lock();
    });

    out["floor_key_ms"] = best_ms(runs, [&] { const KeyedConnection keyed(path); });
    double pragmas = 1e12;
    for (int run = 0; run < runs; ++run) {
        SqlCipherConnection connection = Database::_open_encrypted(path, test::FIXTURE_PASSWORD);
        pragmas = std::min(pragmas, milliseconds_of([&] { run_pragmas(connection); }));
    }
    out["floor_pragmas_ms"] = pragmas;
    out["floor_unlock_ms"] = out["floor_key_ms"] + pragmas;

    // The steps of unlock in its order, each its best over the runs.
    const char* const names[] = {"open",   "configure", "checkpoint", "validate1", "upgrade",
                                 "script", "validate2", "name",       "commit",    "caches"};
    std::vector<double> best(std::size(names), 1e12);
    for (int run = 0; run < runs; ++run) {
        std::size_t step = 0;
        auto t = SteadyClock::now();
        const auto lap = [&] {
            const auto now = SteadyClock::now();
            best[step] =
                std::min(best[step], std::chrono::duration<double, std::milli>(now - t).count());
            ++step;
            t = now;
        };
        SqlCipherConnection connection = Database::_open_encrypted(path, test::FIXTURE_PASSWORD);
        lap();
        Database::_configure_session_connection(connection);
        lap();
        connection.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        lap();
        Database::_validate_connection(connection);
        Database::_start_write_ahead_log(connection);
        lap();
        Database::_upgrade_schema(connection);
        lap();
        connection.execute_script(SCHEMA);
        lap();
        Database::_validate_connection(connection);
        lap();
        database._ensure_database_name(connection);
        lap();
        connection.commit();
        lap();
        database._refresh_caches(connection);
        lap();
        connection.close();
    }
    for (std::size_t i = 0; i < std::size(names); ++i)
        out[std::string("unlock_") + names[i] + "_ms"] = best[i];
}

// The service's list first, as the first reload after an unlock meets it.
void keys_and_values_scenario(const fs::path& source, int records, int runs, Results& out) {
    UnlockedCopy store(source);
    sqlite3* handle = store.database._session_connection().handle();
    time_runs(runs, "kv_list_entries", out, [&] {
        auto entries = store.vaspen.list_entries();
        if (entries.size() != static_cast<std::size_t>(records)) std::abort();
        return entries;
    });
    out["kv_list_entries_peak_mb"] = peak_so_far_mb();
    time_bare_reads<10>(handle, SELECT_KEYS_AND_VALUES, runs, "kv", out);
    time_runs(runs, "kv_repository", out,
              [&] { return store.vaspen_repository.list_records_by_id(); });
}

void notes_scenario(const fs::path& source, int records, int runs, Results& out) {
    UnlockedCopy store(source);
    sqlite3* handle = store.database._session_connection().handle();
    time_runs(runs, "ne_list_entries", out, [&] {
        auto entries = store.notes.list_entries();
        if (entries.size() != static_cast<std::size_t>(records)) std::abort();
        return entries;
    });
    out["ne_list_entries_peak_mb"] = peak_so_far_mb();
    out["ne_step_unordered_ms"] =
        best_ms(runs, [&] { step_all(handle, SELECT_NOTES_UNORDERED, [](auto*) {}); });
    time_bare_reads<6>(handle, SELECT_NOTES_IN_ORDER, runs, "ne", out);
}

void welcome_scenario(const fs::path& source, int runs, Results& out) {
    UnlockedCopy store(source);
    Database& database = store.database;
    out["info_ms"] = best_ms(runs, [&] {
        if (get_application_info(database, store.security).size() != 12) std::abort();
    });
    out["info_count_ms"] = best_ms(runs, [&] {
        database.fetch_one(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM vaspen) + "
                           "(SELECT COUNT(*) FROM notes_events) AS entry_count"));
    });
    out["info_latest_ms"] = best_ms(runs, [&] {
        if (!latest_database_update(database)) std::abort();
    });
    out["info_names_ms"] = best_ms(runs, [&] {
        database.fetch_one(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"),
                           {"schema_version"});
        database.display_name();
        database.last_backup_at();
    });
    // The floor: one bare scan of the keys-and-values table.
    out["info_floor_ms"] = best_ms(runs, [&] {
        step_all(store.database._session_connection().handle(), "SELECT vp_updated FROM vaspen",
                 [](auto*) {});
    });
}

void health_scenario(const fs::path& source, int runs, Results& out) {
    UnlockedCopy store(source);
    SqlCipherConnection& connection = store.database._session_connection();
    double pragmas = 1e12;
    double health = 1e12;
    for (int run = 0; run < runs; ++run) {
        pragmas = std::min(pragmas, milliseconds_of([&] { run_pragmas(connection); }));
        health = std::min(health, milliseconds_of([&] {
                              if (!store.database.check_health().ok) std::abort();
                          }));
    }
    out["health_ms"] = health;
    out["health_floor_ms"] = pragmas;
}

// ---- Report ----------------------------------------------------------------------

struct Measured {
    int records;
    Results results;
};

void print_line(const std::vector<Measured>& sizes, const char* label, const std::string& key,
                const char* floor_key = nullptr, double scale = 1.0) {
    std::printf("%-44s", label);
    for (const auto& size : sizes) {
        std::printf(" %10.1f", size.results.at(key) * scale);
        if (floor_key)
            std::printf(" (%6.1f)", size.results.at(floor_key));
        else
            std::printf("         ");
    }
    if (sizes.size() == 3) {
        const double from = sizes[1].results.at(key);
        const double growth = sizes[2].results.at(key) / from;
        if (from > 0)
            std::printf("  %5.2f%s", growth, growth > 3.5 ? " !" : "");
        else
            std::printf("      -");
    }
    std::printf("\n");
}

// The lines of time_bare_reads after the bare step, keys prefixed `table`.
void print_bare_reads(const std::vector<Measured>& sizes, const std::string& table) {
    const std::string step = table + "_step_ms";
    print_line(sizes, "  step + decode texts", table + "_decode_ms", step.c_str());
    print_line(sizes, "  step + decode + keep", table + "_keep_ms", step.c_str());
    print_line(sizes, "    its page faults (thousands)", table + "_keep_faults", nullptr, 1e-3);
    print_line(sizes, "    the first run", table + "_keep_first_ms");
    print_line(sizes, "  dropping the kept texts", table + "_drop_ms");
}

// The lines of a table's list_entries and its scenario's peaks.
void print_list_entries(const std::vector<Measured>& sizes, const std::string& table) {
    const std::string list = table + "_list_entries";
    const std::string keep = table + "_keep_ms";
    const std::string keep_first = table + "_keep_first_ms";
    print_line(sizes, "  list_entries (floor: decode + keep)", list + "_ms", keep.c_str());
    print_line(sizes, "    its page faults (thousands)", list + "_faults", nullptr, 1e-3);
    print_line(sizes, "    the first run (floor: its first)", list + "_first_ms",
               keep_first.c_str());
    print_line(sizes, "    its page faults (thousands)", list + "_first_faults", nullptr, 1e-3);
    print_line(sizes, "    peak up to here, unlock included (MB)", list + "_peak_mb");
    print_line(sizes, "  peak (MB)", table + "_peak_mb");
}

}  // namespace

int main() {
    const bool smoke = smoke_run();
    const std::vector<int> record_counts =
        smoke ? std::vector<int>{10'000} : std::vector<int>{10'000, 100'000, 300'000};

    std::vector<Measured> sizes;
    for (const int records : record_counts) {
        const int runs = smoke ? 1 : (records <= 10'000 ? 7 : 3);
        QTemporaryDir dir;
        const fs::path source = fs::path(dir.path().toStdString()) / "source.db";
        prepare_store(source, records);

        Measured measured{records, {}};
        const auto add = [&](const char* name, const std::function<void(Results&)>& scenario) {
            Results results = in_child(name, scenario);
            const double peak = results.at("peak_mb");
            results.erase("peak_mb");
            results[std::string(name) + "_peak_mb"] = peak;
            measured.results.insert(results.begin(), results.end());
        };
        add("unlock", [&](Results& r) { unlock_scenario(source, runs, r); });
        add("kv", [&](Results& r) { keys_and_values_scenario(source, records, runs, r); });
        add("ne", [&](Results& r) { notes_scenario(source, records, runs, r); });
        add("welcome", [&](Results& r) { welcome_scenario(source, runs, r); });
        add("health", [&](Results& r) { health_scenario(source, runs, r); });
        measured.results["file_mb"] = static_cast<double>(fs::file_size(source)) / 1e6;
        sizes.push_back(std::move(measured));
    }

    std::printf(
        "milliseconds, best of the runs, each on fresh pages; the floor in brackets; "
        "growth 100k to 300k\n");
    std::printf("%-44s", "records in each table");
    for (const auto& size : sizes) std::printf(" %10d          ", size.records);
    std::printf("%s\n", sizes.size() == 3 ? "  growth (goal <= 3.5)" : "");
    print_line(sizes, "store file (MB)", "file_mb");
    print_line(sizes, "unlock (floor: key derivation + pragmas)", "unlock_ms", "floor_unlock_ms");
    print_line(sizes, "  key derivation and first read", "floor_key_ms");
    print_line(sizes, "  two integrity pragmas (fresh connection)", "floor_pragmas_ms");
    for (const char* step : {"open", "configure", "checkpoint", "validate1", "upgrade", "script",
                             "validate2", "name", "commit", "caches"}) {
        const std::string label = std::string("  ") + step;
        print_line(sizes, label.c_str(), std::string("unlock_") + step + "_ms");
    }
    print_line(sizes, "unlock peak (MB)", "unlock_peak_mb");
    print_line(sizes, "keys and values: step alone", "kv_step_ms");
    print_bare_reads(sizes, "kv");
    print_line(sizes, "  repository read by id", "kv_repository_ms", "kv_keep_ms");
    print_list_entries(sizes, "kv");
    print_line(sizes, "notes and events: step, no order", "ne_step_unordered_ms");
    print_line(sizes, "  step in list order", "ne_step_ms", "ne_step_unordered_ms");
    print_bare_reads(sizes, "ne");
    print_list_entries(sizes, "ne");
    print_line(sizes, "welcome information (floor: one scan)", "info_ms", "info_floor_ms");
    print_line(sizes, "  record count", "info_count_ms");
    print_line(sizes, "  latest update", "info_latest_ms");
    print_line(sizes, "  schema version, name, last backup", "info_names_ms");
    print_line(sizes, "  peak (MB)", "welcome_peak_mb");
    print_line(sizes, "check_health (floor: the two pragmas)", "health_ms", "health_floor_ms");
    for (const auto& size : sizes) {
        const double ratio = size.results.at("health_ms") / size.results.at("health_floor_ms");
        std::printf("check_health / pragmas at %d records: %.2f (goal <= 1.2)%s\n", size.records,
                    ratio, size.records > 100'000 ? "" : miss_mark(ratio, 1.2));
    }
    print_line(sizes, "  peak (MB)", "health_peak_mb");
    return 0;
}

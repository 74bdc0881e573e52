// Unlock and backup of a store of 100 000 keys-and-values records, each next
// to its floor: unlock next to a bare "PRAGMA key" and first read of the same
// file (the key derivation), backup next to a plain copy of the file.
// BM_UnlockSteps and BM_BackupSteps time the steps of each operation one by
// one (counters in milliseconds), to show where the time above the floor goes.
// A new, empty file derives its key at its first page write, so the key
// derivation of backup falls into BM_BackupSteps' copy_ms, not its open_ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "schema.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace {

using namespace vaspen;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int RECORDS = 100000;

// The store in its everyday shape (write-ahead log, name stored), built once.
struct Store {
    Store() {
        test::make_encrypted_store(path);
        test::add_keys_and_values(path, RECORDS);
        Database db(path);
        db.unlock(test::FIXTURE_PASSWORD);
        db.lock();
    }
    QTemporaryDir dir;
    fs::path folder = platform::to_path(dir.path());
    fs::path path = folder / "bench.db";
};

const Store& store() {
    static const Store built;
    return built;
}

// Adds the time since `start` to `total` and restarts the clock.
void lap(SteadyClock::time_point& start, SteadyClock::duration& total) {
    const auto now = SteadyClock::now();
    total += now - start;
    start = now;
}

// Milliseconds per iteration for each named total.
void report(benchmark::State& state,
            const std::vector<std::pair<const char*, SteadyClock::duration>>& totals) {
    const double n = static_cast<double>(state.iterations());
    for (const auto& [name, total] : totals)
        state.counters[name] = std::chrono::duration<double, std::milli>(total).count() / n;
}

void BM_Unlock(benchmark::State& state) {
    Database db(store().path);
    for (auto _ : state) {
        db.unlock(test::FIXTURE_PASSWORD);
        state.PauseTiming();
        db.lock();
        state.ResumeTiming();
    }
}

void run_or_fail(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Key derivation and the first page read, nothing else.
void BM_KeyFloor(benchmark::State& state) {
    const std::string path = store().path.string();
    const std::string key = "PRAGMA key = '" + test::FIXTURE_PASSWORD.toStdString() + "'";
    for (auto _ : state) {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(handle, sqlite3_close_v2);
        run_or_fail(db.get(), key);
        run_or_fail(db.get(), "SELECT count(*) FROM sqlite_master");
    }
}

// The steps of unlock in its order, plus the two integrity pragmas that
// make up most of each validation.
void BM_UnlockSteps(benchmark::State& state) {
    Database db(store().path);
    SteadyClock::duration open{}, configure{}, validate_1{}, upgrade{}, script{}, validate_2{},
        name{}, commit{}, caches{}, cipher_check{}, integrity_check{};
    for (auto _ : state) {
        auto t = SteadyClock::now();
        SqlCipherConnection connection =
            Database::_open_encrypted(store().path, test::FIXTURE_PASSWORD);
        lap(t, open);
        Database::_configure_session_connection(connection);
        lap(t, configure);
        Database::_validate_connection(connection);
        lap(t, validate_1);
        Database::_upgrade_schema(connection);
        lap(t, upgrade);
        connection.execute_script(SCHEMA);
        lap(t, script);
        Database::_validate_connection(connection);
        lap(t, validate_2);
        db._ensure_database_name(connection);
        lap(t, name);
        connection.commit();
        lap(t, commit);
        db._refresh_caches(connection);
        lap(t, caches);
        benchmark::DoNotOptimize(connection.query(QStringLiteral("PRAGMA cipher_integrity_check")));
        lap(t, cipher_check);
        benchmark::DoNotOptimize(connection.query_one(QStringLiteral("PRAGMA integrity_check")));
        lap(t, integrity_check);
        state.PauseTiming();
        connection.close();
        state.ResumeTiming();
    }
    report(state, {{"open_ms", open},
                   {"configure_ms", configure},
                   {"validate1_ms", validate_1},
                   {"upgrade_ms", upgrade},
                   {"script_ms", script},
                   {"validate2_ms", validate_2},
                   {"name_ms", name},
                   {"commit_ms", commit},
                   {"caches_ms", caches},
                   {"x_cipher_check_ms", cipher_check},
                   {"x_integrity_check_ms", integrity_check}});
}

Database& unlocked_store() {
    static const std::unique_ptr<Database> db = [] {
        auto opened = std::make_unique<Database>(store().path);
        opened->unlock(test::FIXTURE_PASSWORD);
        return opened;
    }();
    return *db;
}

void BM_Backup(benchmark::State& state) {
    Database& db = unlocked_store();
    const fs::path destination = store().folder / "backup.db";
    for (auto _ : state) benchmark::DoNotOptimize(db.backup(destination));
}

void BM_FileCopy(benchmark::State& state) {
    const fs::path destination = store().folder / "copy.db";
    for (auto _ : state)
        fs::copy_file(store().path, destination, fs::copy_options::overwrite_existing);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(store().path)) / 1e6;
}

// The steps of backup in its order, on the same session.
void BM_BackupSteps(benchmark::State& state) {
    SqlCipherConnection& source = unlocked_store()._session_connection();
    const fs::path temporary = store().folder / ".backup.db.steps.backup";
    const fs::path destination = store().folder / "steps.db";
    SteadyClock::duration open{}, copy{}, validate{}, close{}, rename{};
    for (auto _ : state) {
        auto t = SteadyClock::now();
        SqlCipherConnection target =
            Database::_open_encrypted(temporary, test::FIXTURE_PASSWORD, OpenMode::create);
        lap(t, open);
        sqlite3_backup* backup =
            sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        lap(t, copy);
        Database::_validate_connection(target);
        lap(t, validate);
        target.commit();
        target.close();
        lap(t, close);
        platform::replace_file(temporary, destination);
        lap(t, rename);
    }
    report(state, {{"open_ms", open},
                   {"copy_ms", copy},
                   {"validate_ms", validate},
                   {"close_ms", close},
                   {"rename_ms", rename}});
}

BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_KeyFloor)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_UnlockSteps)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_BackupSteps)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();

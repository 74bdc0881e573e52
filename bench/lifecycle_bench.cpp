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
#include "support/bench_harness.h"
#include "support/store_fixtures.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;
namespace fs = std::filesystem;

// The store in its everyday shape (write-ahead log, name stored).
struct Store {
    explicit Store(int records) {
        test::make_encrypted_store(path);
        test::add_keys_and_values(path, records);
        Database db(path);
        db.unlock(test::FIXTURE_PASSWORD);
        db.lock();
    }
    QTemporaryDir dir;
    fs::path folder = platform::to_path(dir.path());
    fs::path path = folder / "bench.db";
};

// The store, and a session unlocked on it, each built when a benchmark first
// needs it. Owned by main, so that both close before the libraries they use
// are torn down at exit.
class Fixture {
public:
    explicit Fixture(int records) : records_(records) {}
    const Store& store() {
        if (!store_) store_ = std::make_unique<Store>(records_);
        return *store_;
    }
    Database& unlocked() {
        if (!unlocked_) {
            unlocked_ = std::make_unique<Database>(store().path);
            unlocked_->unlock(test::FIXTURE_PASSWORD);
        }
        return *unlocked_;
    }

private:
    int records_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Database> unlocked_;
};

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

void BM_Unlock(benchmark::State& state, Fixture& fixture) {
    Database db(fixture.store().path);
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
void BM_KeyFloor(benchmark::State& state, Fixture& fixture) {
    const std::string path = fixture.store().path.string();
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
void BM_UnlockSteps(benchmark::State& state, Fixture& fixture) {
    Database db(fixture.store().path);
    SteadyClock::duration open{}, configure{}, validate_1{}, upgrade{}, script{}, validate_2{},
        name{}, commit{}, caches{}, cipher_check{}, integrity_check{};
    for (auto _ : state) {
        auto t = SteadyClock::now();
        SqlCipherConnection connection =
            Database::_open_encrypted(fixture.store().path, test::FIXTURE_PASSWORD);
        lap(t, open);
        Database::_configure_session_connection(connection);
        lap(t, configure);
        Database::_validate_connection(connection);
        lap(t, validate_1);
        Database::_start_write_ahead_log(connection);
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

void BM_Backup(benchmark::State& state, Fixture& fixture) {
    Database& db = fixture.unlocked();
    const fs::path destination = fixture.store().folder / "backup.db";
    for (auto _ : state) benchmark::DoNotOptimize(db.backup(destination));
}

void BM_FileCopy(benchmark::State& state, Fixture& fixture) {
    const fs::path destination = fixture.store().folder / "copy.db";
    for (auto _ : state)
        fs::copy_file(fixture.store().path, destination, fs::copy_options::overwrite_existing);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(fixture.store().path)) / 1e6;
}

// The steps of backup in its order, on the same session.
void BM_BackupSteps(benchmark::State& state, Fixture& fixture) {
    SqlCipherConnection& source = fixture.unlocked()._session_connection();
    const fs::path temporary = fixture.store().folder / ".backup.db.steps.backup";
    const fs::path destination = fixture.store().folder / "steps.db";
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

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture(sized(100'000, 1'000));
    using Benchmark = void (*)(benchmark::State&, Fixture&);
    for (const auto& [name, run] : {std::pair<const char*, Benchmark>{"BM_Unlock", BM_Unlock},
                                    {"BM_KeyFloor", BM_KeyFloor},
                                    {"BM_UnlockSteps", BM_UnlockSteps},
                                    {"BM_Backup", BM_Backup},
                                    {"BM_FileCopy", BM_FileCopy},
                                    {"BM_BackupSteps", BM_BackupSteps}})
        timed(benchmark::RegisterBenchmark(
                  name, [&fixture, run](benchmark::State& state) { run(state, fixture); })
                  ->Unit(benchmark::kMillisecond),
              5);
    return run_benchmarks(argc, argv);
}

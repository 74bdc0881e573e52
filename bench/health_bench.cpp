// check_health on an unlocked store of 10 000 and 100 000 keys-and-values
// records, next to its floor: a bare "PRAGMA cipher_integrity_check" plus
// "PRAGMA integrity_check" on the same session connection in the same run.
// The health check should cost no more than 1.2 times the floor.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace {

using namespace vaspen;
namespace fs = std::filesystem;

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

// One unlocked store per record count, built once per process.
Database& unlocked_store(int records) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& slot = stores[records];
    if (!slot) {
        slot = std::make_unique<Store>();
        const fs::path path = fs::path(slot->dir.path().toStdString()) / "bench.db";
        test::make_encrypted_store(path);
        test::add_keys_and_values(path, records);
        slot->db = std::make_unique<Database>(path);
        DatabaseTestAccess::hold_session(*slot->db);
    }
    return *slot->db;
}

void run_pragmas(SqlCipherConnection& connection) {
    benchmark::DoNotOptimize(connection.query(QStringLiteral("PRAGMA cipher_integrity_check")));
    benchmark::DoNotOptimize(connection.query_one(QStringLiteral("PRAGMA integrity_check")));
}

void BM_IntegrityPragmas(benchmark::State& state) {
    Database& db = unlocked_store(static_cast<int>(state.range(0)));
    auto& connection = db._session_connection();
    for (auto _ : state) run_pragmas(connection);
}

void BM_CheckHealth(benchmark::State& state) {
    Database& db = unlocked_store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const HealthResult result = db.check_health();
        if (!result.ok) state.SkipWithError(result.message.toStdString().c_str());
    }
}

// Both in alternation, so that the ratio compares like with like.
void BM_HealthOverPragmas(benchmark::State& state) {
    Database& db = unlocked_store(static_cast<int>(state.range(0)));
    auto& connection = db._session_connection();
    using Clock = std::chrono::steady_clock;
    Clock::duration pragmas{}, health{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run_pragmas(connection);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(db.check_health());
        const auto t2 = Clock::now();
        pragmas += t1 - t0;
        health += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const auto ms = [n](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / n;
    };
    state.counters["pragmas_ms"] = ms(pragmas);
    state.counters["health_ms"] = ms(health);
    state.counters["ratio"] = ms(health) / ms(pragmas);
}

BENCHMARK(BM_IntegrityPragmas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckHealth)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealthOverPragmas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

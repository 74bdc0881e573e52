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
#include <utility>
#include <vector>

#include "sqlite_helper.h"
#include "support/bench_harness.h"
#include "support/store_fixtures.h"

namespace {

using namespace vaspen;
using namespace vaspen::bench;
namespace fs = std::filesystem;

// An unlocked store of `records` keys-and-values records.
struct Store {
    explicit Store(int records) {
        test::make_encrypted_store(path);
        test::add_keys_and_values(path, records);
        DatabaseTestAccess::hold_session(db);
    }
    QTemporaryDir dir;
    fs::path path = fs::path(dir.path().toStdString()) / "bench.db";
    Database db{path};
};

// One store per record count, built when a benchmark first needs it. Owned
// by main, so that the stores close before the libraries they use are torn
// down at exit.
class Stores {
public:
    Database& unlocked(int records) {
        auto& slot = stores_[records];
        if (!slot) slot = std::make_unique<Store>(records);
        return slot->db;
    }

private:
    std::map<int, std::unique_ptr<Store>> stores_;
};

void run_pragmas(SqlCipherConnection& connection) {
    benchmark::DoNotOptimize(connection.query(QStringLiteral("PRAGMA cipher_integrity_check")));
    benchmark::DoNotOptimize(connection.query_one(QStringLiteral("PRAGMA integrity_check")));
}

void integrity_pragmas(benchmark::State& state, Database& db) {
    auto& connection = db._session_connection();
    for (auto _ : state) run_pragmas(connection);
}

void check_health(benchmark::State& state, Database& db) {
    for (auto _ : state) {
        const HealthResult result = db.check_health();
        if (!result.ok) state.SkipWithError(result.message.toStdString().c_str());
    }
}

// Both in alternation, so that the ratio compares like with like.
void health_over_pragmas(benchmark::State& state, Database& db) {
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

}  // namespace

int main(int argc, char** argv) {
    Stores stores;
    using Benchmark = void (*)(benchmark::State&, Database&);
    for (const auto& [name, run] :
         {std::pair<const char*, Benchmark>{"BM_IntegrityPragmas", integrity_pragmas},
          {"BM_CheckHealth", check_health},
          {"BM_HealthOverPragmas", health_over_pragmas}}) {
        auto* registered =
            benchmark::RegisterBenchmark(name, [&stores, run](benchmark::State& state) {
                run(state, stores.unlocked(static_cast<int>(state.range(0))));
            });
        for (const int records : sized<std::vector<int>>({10'000, 100'000}, {10'000}))
            registered->Arg(records);
        timed(registered->Unit(benchmark::kMillisecond));
    }
    return run_benchmarks(argc, argv);
}

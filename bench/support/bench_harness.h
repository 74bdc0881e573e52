#pragma once

// What the benchmarks share: the short run the test command makes of each
// program, an unlocked copy of a prepared store, timing, a bound text for the
// prepared-insert floor, and scenarios run in child processes so that each
// one's peak memory is its own.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen::bench {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using Results = std::map<std::string, double>;

// With VASPEN_BENCH_SMOKE set (to anything), a program runs once at its
// smallest size and ends with status 0 when all went well: the test command
// runs every benchmark program so, to catch one that crashes or fails.
inline bool smoke_run() { return qEnvironmentVariableIsSet("VASPEN_BENCH_SMOKE"); }

// `full` in a real run, `smoke` in a smoke run.
template <typename T>
T sized(T full, T smoke) {
    return smoke_run() ? std::move(smoke) : std::move(full);
}

// A registered Google Benchmark: one iteration in a smoke run, else at least
// `min_seconds` of iterations (the library's default when zero).
inline benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* registered,
                                             double min_seconds = 0) {
    if (smoke_run()) return registered->Iterations(1);
    return min_seconds > 0 ? registered->MinTime(min_seconds) : registered;
}

// Passes every report on to the library's own display, noting whether a
// benchmark ended with an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) failed_ = failed_ || run.error_occurred;
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }
    bool failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter* shown_ = benchmark::CreateDefaultDisplayReporter();
    bool failed_ = false;
};

// The main of a Google Benchmark program whose benchmarks main registered:
// runs them with the flags on the command line; status 1 when one failed.
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

// The mark of a goal line whose figure is above its `limit`: a goal that
// the machine does not reach stays in the output as a miss.
inline const char* miss_mark(double figure, double limit) { return figure > limit ? "  miss" : ""; }

inline double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Milliseconds that one run of `action` takes.
template <typename Action>
double milliseconds_of(Action&& action) {
    const auto start = SteadyClock::now();
    action();
    return seconds_since(start) * 1000.0;
}

// The middle one of `values`.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The shortest of `runs` timings of `action`.
template <typename Action>
double best_of(int runs, Action&& action) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = SteadyClock::now();
        action();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// An unlocked store over a copy of the prepared file.
struct StoreCopy {
    explicit StoreCopy(const fs::path& source)
        : path(fs::path(dir.path().toStdString()) / "copy.db") {
        fs::copy_file(source, path);
        DatabaseTestAccess::hold_session(database);
    }
    QTemporaryDir dir;
    fs::path path;
    Database database{path};
    SecurityService security{database};
};

// A store copy with a record kind's repository and service over it.
template <typename Repository, typename Service>
struct ServiceStore : StoreCopy {
    using StoreCopy::StoreCopy;
    Repository repository{database};
    Service service{repository, security};
};

// Leaves a prepared file in the mode the session uses, so copies start alike.
inline void open_once(const fs::path& source) {
    Database database(source);
    DatabaseTestAccess::hold_session(database);
}

// Binds `text` for the floor's plain insert: NULL when empty.
inline void bind_text_or_null(sqlite3_stmt* statement, int index, const QString& text) {
    if (text.isEmpty()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

// Runs `scenario` in a child; its results and its own peak memory ("peak_mb").
inline Results in_child(const char* name, const std::function<void(Results&)>& scenario) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        Results results;
        scenario(results);
        for (const auto& [key, value] : results)
            dprintf(pipe_fds[1], "%s %.9g\n", key.c_str(), value);
        close(pipe_fds[1]);
        _exit(0);
    }
    close(pipe_fds[1]);
    Results results;
    FILE* in = fdopen(pipe_fds[0], "r");
    char key[64];
    double value = 0;
    while (std::fscanf(in, "%63s %lf", key, &value) == 2) results[key] = value;
    std::fclose(in);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", name);
        std::exit(1);
    }
    results["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return results;
}

// Times preview_import plus import_entries of `rows` through `service`.
template <typename Service, typename Row>
void time_import(Service& service, const std::vector<Row>& rows, Results& out) {
    const auto start = SteadyClock::now();
    const auto preview = service.preview_import(rows);
    out["preview_s"] = seconds_since(start);
    const auto import_start = SteadyClock::now();
    const auto inserted = service.import_entries(preview, {.skip_duplicates = false});
    out["import_s"] = seconds_since(import_start);
    out["total_s"] = seconds_since(start);
    out["duplicates"] = static_cast<double>(preview.duplicate_indexes.size());
    out["inserted"] = static_cast<double>(inserted);
}

// Times inserting `rows` with one reused prepared `sql` in one transaction;
// `bind` binds a row's values to the statement.
template <typename Row, typename Bind>
void time_floor(sqlite3* db, const char* sql, const std::vector<Row>& rows, Bind&& bind,
                Results& out) {
    const auto start = SteadyClock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& row : rows) {
        bind(statement, row);
        if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    out["floor_s"] = seconds_since(start);
}

// The lines of the import report both record benchmarks print.
inline void print_import(const Results& floor, const Results& import) {
    std::printf("floor: prepared insert, one transaction   %8.3f s  peak %6.0f MB\n",
                floor.at("floor_s"), floor.at("peak_mb"));
    std::printf("preview_import                             %8.3f s\n", import.at("preview_s"));
    std::printf("import_entries                             %8.3f s\n", import.at("import_s"));
    std::printf("preview + import                           %8.3f s  peak %6.0f MB\n",
                import.at("total_s"), import.at("peak_mb"));
    std::printf("ratio to the floor                         %8.2f   (goal <= 3)\n",
                import.at("total_s") / floor.at("floor_s"));
}

}  // namespace vaspen::bench

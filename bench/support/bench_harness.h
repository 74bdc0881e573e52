#pragma once

// What the record benchmarks share: an unlocked copy of a prepared store,
// timing, a bound text for the prepared-insert floor, and scenarios run in
// child processes so that each one's peak memory is its own.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"

namespace vaspen::bench {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using Results = std::map<std::string, double>;

inline double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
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

}  // namespace vaspen::bench

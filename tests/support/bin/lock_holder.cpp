// Holds the single-instance lock of a data directory the way the program
// takes it, as a separate process for the start-up tests.
//
// Usage: lock_holder DATA_DIRECTORY
// Prints "locked" once the lock is held (or "failed N" with the QLockFile
// error and exits 2), then waits until its standard input closes or at most
// an hour (a test closes it long before, on any machine), releases the lock,
// prints "released" and exits 0.
#include <poll.h>
#include <unistd.h>

#include <QLockFile>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "app_paths.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lock_holder DATA_DIRECTORY\n");
        return 64;
    }
    const std::filesystem::path data_directory(argv[1]);
    QLockFile lock(vaspen::platform::to_qstring(vaspen::instance_lock_path(data_directory)));
    lock.setStaleLockTime(vaspen::INSTANCE_LOCK_STALE_TIME_MS);
    if (!lock.tryLock(vaspen::INSTANCE_LOCK_TIMEOUT_MS)) {
        std::printf("failed %d\n", static_cast<int>(lock.error()));
        std::fflush(stdout);
        return 2;
    }
    std::printf("locked\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::hours(1);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) break;
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // end of input
    }
    lock.unlock();
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}

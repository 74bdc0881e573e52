// Keeps an encrypted database busy from another process, for the tests of
// what the store does while someone else uses its file.
//
// Usage: store_holder DATABASE_PATH read|write|commit
// Reads the password from the first line of standard input, opens the file,
// then "read" begins a transaction and reads a row (a reader's snapshot),
// "write" takes the write lock (BEGIN IMMEDIATE), "commit" commits a record
// whose key is "held commit" and keeps its connection open. Prints "ready" (or
// "failed: TEXT" and exits 2), then waits until standard input closes or at
// most an hour (a test closes it long before, on any machine), rolls back,
// closes and exits 0.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "sqlite_helper.h"

namespace {

void wait_for_end_of_input() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::hours(1);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
    }
}

// The password line, read straight from the descriptor so that nothing
// beyond it is buffered away from the wait above.
std::string read_line() {
    std::string line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "read" && mode != "write" && mode != "commit") {
        std::fprintf(stderr, "usage: store_holder DATABASE_PATH read|write|commit\n");
        return 64;
    }
    try {
        const QString password = QString::fromStdString(read_line());
        vaspen::SqlCipherConnection connection =
            vaspen::Database::_open_encrypted(std::filesystem::path(argv[1]), password);
        if (mode == "write") {
            connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
        } else if (mode == "commit") {
            connection.execute(QStringLiteral(
                "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value) "
                "VALUES ('Bank', 'Main', 'held commit', 'v')"));
            connection.commit();
        } else {
            connection.execute(QStringLiteral("BEGIN"));
            connection.query_one(QStringLiteral("SELECT key FROM app_metadata"));
        }
        std::printf("ready\n");
        std::fflush(stdout);
        wait_for_end_of_input();
        connection.rollback();
        connection.close();
    } catch (const vaspen::Error& error) {
        std::printf("failed: %s\n", error.what());
        std::fflush(stdout);
        return 2;
    }
    return 0;
}

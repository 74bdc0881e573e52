// Runs the first unlock of a legacy file (password check, migration, unlock)
// and lets itself be killed with SIGKILL part-way, for the crash-safety test
// of the migration.
//
// Usage: crash_child_migration DATABASE KILL
//   KILL  none | step:NAME (when the migration first reaches that step) |
//         after:MICROSECONDS (from the unlock's start)
// Standard input: the legacy password on the first line (never on the
// command line).
// Standard output, unbuffered so that it survives the kill: "step NAME
// MICROSECONDS" at every step reached, "done MICROSECONDS" when the unlock
// returns, or "failed: TEXT" (exit status 2).
#include <signal.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "security_service.h"
#include "sqlite_helper.h"

namespace {

using vaspen::Database;
using Step = Database::Step;
using SteadyClock = std::chrono::steady_clock;

constexpr std::pair<Step, const char*> STEP_NAMES[] = {
    {Step::legacy_copied, "legacy_copied"},
    {Step::legacy_built, "legacy_built"},
    {Step::replacing, "replacing"},
    {Step::closing_session, "closing_session"},
};

const char* step_name(Step step) {
    for (const auto& [known, name] : STEP_NAMES)
        if (known == step) return name;
    return "other";
}

void say(const std::string& line) {
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
}

long long micros_since(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start)
        .count();
}

void die_now() { kill(getpid(), SIGKILL); }

QString read_line() {
    std::string line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line.push_back(c);
    return QString::fromStdString(line);
}

struct KillPlan {
    std::optional<std::string> at_step;
    std::optional<std::chrono::microseconds> after;
};

std::optional<KillPlan> parse_kill(const std::string& text) {
    if (text == "none") return KillPlan{};
    if (text.rfind("step:", 0) == 0) return KillPlan{text.substr(5), std::nullopt};
    if (text.rfind("after:", 0) != 0) return std::nullopt;
    try {
        return KillPlan{std::nullopt, std::chrono::microseconds(std::stoll(text.substr(6)))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void arm(const KillPlan& plan, SteadyClock::time_point start) {
    Database::set_step_hook_for_testing([plan, start](Step step) {
        say(std::string("step ") + step_name(step) + ' ' + std::to_string(micros_since(start)));
        if (plan.at_step == step_name(step)) die_now();
    });
    if (plan.after) {
        std::thread([delay = *plan.after] {
            std::this_thread::sleep_for(delay);
            die_now();
        }).detach();
    }
}

int run(const std::filesystem::path& database, const KillPlan& plan) {
    const QString password = read_line();
    Database db(database);
    vaspen::SecurityService security(db);
    const auto start = SteadyClock::now();
    arm(plan, start);
    security.unlock(password);
    Database::set_step_hook_for_testing({});
    say("done " + std::to_string(micros_since(start)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<KillPlan> plan = argc == 3 ? parse_kill(argv[2]) : std::nullopt;
    if (!plan) {
        std::fprintf(stderr, "usage: crash_child_migration DATABASE KILL\n");
        return 64;
    }
    try {
        return run(argv[1], *plan);
    } catch (const vaspen::Error& error) {
        say(std::string("failed: ") + error.what());
        return 2;
    }
}

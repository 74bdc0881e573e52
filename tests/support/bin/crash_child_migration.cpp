// Runs the first unlock of a legacy file (password check, migration, unlock)
// and lets itself be killed with SIGKILL part-way, for the crash-safety test
// of the migration.
//
// Usage: crash_child_migration DATABASE KILL
//   KILL  none | step:NAME (when the migration first reaches that step) |
//         step:NAME+MICROSECONDS (that long after it) |
//         after:MICROSECONDS (from the unlock's start)
// Standard input: the legacy password on the first line (never on the
// command line).
// Standard output, unbuffered so that it survives the kill: "step NAME
// MICROSECONDS" at every step reached, "done MICROSECONDS" when the unlock
// returns, or "failed: TEXT" (exit status 2).

#include <QString>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "security_service.h"
#include "sqlite_helper.h"
#include "support/child_kill.h"

namespace {

using vaspen::Database;
using namespace vaspen::test::child;

constexpr std::pair<Step, const char*> STEP_NAMES[] = {
    {Step::legacy_copied, "legacy_copied"},
    {Step::legacy_built, "legacy_built"},
    {Step::replacing, "replacing"},
    {Step::closing_session, "closing_session"},
};

int run(const std::filesystem::path& database, const KillPlan& plan) {
    const QString password = read_line();
    Database db(database);
    vaspen::SecurityService security(db);
    const auto start = SteadyClock::now();
    arm(plan, start, STEP_NAMES);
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

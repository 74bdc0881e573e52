// Runs one file operation of the store and lets itself be killed with
// SIGKILL part-way, for the crash-safety tests.
//
// Usage: crash_child OPERATION DATABASE OTHER KILL
//   OPERATION  one of OPERATIONS below: backup | change_password |
//              change_password_locked | restore | restore_damaged |
//              rename (all but change_password_locked and restore_damaged
//              unlock the store first; restore_damaged expects the unlock
//              to find the file damaged, then restores)
//   OTHER      the second file of the operation: the backup's destination,
//              the backup to restore, or the file to rename to (its stem is
//              the new display name; the pointer file beside DATABASE
//              follows); ignored by a password change
//   KILL       none | step:NAME (at the first time the operation reaches
//              that step) | step:NAME+MICROSECONDS (that long after it) |
//              after:MICROSECONDS (from the operation's start)
// Standard input: the database's password on the first line and, for a
// password change or a restore, the new or the backup's password on the
// second (secrets never travel on a command line).
// Standard output, written unbuffered so that it survives the kill:
// "started" when the operation begins, "step NAME MICROSECONDS" at every step
// it reaches (the time since the start),
// "done MICROSECONDS" when it returns, or "failed: TEXT" (exit status 2).

#include <QString>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_paths.h"
#include "platform/platform.h"
#include "sqlite_helper.h"
#include "support/child_kill.h"

namespace {

using vaspen::Database;
using namespace vaspen::test::child;

// The steps a trial can aim at; a step missing here is reported as "other".
constexpr std::pair<Step, const char*> STEP_NAMES[] = {
    {Step::create_built, "create_built"},
    {Step::rekeyed, "rekeyed"},
    {Step::rekey_checkpointed, "rekey_checkpointed"},
    {Step::backup_copied, "backup_copied"},
    {Step::backup_built, "backup_built"},
    {Step::replacing, "replacing"},
    {Step::closing_session, "closing_session"},
    {Step::restore_copied, "restore_copied"},
    {Step::restore_built, "restore_built"},
    {Step::damaged_copied, "damaged_copied"},
    {Step::renaming, "renaming"},
    {Step::renamed, "renamed"},
};

using Secrets = std::vector<QString>;

// The operations a trial can run: whether the store is unlocked first, how
// many passwords come on standard input (the first is the file's), and the call.
struct Operation {
    std::string_view name;
    bool unlock_first;
    int secrets;
    void (*run)(Database& db, const std::filesystem::path& other, const Secrets& secrets);
};

void back_up(Database& db, const std::filesystem::path& other, const Secrets&) { db.backup(other); }

void change_password(Database& db, const std::filesystem::path&, const Secrets& secrets) {
    db.change_password(secrets[0], secrets[1]);
}

void restore(Database& db, const std::filesystem::path& other, const Secrets& secrets) {
    db.restore_encrypted(other, secrets[1]);
}

// The unlock finds the file damaged; the restore then needs none.
void restore_damaged(Database& db, const std::filesystem::path& other, const Secrets& secrets) {
    try {
        db.unlock(secrets[0]);
    } catch (const vaspen::DatabaseDamagedError&) {
        db.restore_encrypted(other, secrets[1]);
        return;
    }
    throw vaspen::RuntimeError(QStringLiteral("the unlock did not find the file damaged"));
}

void rename_to(Database& db, const std::filesystem::path& other, const Secrets&) {
    const std::filesystem::path folder = db.path().parent_path();
    db.update_identity(vaspen::platform::to_qstring(other.stem()), true,
                       [folder](const std::filesystem::path& path) {
                           vaspen::remember_active_database(folder, path);
                       });
}

constexpr Operation OPERATIONS[] = {
    {"backup", true, 1, back_up},
    {"change_password", true, 2, change_password},
    {"change_password_locked", false, 2, change_password},
    {"restore", true, 2, restore},
    {"restore_damaged", false, 2, restore_damaged},
    {"rename", true, 1, rename_to},
};

const Operation* find_operation(std::string_view name) {
    for (const Operation& operation : OPERATIONS)
        if (operation.name == name) return &operation;
    return nullptr;
}

int run(const Operation& operation, const std::filesystem::path& database,
        const std::filesystem::path& other, const KillPlan& plan) {
    Secrets secrets;
    for (int i = 0; i < operation.secrets; ++i) secrets.push_back(read_line());
    Database db(database);
    if (operation.unlock_first) db.unlock(secrets[0]);

    say("started");
    const auto start = SteadyClock::now();
    arm(plan, start, STEP_NAMES);
    operation.run(db, other, secrets);
    Database::set_step_hook_for_testing({});
    say("done " + std::to_string(micros_since(start)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Operation* operation = argc == 5 ? find_operation(argv[1]) : nullptr;
    const std::optional<KillPlan> plan = argc == 5 ? parse_kill(argv[4]) : std::nullopt;
    if (!operation || !plan) {
        std::fprintf(stderr, "usage: crash_child OPERATION DATABASE OTHER KILL\n");
        return 64;
    }
    try {
        return run(*operation, argv[2], argv[3], *plan);
    } catch (const vaspen::Error& error) {
        say(std::string("failed: ") + error.what());
        return 2;
    }
}

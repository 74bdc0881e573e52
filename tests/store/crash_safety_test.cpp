// Crash safety of backup, password change, restore and rename: a child
// process runs the operation on a copy of a store and is killed with SIGKILL
// part-way. Each file is then judged as the program meets it: a fresh copy
// of it with its "-wal" and "-shm", opened with each candidate password (the
// active file through the security service's unlock, as the next start does;
// a backup through a restore's keyed open and validation). Exactly one
// password must open it, and it must hold every record under that password. The active file opens
// with the old or the new password; a backup destination is either absent or
// a whole backup. A restore leaves the old side or the backup's side whole in
// the active file, and the old side whole in the safety backup once the
// backup's side is in place; a rename leaves the database whole under the old
// or the new name, and the pointer as the next start reads it names that
// one. A restore over a store whose unlock found it damaged leaves the
// damaged file byte for byte in the active file or, once the backup's side
// is in place, in the safety backup. Each check comes after the next start's
// recovery; no temporary file may then remain beside the active file.
//
// VASPEN_CRASH_TRIALS sets the number of timed kills per test (default 10).
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "startup_recovery.h"
#include "support/crash_checks.h"
#include "support/crash_child.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::ChildOutcome;

const QString OLD = test::FIXTURE_PASSWORD;
const QString NEW = QStringLiteral("neues Kennwort für den Absturztest ✓");
constexpr int RECORDS = 20000;
constexpr int NOTES = 50;
constexpr int DEFAULT_TIMED_TRIALS = 10;

int timed_trials() { return test::timed_trials(DEFAULT_TIMED_TRIALS); }

using test::content_digest;

// A store in its everyday shape (created and unlocked by the program, so
// in write-ahead-log mode) with records and notes, built once per run.
struct TemplateStore {
    TemplateStore() {
        Database db(path);
        db.create_encrypted(OLD);
        for (int i = 0; i < NOTES; ++i)
            db.execute(QStringLiteral("INSERT INTO notes_events (ne_mainCategory, ne_eventNote, "
                                      "ne_deadline) VALUES ('Home', ?, '2026-09-01')"),
                       {QStringLiteral("note %1").arg(i)});
        db.lock();
        test::add_keys_and_values(path, RECORDS, OLD);
        SqlCipherConnection connection = Database::_open_encrypted(path, OLD);
        digest = content_digest(connection);
        // What a rename that got as far as storing the new name leaves.
        connection.execute(QStringLiteral("UPDATE app_metadata SET value = ? WHERE key = ?"),
                           {QStringLiteral("Renamed_Store"), DATABASE_NAME_METADATA_KEY});
        renamed_digest = content_digest(connection);
        connection.rollback();
        connection.close();
    }
    QTemporaryDir dir;
    fs::path path = platform::to_path(dir.path()) / "template.db";
    QByteArray digest;
    QByteArray renamed_digest;
};

const TemplateStore& template_store() {
    static const TemplateStore store;
    return store;
}

// The backup a restore brings in: the template under NEW with one more record.
struct RestoreSource {
    RestoreSource() {
        fs::copy_file(template_store().path, path);
        Database db(path);
        db.change_password(OLD, NEW);
        db.execute(
            QStringLiteral("INSERT INTO notes_events (ne_mainCategory, ne_eventNote) "
                           "VALUES ('Backup', 'only in the backup')"));
        db.lock();
        SqlCipherConnection connection = Database::_open_encrypted(path, NEW);
        digest = content_digest(connection);
        connection.close();
    }
    QTemporaryDir dir;
    fs::path path = platform::to_path(dir.path()) / "source.db";
    QByteArray digest;
};

const RestoreSource& restore_source() {
    static const RestoreSource source;
    return source;
}

// The file a rename moves the database to.
const char RENAMED[] = "Renamed_Store.db";

// Which password opens the file, and what is wrong with it (empty: nothing).
struct Verdict {
    std::optional<QString> opened_with;
    QString problem;
};

// One password and the contents that may lie under it.
struct Side {
    QString password;
    std::vector<QByteArray> digests;
};

// `file` with its "-wal" and "-shm", copied into `folder` under its own name.
fs::path fresh_copy(const fs::path& file, const fs::path& folder) {
    const fs::path copy = folder / file.filename();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path from = file;
        from += suffix;
        fs::path to = copy;
        to += suffix;
        if (fs::exists(from)) fs::copy_file(from, to);
    }
    return copy;
}

// How the program meets a file: the active file through the next start's
// unlock, a backup through a restore's keyed open and validation.
enum class Meeting { unlock, restore };

// Opens `copy` with `password` as `meeting` says and returns the digest of
// its content; raises when the program would refuse it.
QByteArray open_as_met(const fs::path& copy, const QString& password, Meeting meeting) {
    if (meeting == Meeting::restore) {
        SqlCipherConnection connection = Database::_open_encrypted(copy, password);
        Database::_validate_connection(connection);
        QByteArray digest = content_digest(connection);
        connection.close();
        return digest;
    }
    Database db(copy);
    SecurityService security(db);
    security.unlock(password);
    QByteArray digest = content_digest(db._session_connection());
    security.lock();
    return digest;
}

// Each side's password tried on its own fresh copy, so that no attempt sees
// what an earlier one left behind.
Verdict examine_sides(const fs::path& file, const std::vector<Side>& sides,
                      Meeting meeting = Meeting::unlock) {
    Verdict verdict{std::nullopt, QStringLiteral("opens with neither password")};
    int opened = 0;
    for (const auto& [password, digests] : sides) {
        const QTemporaryDir dir;
        QByteArray digest;
        try {
            digest =
                open_as_met(fresh_copy(file, platform::to_path(dir.path())), password, meeting);
        } catch (const Error&) {
            continue;
        }
        ++opened;
        verdict.opened_with = password;
        verdict.problem = std::find(digests.begin(), digests.end(), digest) == digests.end()
                              ? QStringLiteral("records are missing or changed")
                              : QString();
    }
    if (opened > 1) verdict.problem = QStringLiteral("opens with more than one password");
    return verdict;
}

// The template's records under exactly one of `passwords`.
Verdict examine(const fs::path& file, const QStringList& passwords,
                Meeting meeting = Meeting::unlock) {
    std::vector<Side> sides;
    for (const QString& password : passwords)
        sides.push_back({password, {template_store().digest}});
    return examine_sides(file, sides, meeting);
}

// The safety backups that a restore left beside the active file.
std::vector<fs::path> safety_backups(const fs::path& folder) {
    static const QRegularExpression name(
        QStringLiteral("^vaspen_pre_restore_\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d+)?\\.db$"));
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (name.match(platform::to_qstring(entry.path().filename())).hasMatch())
            found.push_back(entry.path());
    return found;
}

enum class Temporaries { allowed, gone };

// Names in `folder` that are not in `allowed` (nor, when they are allowed,
// hidden temporary files).
std::vector<std::string> unexpected_names(const fs::path& folder, const QStringList& allowed,
                                          Temporaries temporaries) {
    static const QRegularExpression temporary(
        QStringLiteral("^\\..+\\.[0-9a-f]{32}\\.[a-z]+(-wal|-shm|-journal)?$"));
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const QString name = platform::to_qstring(entry.path().filename());
        if (allowed.contains(name)) continue;
        if (temporaries == Temporaries::allowed && temporary.match(name).hasMatch()) continue;
        names.push_back(name.toStdString());
    }
    return names;
}

bool restores(const QString& operation) {
    return operation == QStringLiteral("restore") || operation == QStringLiteral("restore_damaged");
}

bool changes_password(const QString& operation) {
    return operation.startsWith(QStringLiteral("change_password"));
}

// The passwords on the child's standard input.
QStringList secrets_for(const QString& operation) {
    if (changes_password(operation) || restores(operation)) return {OLD, NEW};
    return {OLD};
}

// The second file of the operation.
fs::path other_file(const QString& operation, const fs::path& folder) {
    if (operation == QStringLiteral("rename")) return folder / RENAMED;
    return folder / "backups" / "backup.db";
}

// The passwords the active file may open with after this run.
QStringList allowed_passwords(const QString& operation, const ChildOutcome& outcome) {
    if (!changes_password(operation)) return {OLD};
    if (outcome.completed || outcome.reached(QStringLiteral("rekeyed"))) return {NEW};
    // An unlocked store closes its session before the re-key begins.
    if (operation == QStringLiteral("change_password") &&
        !outcome.reached(QStringLiteral("closing_session")))
        return {OLD};
    return {OLD, NEW};
}

// Kill moments from a calibration run: every other one anywhere in the run
// (stratified), the rest close before or after one of its steps, where the
// files are written (the copy's and the re-key's page writes end just before
// their steps), so that the short writing stretches are hit as well as the
// long key derivations.
std::vector<std::chrono::microseconds> kill_moments(const ChildOutcome& calibration, int count) {
    QRandomGenerator& random = *QRandomGenerator::global();
    const double span = static_cast<double>(calibration.elapsed.count());
    const double window = span / 10;
    const int anywhere = (count + 1) / 2;
    std::vector<std::chrono::microseconds> moments;
    for (int i = 0; i < count; ++i) {
        double at = span * (i / 2 + random.generateDouble()) / anywhere;
        if (i % 2 == 1 && !calibration.steps.empty()) {
            const auto& step =
                calibration.steps[static_cast<std::size_t>(i / 2) % calibration.steps.size()];
            at = static_cast<double>(step.at.count()) + (2 * random.generateDouble() - 1) * window;
        }
        moments.emplace_back(static_cast<long long>(std::max(at, 0.0)));
    }
    return moments;
}

struct Trial {
    QString operation;
    QString kill;  // "none", "step:NAME" or "after:MICROSECONDS"
};

std::ostream& operator<<(std::ostream& out, const Trial& trial) {
    return out << trial.operation.toStdString() << " " << trial.kill.toStdString();
}

class CrashSafety : public ::testing::Test {
protected:
    // Runs one trial on a fresh copy of the template and checks what it left.
    ChildOutcome run_trial(const Trial& trial) {
        const QTemporaryDir dir;
        const fs::path folder = platform::to_path(dir.path());
        const fs::path active = folder / "vaspen.db";
        const fs::path other = other_file(trial.operation, folder);
        fs::copy_file(template_store().path, active);
        if (trial.operation == QStringLiteral("restore_damaged"))
            test::overwrite_page(active, static_cast<int>(fs::file_size(active) / 4096 / 2));
        const QByteArray damaged = test::read_file(active);
        if (restores(trial.operation)) {
            fs::create_directories(other.parent_path());
            fs::copy_file(restore_source().path, other);
        }

        const ChildOutcome outcome = test::run_crash_child(
            trial.operation, active, other, trial.kill, secrets_for(trial.operation));
        SCOPED_TRACE(::testing::Message()
                     << trial << ", last step " << outcome.last_step().toStdString()
                     << (outcome.completed ? ", completed" : ""));
        EXPECT_EQ(outcome.failure.toStdString(), "");
        EXPECT_TRUE(outcome.killed || outcome.completed);

        // The next start, once it holds the instance lock.
        const AppPaths next_start = recover_data_directory(make_app_paths(folder, folder));

        if (trial.operation == QStringLiteral("restore"))
            check_restore(folder, other, outcome);
        else if (trial.operation == QStringLiteral("restore_damaged"))
            check_restore_over_damaged(folder, other, outcome, damaged);
        else if (trial.operation == QStringLiteral("rename"))
            check_rename(folder, next_start.DATABASE_PATH, outcome);
        else
            check_in_place(trial.operation, folder, other, outcome);
        return outcome;
    }

    // Backup and password change: the active file keeps its records.
    static void check_in_place(const QString& operation, const fs::path& folder,
                               const fs::path& destination, const ChildOutcome& outcome) {
        const fs::path active = folder / "vaspen.db";
        const Verdict verdict = examine(active, {OLD, NEW});
        EXPECT_EQ(verdict.problem.toStdString(), "");
        if (verdict.opened_with) {
            EXPECT_TRUE(allowed_passwords(operation, outcome).contains(*verdict.opened_with))
                << "opens with the " << (*verdict.opened_with == OLD ? "old" : "new")
                << " password";
        }
        check_destination(operation, destination, outcome);
        EXPECT_EQ(
            unexpected_names(folder, {"vaspen.db", "vaspen.db-wal", "vaspen.db-shm", "backups"},
                             Temporaries::gone),
            std::vector<std::string>{});
        EXPECT_EQ(unexpected_names(destination.parent_path(), {"backup.db"}, Temporaries::allowed),
                  std::vector<std::string>{});
    }

    // One side whole in the active file, under its own password; the old side
    // whole in the safety backup once it has left the active file.
    static void check_restore(const fs::path& folder, const fs::path& backup,
                              const ChildOutcome& outcome) {
        const Side old_side{OLD, {template_store().digest}};
        const Side backup_side{NEW, {restore_source().digest}};
        const Verdict verdict = examine_sides(folder / "vaspen.db", {old_side, backup_side});
        EXPECT_EQ(verdict.problem.toStdString(), "");
        if (outcome.completed) {
            EXPECT_EQ(verdict.opened_with, NEW) << "a finished restore left the old side";
        }
        if (!outcome.reached(QStringLiteral("replacing"))) {
            EXPECT_EQ(verdict.opened_with, OLD) << "the backup's side came in early";
        }

        const std::vector<fs::path> safety = safety_backups(folder);
        EXPECT_LE(safety.size(), 1u);
        for (const fs::path& copy : safety)
            EXPECT_EQ(examine_sides(copy, {old_side}, Meeting::restore).problem.toStdString(), "");
        if (verdict.opened_with == NEW) {
            EXPECT_EQ(safety.size(), 1u) << "the old records are gone";
        }
        EXPECT_EQ(examine_sides(backup, {backup_side}, Meeting::restore).problem.toStdString(), "");

        QStringList allowed = {"vaspen.db", "vaspen.db-wal", "vaspen.db-shm", "backups"};
        for (const fs::path& copy : safety) allowed << platform::to_qstring(copy.filename());
        EXPECT_EQ(unexpected_names(folder, allowed, Temporaries::gone), std::vector<std::string>{});
        EXPECT_EQ(
            unexpected_names(backup.parent_path(), {"backup.db", "backup.db-wal", "backup.db-shm"},
                             Temporaries::allowed),
            std::vector<std::string>{});
    }

    // The damaged file byte for byte in the active file, or the backup's side
    // there and the damaged file byte for byte in the safety backup.
    static void check_restore_over_damaged(const fs::path& folder, const fs::path& backup,
                                           const ChildOutcome& outcome, const QByteArray& damaged) {
        const Side backup_side{NEW, {restore_source().digest}};
        const bool still_damaged = test::read_file(folder / "vaspen.db") == damaged;
        if (!still_damaged) {
            const Verdict verdict = examine_sides(folder / "vaspen.db", {backup_side});
            EXPECT_EQ(verdict.problem.toStdString(), "");
        }
        if (outcome.completed) {
            EXPECT_FALSE(still_damaged) << "a finished restore left the damaged file";
        }
        if (!outcome.reached(QStringLiteral("replacing"))) {
            EXPECT_TRUE(still_damaged) << "the backup's side came in early";
        }
        const std::vector<fs::path> safety = safety_backups(folder);
        EXPECT_LE(safety.size(), 1u);
        for (const fs::path& copy : safety)
            EXPECT_TRUE(test::read_file(copy) == damaged) << "the kept file differs";
        if (!still_damaged) {
            EXPECT_EQ(safety.size(), 1u) << "the damaged file is gone";
        }
        EXPECT_EQ(examine_sides(backup, {backup_side}, Meeting::restore).problem.toStdString(), "");

        QStringList allowed = {"vaspen.db", "vaspen.db-wal", "vaspen.db-shm", "backups"};
        for (const fs::path& copy : safety) allowed << platform::to_qstring(copy.filename());
        EXPECT_EQ(unexpected_names(folder, allowed, Temporaries::gone), std::vector<std::string>{});
    }

    // The database whole under exactly one of its two names, and the next
    // start, reading the pointer, looking for it there.
    static void check_rename(const fs::path& folder, const fs::path& next_start_path,
                             const ChildOutcome& outcome) {
        const fs::path old_file = folder / "vaspen.db";
        const fs::path new_file = folder / RENAMED;
        const bool at_old = fs::exists(old_file);
        const bool at_new = fs::exists(new_file);
        EXPECT_NE(at_old, at_new) << "under both names or under neither";
        if (outcome.completed) {
            EXPECT_TRUE(at_new) << "a finished rename left the old name";
        }
        const fs::path active = get_active_database_path(folder);
        EXPECT_EQ(next_start_path, active);
        EXPECT_EQ(active, at_new ? new_file : old_file)
            << "the next start looks for the database under the other name";
        const Side side{OLD, {template_store().digest, template_store().renamed_digest}};
        EXPECT_EQ(examine_sides(active, {side}).problem.toStdString(), "");

        const QString renamed = QString::fromLatin1(RENAMED);
        EXPECT_EQ(unexpected_names(folder,
                                   {"vaspen.db", "vaspen.db-wal", "vaspen.db-shm", renamed,
                                    renamed + "-wal", renamed + "-shm", "active_database.txt"},
                                   Temporaries::gone),
                  std::vector<std::string>{});
    }

    // Absent until the finished copy is renamed into place, whole afterwards.
    static void check_destination(const QString& operation, const fs::path& destination,
                                  const ChildOutcome& outcome) {
        const bool exists = fs::exists(destination);
        if (operation == QStringLiteral("backup") && outcome.completed) {
            EXPECT_TRUE(exists) << "a finished backup is missing";
        }
        if (!outcome.reached(QStringLiteral("backup_built"))) {
            EXPECT_FALSE(exists) << "a backup appeared before it was built";
        }
        if (exists) {
            EXPECT_EQ(examine(destination, {OLD}, Meeting::restore).problem.toStdString(), "");
        }
    }

    // Runs each trial; a named kill must land at its step, "none" must finish.
    void run_named(const std::vector<Trial>& trials) {
        for (const Trial& trial : trials) {
            const ChildOutcome outcome = run_trial(trial);
            if (trial.kill == QStringLiteral("none")) {
                EXPECT_TRUE(outcome.completed) << trial;
            } else {
                EXPECT_TRUE(outcome.killed) << trial;
                EXPECT_EQ(outcome.last_step().toStdString(), trial.kill.mid(5).toStdString())
                    << trial;
            }
        }
    }

    // Kills each operation at moments spread over its calibrated run.
    void run_timed(const QStringList& operations) {
        const int per_operation = (timed_trials() + operations.size() - 1) / operations.size();
        std::map<QString, int> last_steps;
        int killed = 0;
        for (const QString& operation : operations) {
            const ChildOutcome calibration = run_trial({operation, QStringLiteral("none")});
            ASSERT_TRUE(calibration.completed) << operation.toStdString();
            for (const auto moment : kill_moments(calibration, per_operation)) {
                const ChildOutcome outcome =
                    run_trial({operation, QStringLiteral("after:%1").arg(moment.count())});
                if (outcome.killed && !outcome.completed) ++killed;
                ++last_steps[outcome.completed ? QStringLiteral("completed") : outcome.last_step()];
            }
        }
        report(operations, per_operation * operations.size(), killed, last_steps);
        EXPECT_GT(killed, 0) << "no run was cut off part-way";
    }

    // Kills each operation at moments spread over the stretch between two of
    // its steps, timed from the first; the kills must land there. Every other
    // kill falls in the stretch's first quarter, where a checkpoint copies
    // its pages (the rest is the file's sync). A kill that comes after the
    // stretch has ended shows it is now shorter than calibrated (the machine
    // got less busy), so later kills aim within that delay.
    void run_between(const QStringList& operations, const QString& first, const QString& last) {
        const int per_operation = (timed_trials() + operations.size() - 1) / operations.size();
        std::map<QString, int> last_steps;
        int between = 0;
        for (const QString& operation : operations) {
            const ChildOutcome calibration = run_trial({operation, QStringLiteral("none")});
            ASSERT_TRUE(calibration.completed) << operation.toStdString();
            const auto at = [&](const QString& step) -> long long {
                for (const auto& reached : calibration.steps)
                    if (reached.name == step) return reached.at.count();
                ADD_FAILURE() << operation.toStdString() << " never reached " << step.toStdString();
                return 0LL;
            };
            double span = static_cast<double>(at(last) - at(first));
            QRandomGenerator& random = *QRandomGenerator::global();
            for (int i = 0; i < per_operation; ++i) {
                const double part = i % 2 == 0 ? 0.25 : 1.0;
                const auto delay = static_cast<long long>(span * part * random.generateDouble());
                const ChildOutcome outcome = run_trial(
                    {operation, QStringLiteral("step:%1+%2").arg(first).arg(std::max(delay, 0LL))});
                const bool landed = outcome.killed && outcome.last_step() == first;
                if (landed) ++between;
                if (!landed && outcome.reached(first))
                    span = std::min(span, static_cast<double>(delay));
                ++last_steps[outcome.completed ? QStringLiteral("completed") : outcome.last_step()];
            }
        }
        const std::string where =
            "landed between " + first.toStdString() + " and " + last.toStdString();
        report(operations, per_operation * operations.size(), between, last_steps, where.c_str());
        EXPECT_GT(between, 0) << "no kill landed between " << first.toStdString() << " and "
                              << last.toStdString();
    }

    static void report(const QStringList& operations, int trials, int landed,
                       const std::map<QString, int>& last_steps,
                       const char* where = "cut off part-way") {
        std::cout << "[ crash    ] " << operations.join(u'/').toStdString() << ": " << trials
                  << " timed kills, " << landed << " " << where << "; last step reached:";
        for (const auto& [step, count] : last_steps)
            std::cout << " " << step.toStdString() << " " << count;
        std::cout << std::endl;
    }
};

TEST_F(CrashSafety, KilledAtEachNamedStep) {
    run_named({
        {QStringLiteral("backup"), QStringLiteral("none")},
        {QStringLiteral("backup"), QStringLiteral("step:backup_copied")},
        {QStringLiteral("backup"), QStringLiteral("step:backup_built")},
        {QStringLiteral("change_password"), QStringLiteral("none")},
        {QStringLiteral("change_password"), QStringLiteral("step:closing_session")},
        {QStringLiteral("change_password"), QStringLiteral("step:rekeyed")},
        {QStringLiteral("change_password_locked"), QStringLiteral("none")},
        {QStringLiteral("change_password_locked"), QStringLiteral("step:rekeyed")},
    });
}

TEST_F(CrashSafety, RestoreKilledAtEachNamedStep) {
    run_named({
        {QStringLiteral("restore"), QStringLiteral("none")},
        {QStringLiteral("restore"), QStringLiteral("step:backup_copied")},
        {QStringLiteral("restore"), QStringLiteral("step:backup_built")},
        {QStringLiteral("restore"), QStringLiteral("step:restore_copied")},
        {QStringLiteral("restore"), QStringLiteral("step:restore_built")},
        {QStringLiteral("restore"), QStringLiteral("step:closing_session")},
        {QStringLiteral("restore"), QStringLiteral("step:replacing")},
    });
}

TEST_F(CrashSafety, RestoreOverADamagedStoreKilledAtEachNamedStep) {
    run_named({
        {QStringLiteral("restore_damaged"), QStringLiteral("none")},
        {QStringLiteral("restore_damaged"), QStringLiteral("step:damaged_copied")},
        {QStringLiteral("restore_damaged"), QStringLiteral("step:restore_copied")},
        {QStringLiteral("restore_damaged"), QStringLiteral("step:restore_built")},
        {QStringLiteral("restore_damaged"), QStringLiteral("step:replacing")},
    });
}

TEST_F(CrashSafety, RenameKilledAtEachNamedStep) {
    run_named({
        {QStringLiteral("rename"), QStringLiteral("none")},
        {QStringLiteral("rename"), QStringLiteral("step:closing_session")},
        {QStringLiteral("rename"), QStringLiteral("step:renaming")},
        {QStringLiteral("rename"), QStringLiteral("step:renamed")},
    });
}

TEST_F(CrashSafety, BackupKilledAtVariedMoments) { run_timed({QStringLiteral("backup")}); }

TEST_F(CrashSafety, PasswordChangeKilledAtVariedMoments) {
    run_timed({QStringLiteral("change_password"), QStringLiteral("change_password_locked")});
}

// The re-keyed pages are committed into the log, and the checkpoint copies
// them into the file; a kill in that stretch must leave a file whose first
// unlock takes the new password and refuses the old one.
TEST_F(CrashSafety, PasswordChangeKilledBetweenReKeyAndCheckpoint) {
    run_between({QStringLiteral("change_password"), QStringLiteral("change_password_locked")},
                QStringLiteral("rekeyed"), QStringLiteral("rekey_checkpointed"));
}

TEST_F(CrashSafety, RestoreKilledAtVariedMoments) { run_timed({QStringLiteral("restore")}); }

TEST_F(CrashSafety, RestoreOverADamagedStoreKilledAtVariedMoments) {
    run_timed({QStringLiteral("restore_damaged")});
}

TEST_F(CrashSafety, RenameKilledAtVariedMoments) { run_timed({QStringLiteral("rename")}); }

}  // namespace
}  // namespace vaspen

// Crash safety of the legacy migration: a child process runs the first
// unlock of a legacy file and is killed with SIGKILL part-way. Afterwards the
// active file is either the untouched legacy file or the complete encrypted
// file (with the whole safety copy beside it), a file under the safety copy's
// name is always whole, and the program's next unlock ends with every record.
// After the next start's recovery no temporary file remains beside it. A
// kill aimed at a named step must land there, and the timed kills must cut
// runs off part-way, or the test fails.
//
// VASPEN_CRASH_TRIALS sets the number of timed kills (default 14).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "startup_recovery.h"
#include "support/crash_checks.h"
#include "support/helper_programs.h"
#include "support/legacy_fixtures.h"
#include "support/store_fixtures.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using test::FIXTURE_PASSWORD;

constexpr int RECORDS = 5000;
constexpr int NOTES = 50;
constexpr int ITERATIONS = 100000;  // a derivation that takes part of the run
constexpr int DEFAULT_TIMED_TRIALS = 14;

int timed_trials() { return test::timed_trials(DEFAULT_TIMED_TRIALS); }

using test::content_digest;

QByteArray legacy_digest(const fs::path& path) {
    LegacyConnection connection = Database::_open_legacy(path);
    QByteArray digest = content_digest(connection);
    connection.close();
    return digest;
}

// The legacy file, its bytes, its records' digest and the digest of its
// migrated records, built once per run.
struct Template {
    Template() {
        test::LegacyFile legacy(FIXTURE_PASSWORD, ITERATIONS);
        for (int i = 0; i < RECORDS; ++i)
            legacy.row(test::LegacyRow{
                .key = legacy.encipher(QStringLiteral("key %1").arg(i)),
                .value =
                    legacy.encipher(QStringLiteral("value %1 %2").arg(i).arg(QString(40, u'v'))),
                .notes = legacy.encipher(QStringLiteral("notes of record %1").arg(i)),
                .created = QStringLiteral("2026-08-24 14:03:07"),
                .updated = QStringLiteral("20260824")});
        for (int i = 1; i <= NOTES; ++i)
            legacy.note(test::OldNote{
                i, QStringLiteral("2026-08-01 09:00:00"), QStringLiteral("Home"), std::nullopt,
                QStringLiteral("note %1").arg(i), std::nullopt, std::nullopt});
        legacy.write(path);
        bytes = test::read_file(path);
        records = legacy_digest(path);

        const fs::path copy = platform::to_path(dir.path()) / "reference" / "vaspen.db";
        fs::create_directories(copy.parent_path());
        fs::copy_file(path, copy);
        Database db(copy);
        SecurityService(db).unlock(FIXTURE_PASSWORD);
        migrated = content_digest(db._session_connection());
        db.lock();
    }
    QTemporaryDir dir;
    fs::path path = platform::to_path(dir.path()) / "template.db";
    QByteArray bytes;
    QByteArray records;
    QByteArray migrated;
};

const Template& legacy_template() {
    static const Template instance;
    return instance;
}

struct Outcome {
    bool killed = false;
    bool completed = false;
    std::vector<std::pair<QString, std::chrono::microseconds>> steps;
    std::chrono::microseconds elapsed{};
    QString failure;
};

Outcome run_child(const fs::path& database, const QString& kill) {
    QProcess child;
    child.start(test::helper_program(QStringLiteral("crash_child_migration")),
                {platform::to_qstring(database), kill});
    Outcome outcome;
    if (!child.waitForStarted(test::HELPER_WAIT_MS)) {
        outcome.failure = QStringLiteral("the child did not start");
        return outcome;
    }
    child.write(FIXTURE_PASSWORD.toUtf8() + '\n');
    child.closeWriteChannel();
    if (!child.waitForFinished(test::HELPER_WAIT_MS)) {
        child.kill();
        child.waitForFinished(test::HELPER_WAIT_MS);
        outcome.failure = QStringLiteral("the child hung");
        return outcome;
    }
    outcome.killed = child.exitStatus() == QProcess::CrashExit;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "step")
            outcome.steps.emplace_back(QString::fromLatin1(words[1]),
                                       std::chrono::microseconds(words[2].toLongLong()));
        else if (words.size() == 2 && words[0] == "done") {
            outcome.completed = true;
            outcome.elapsed = std::chrono::microseconds(words[1].toLongLong());
        } else if (line.startsWith("failed: "))
            outcome.failure = QString::fromUtf8(line);
    }
    return outcome;
}

// The safety copies made so far, beside the active file.
std::vector<fs::path> safety_copies(const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder))
        if (platform::to_qstring(entry.path().filename())
                .startsWith(QStringLiteral("vaspen_pre_sqlcipher_")))
            copies.push_back(entry.path());
    return copies;
}

// Checks what one trial left, then that the program's next unlock completes.
void check_after(const fs::path& folder, const Outcome& outcome) {
    const fs::path active = folder / "vaspen.db";
    const auto& expected = legacy_template();
    // A file under the safety copy's name is whole, whenever the kill came.
    const std::vector<fs::path> copies = safety_copies(folder);
    EXPECT_LE(copies.size(), 1u);
    for (const fs::path& copy : copies) {
        QByteArray digest;
        try {
            digest = legacy_digest(copy);
        } catch (const Error& error) {
            ADD_FAILURE() << "the safety copy does not open: " << error.what();
        }
        EXPECT_EQ(digest, expected.records) << "the safety copy is not whole";
    }
    if (Database::is_legacy_database(active)) {
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(test::read_file(active), expected.bytes) << "the legacy file changed";
    } else {
        // Replaced only after the safety copy was whole.
        EXPECT_EQ(copies.size(), 1u)
            << "the encrypted file is in place without a whole safety copy";
    }
    // The next start: no temporary file may remain beside the active file.
    recover_data_directory(make_app_paths(folder, folder));
    for (const auto& entry : fs::directory_iterator(folder)) {
        const QString name = platform::to_qstring(entry.path().filename());
        EXPECT_TRUE(name.startsWith(QStringLiteral("vaspen.db")) ||
                    name.startsWith(QStringLiteral("vaspen_pre_sqlcipher_")))
            << name.toStdString();
    }
    Database db(active);
    SecurityService security(db);
    ASSERT_NO_THROW(security.unlock(FIXTURE_PASSWORD));
    EXPECT_EQ(content_digest(db._session_connection()), expected.migrated);
    db.lock();
}

std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds span, int count) {
    QRandomGenerator& random = *QRandomGenerator::global();
    std::vector<std::chrono::microseconds> moments;
    for (int i = 0; i < count; ++i) {
        const double at = static_cast<double>(span.count()) * (i + random.generateDouble()) / count;
        moments.emplace_back(static_cast<long long>(at));
    }
    return moments;
}

class CrashSafetyMigration : public ::testing::Test {
protected:
    Outcome run_trial(const QString& kill) {
        const QTemporaryDir dir;
        const fs::path folder = platform::to_path(dir.path());
        fs::copy_file(legacy_template().path, folder / "vaspen.db");
        const Outcome outcome = run_child(folder / "vaspen.db", kill);
        SCOPED_TRACE(kill.toStdString() + (outcome.completed ? ", completed" : ""));
        EXPECT_EQ(outcome.failure.toStdString(), "");
        EXPECT_TRUE(outcome.killed || outcome.completed);
        check_after(folder, outcome);
        return outcome;
    }
};

TEST_F(CrashSafetyMigration, AKillAtAnyPointLosesNothing) {
    const Outcome calibration = run_trial(QStringLiteral("none"));
    ASSERT_TRUE(calibration.completed);
    QStringList reached;
    for (const auto& [step, at] : calibration.steps) reached << step;
    // Without these the named kills below would aim at nothing.
    for (const char* step : {"legacy_copied", "legacy_built", "replacing"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(step))) << "never reached " << step;

    for (const QString& step : reached) {
        const Outcome outcome = run_trial(QStringLiteral("step:") + step);
        EXPECT_TRUE(outcome.killed) << step.toStdString();
        EXPECT_EQ(outcome.steps.empty() ? QString() : outcome.steps.back().first, step);
    }

    std::map<QString, int> last_steps;
    int killed = 0;
    const int trials = timed_trials();
    for (const auto moment : kill_moments(calibration.elapsed, trials)) {
        const Outcome outcome = run_trial(QStringLiteral("after:%1").arg(moment.count()));
        if (outcome.killed && !outcome.completed) ++killed;
        ++last_steps[outcome.completed       ? QStringLiteral("completed")
                     : outcome.steps.empty() ? QStringLiteral("(none)")
                                             : outcome.steps.back().first];
    }
    std::cout << "[ crash    ] migration: " << trials << " timed kills, " << killed
              << " cut off part-way; last step reached:";
    for (const auto& [step, count] : last_steps)
        std::cout << " " << step.toStdString() << " " << count;
    std::cout << std::endl;
    EXPECT_GT(killed, 0) << "no run was cut off part-way";
}

}  // namespace
}  // namespace vaspen

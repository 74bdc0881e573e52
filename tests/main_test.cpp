// Start-up and the single-instance lock. The application object
// exists already (test_main); the boxes go to the fake prompts. A running
// first instance is a real separate process: the lock_holder helper.
#include "main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app_paths.h"
#include "common/errors.h"
#include "main_window.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/helper_programs.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/fake_prompts.h"
#include "ui/main_window_access.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vaspen::test::FakePrompts;
using vaspen::test::temp_path;
using Kind = vaspen::ui::Prompts::MessageKind;
namespace platform = vaspen::platform;

namespace {

// These are the exact titles and texts that start-up shows. The box checks below compare the
// prompt fields against them word for word.
const QString STARTUP_ERROR = QStringLiteral("Vaspen Startup Error");
const QString ALREADY_RUNNING = QStringLiteral("Vaspen Is Already Running");
const QString ALREADY_RUNNING_TEXT =
    QStringLiteral("Vaspen is already open. Only one instance can run at a time.");
const QString LOCK_FAILED_TEXT = QStringLiteral(
    "The application instance lock could not be created. Check that the application data "
    "directory is writable.");

// Returns an empty array when the file cannot be opened, so a missing lock file reads as empty.
// The assertion on the lock contents depends on this.
QByteArray read_all(const fs::path& path) {
    QFile file(platform::to_qstring(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A first instance: the lock_holder program holding the lock of `directory`.
class LockHolder {
public:
    // Starts the helper with the data directory as its only argument. The start is asynchronous,
    // so callers must call wait_locked before relying on the lock being held.
    explicit LockHolder(const fs::path& directory) {
        process_.setProgram(vaspen::test::helper_program(QStringLiteral("lock_holder")));
        process_.setArguments({platform::to_qstring(directory)});
        process_.start();
    }
    // Kills a helper that is still running, so that a failed assertion cannot leave a process
    // holding a lock across later tests.
    ~LockHolder() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(vaspen::test::HELPER_WAIT_MS);
        }
    }
    // Waits for the helper's first line: true when it holds the lock.
    bool wait_locked() {
        // Each wait is bounded by HELPER_WAIT_MS. A timeout at any stage returns false instead of
        // blocking.
        if (!process_.waitForStarted(vaspen::test::HELPER_WAIT_MS)) return false;
        // Loops because a ready-read may deliver only part of the first line.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(vaspen::test::HELPER_WAIT_MS)) return false;
        }
        // trimmed() removes the line ending, so both "\n" and "\r\n" endings match.
        return process_.readLine().trimmed() == "locked";
    }
    // Closes the helper's input so that it releases the lock and ends.
    int release() {
        // Once its input ends, the helper is expected to exit with code 0. The tests check that
        // code as proof of a clean release.
        process_.closeWriteChannel();
        process_.waitForFinished(vaspen::test::HELPER_WAIT_MS);
        return process_.exitCode();
    }
    void kill() {
        process_.kill();
        process_.waitForFinished(vaspen::test::HELPER_WAIT_MS);
    }
    // This is true only in the Running state, so a helper that is still starting counts as not
    // running.
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// Pairs the test program's own directory with the chosen data directory. Every call to
// _run_application in these tests goes through it.
vaspen::AppPaths paths_for(const fs::path& data_directory) {
    return vaspen::make_app_paths(platform::executable_directory(), data_directory);
}

TEST(InstanceLock, FreeDirectoryIsCreatedAndLocked) {
    QTemporaryDir dir;
    // Neither "new" nor "data" exists yet, so acquiring the lock must create both directory
    // levels.
    const fs::path data = temp_path(dir) / "new" / "data";
    FakePrompts prompts;
    std::unique_ptr<QLockFile> lock = vaspen::_acquire_instance_lock(data, prompts);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isLocked());
    EXPECT_TRUE(fs::exists(data / ".vaspen-instance.lock"));
    EXPECT_TRUE(prompts.messages().empty());
    // Unlocking removes the lock file, and the next check relies on that.
    lock->unlock();
    EXPECT_FALSE(fs::exists(data / ".vaspen-instance.lock"));
}

TEST(InstanceLock, SecondInstanceGetsTheInformationBoxAndExitCode1) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    LockHolder first(data);
    ASSERT_TRUE(first.wait_locked());
    const fs::path lock_file = data / ".vaspen-instance.lock";
    // The contents are read before the second start, so that the later comparison can show the
    // second instance neither rewrote nor removed the file.
    const QByteArray lock_contents = read_all(lock_file);
    ASSERT_FALSE(lock_contents.isEmpty());

    FakePrompts prompts;
    // Queues Ok as the answer to the one box the run is expected to show.
    prompts.answer(QMessageBox::Ok);
    EXPECT_EQ(vaspen::_run_application(*qApp, paths_for(data), prompts), 1);
    ASSERT_EQ(prompts.messages().size(), 1u);
    const FakePrompts::Message& box = prompts.message_at(0);
    EXPECT_EQ(box.kind, Kind::Information);
    // The parent is null because no window exists yet when the lock is refused.
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.title, ALREADY_RUNNING);
    EXPECT_EQ(box.text, ALREADY_RUNNING_TEXT);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // The first instance and its lock file are untouched.
    EXPECT_TRUE(first.running());
    EXPECT_EQ(read_all(lock_file), lock_contents);
    // The helper releases the lock and exits with 0. Only after that does the lock file disappear,
    // so its removal is the first instance's doing.
    EXPECT_EQ(first.release(), 0);
    EXPECT_FALSE(fs::exists(lock_file));
}

TEST(InstanceLock, OtherDataDirectoriesRunSideBySide) {
    QTemporaryDir dir;
    const fs::path first_data = temp_path(dir) / "a";
    const fs::path second_data = temp_path(dir) / "b";
    // Only the first directory is created. The second is left for _acquire_instance_lock to
    // create, which shows that locks are kept per directory.
    fs::create_directories(first_data);
    LockHolder first(first_data);
    ASSERT_TRUE(first.wait_locked());
    FakePrompts prompts;
    std::unique_ptr<QLockFile> lock = vaspen::_acquire_instance_lock(second_data, prompts);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(fs::exists(first_data / ".vaspen-instance.lock"));
    EXPECT_TRUE(fs::exists(second_data / ".vaspen-instance.lock"));
    EXPECT_EQ(first.release(), 0);
}

#ifndef _WIN32
TEST(InstanceLock, LockLeftByAKilledInstanceDoesNotBlock) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir);
    {
        LockHolder first(data);
        ASSERT_TRUE(first.wait_locked());
        // The block's end then destroys the LockHolder with its process already finished.
        first.kill();  // SIGKILL: no chance to remove the lock file
    }
    // The file outlives its killed owner. Acquiring the lock must still succeed, because the
    // process that wrote the file no longer exists.
    ASSERT_TRUE(fs::exists(data / ".vaspen-instance.lock"));

    FakePrompts prompts;
    std::unique_ptr<QLockFile> lock = vaspen::_acquire_instance_lock(data, prompts);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(prompts.messages().empty());
}
#endif

TEST(InstanceLock, DataDirectoryNamingAFileGivesTheCriticalBoxWithTheErrorText) {
    QTemporaryDir dir;
    const fs::path file = temp_path(dir) / "plain-file";
    // Creates an empty regular file where the data directory should be.
    QFile(platform::to_qstring(file)).open(QIODevice::WriteOnly);

    // Both the file itself and a path beneath it must fail directory creation.
    for (const fs::path& data : {file, file / "below"}) {
        SCOPED_TRACE(data.string());
        QString expected_error;
        // The expected text comes from the same error translation run on the same path, so the
        // test does not depend on the operating system's wording.
        try {
            vaspen::translate_filesystem_errors([&] { fs::create_directories(data); });
        } catch (const vaspen::FileSystemError& error) {
            expected_error = error.message();
        }
        // This ensures that creation really failed; otherwise the expected text would be empty and
        // the comparison would mean nothing.
        ASSERT_FALSE(expected_error.isEmpty());

        FakePrompts prompts;
        prompts.answer(QMessageBox::Ok);
        EXPECT_EQ(vaspen::_run_application(*qApp, paths_for(data), prompts), 1);
        ASSERT_EQ(prompts.messages().size(), 1u);
        const FakePrompts::Message& box = prompts.message_at(0);
        EXPECT_EQ(box.kind, Kind::Critical);
        EXPECT_EQ(box.parent, nullptr);
        EXPECT_EQ(box.title, STARTUP_ERROR);
        // The box text is a fixed lead line, a blank line, and then the translated error message.
        EXPECT_EQ(box.text,
                  QStringLiteral("The application data directory could not be created.\n\n") +
                      expected_error);
        // The blocking file is neither replaced nor removed, and no lock file appears beside it.
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_FALSE(fs::exists(temp_path(dir) / ".vaspen-instance.lock"));
    }
}

#ifndef _WIN32
TEST(InstanceLock, NotWritableDirectoryGivesTheCriticalLockBox) {
    // The superuser can ignore directory permissions, so the refusal this test expects would not
    // happen.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    QTemporaryDir dir;
    const fs::path data = temp_path(dir) / "read-only";
    fs::create_directories(data);
    // Read and execute without write means the directory can be opened but no file can be created
    // in it, so creating the lock file fails.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);

    FakePrompts prompts;
    prompts.answer(QMessageBox::Ok);
    EXPECT_EQ(vaspen::_run_application(*qApp, paths_for(data), prompts), 1);
    // Write permission is restored right after the run, before any assertion can end the test, so
    // that the temporary directory can still be deleted.
    fs::permissions(data, fs::perms::owner_all);
    ASSERT_EQ(prompts.messages().size(), 1u);
    const FakePrompts::Message& box = prompts.message_at(0);
    EXPECT_EQ(box.kind, Kind::Critical);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.title, STARTUP_ERROR);
    EXPECT_EQ(box.text, LOCK_FAILED_TEXT);
    EXPECT_FALSE(fs::exists(data / ".vaspen-instance.lock"));
}
#endif

// The running program's window, once the event loop shows it.
vaspen::MainWindow* shown_main_window() {
    // Only a visible MainWindow counts, so a window that is already hidden or closed yields null.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<vaspen::MainWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

TEST(Startup, NormalCloseLocksTheStoreBeforeTheLockFileGoes) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir) / "data";
    const vaspen::AppPaths paths = paths_for(data);
    fs::create_directories(data);
    // The encrypted store must exist so that the window can unlock it with FIXTURE_PASSWORD.
    vaspen::test::make_encrypted_store(paths.DATABASE_PATH);
    const fs::path lock_file = data / ".vaspen-instance.lock";

    // The store's session closes (the lock) while the lock file is still there.
    int sessions_closed = 0;
    bool lock_file_at_close = false;
    // The hook counts closing_session steps and records whether the lock file still existed at
    // that moment, which shows the order of shutdown.
    vaspen::Database::set_step_hook_for_testing([&](vaspen::Database::Step step) {
        if (step != vaspen::Database::Step::closing_session) return;
        ++sessions_closed;
        lock_file_at_close = fs::exists(lock_file);
    });
    // The guard clears the shared hook even if an assertion ends the test early, so later tests
    // run without it.
    const auto clear_hook =
        qScopeGuard([] { vaspen::Database::set_step_hook_for_testing(nullptr); });

    bool window_seen = false;
    // A zero-delay single shot runs once the event loop inside _run_application starts. Without a
    // window it closes all windows, so the run returns instead of waiting forever.
    QTimer::singleShot(0, [&] {
        vaspen::MainWindow* window = shown_main_window();
        if (window == nullptr) return QApplication::closeAllWindows();
        // The window is expected to be shown maximised; window_seen stays false if it is not.
        window_seen = window->isMaximized();
        EXPECT_TRUE(fs::exists(lock_file));
        // Unlocked as a user would leave it, then closed as from the title bar.
        vaspen::MainWindowTestAccess::security(*window).unlock(vaspen::test::FIXTURE_PASSWORD);
        // close() must be accepted for the run to end normally.
        EXPECT_TRUE(window->close());
    });
    FakePrompts prompts;
    // exit_code_of wraps the run, and a normal close must give exit code 0.
    EXPECT_EQ(vaspen::exit_code_of([&] { return vaspen::_run_application(*qApp, paths, prompts); }),
              0);
    EXPECT_TRUE(window_seen);
    // The store's session is closed exactly once, and it happens while the lock file is still
    // present.
    EXPECT_EQ(sessions_closed, 1);
    EXPECT_TRUE(lock_file_at_close);
    EXPECT_FALSE(fs::exists(lock_file));
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(shown_main_window(), nullptr);
}

TEST(Startup, FailureOfTheStoreOrTheWindowEndsWithExitCode1AndNoBox) {
    QTemporaryDir dir;
    const fs::path data = temp_path(dir) / "data";
    const vaspen::AppPaths paths = paths_for(data);
    const fs::path lock_file = data / ".vaspen-instance.lock";

    // Step 3: the store's initialisation fails (at its test step).
    // Step 5: the window's first health display reads the clock, which fails.
    const vaspen::Clock failing_clock = []() -> QDateTime {
        // A clock that throws on every call. This makes the window's first reading of the time
        // fail.
        throw vaspen::RuntimeError(QStringLiteral("The clock failed."));
    };
    // There are two passes. In the first, the step hook throws during store initialisation while
    // the system clock is used. In the second, the store starts cleanly and the failing clock
    // breaks the window.
    for (const bool store_fails : {true, false}) {
        SCOPED_TRACE(store_fails ? "step 3" : "step 5");
        vaspen::Database::set_step_hook_for_testing([&](vaspen::Database::Step step) {
            if (store_fails && step == vaspen::Database::Step::initializing)
                throw vaspen::FileSystemError(QStringLiteral("The folder could not be created."));
        });
        const auto clear_hook =
            qScopeGuard([] { vaspen::Database::set_step_hook_for_testing(nullptr); });
        // The failing clock is used only when the store succeeds, so each pass has exactly one
        // point of failure.
        const vaspen::Clock clock = store_fails ? vaspen::Clock(vaspen::system_now) : failing_clock;

        FakePrompts prompts;
        EXPECT_EQ(vaspen::exit_code_of(
                      [&] { return vaspen::_run_application(*qApp, paths, prompts, clock); }),
                  1);
        // Neither failure shows a box. Both give exit code 1, remove the lock file and leave no
        // window visible.
        EXPECT_TRUE(prompts.messages().empty());
        EXPECT_FALSE(fs::exists(lock_file));
        EXPECT_EQ(shown_main_window(), nullptr);
        // Nothing is left over that would block the next start.
        std::unique_ptr<QLockFile> lock = vaspen::_acquire_instance_lock(data, prompts);
        EXPECT_NE(lock, nullptr);
    }
}

TEST(Startup, ApplicationNameVersionAndMissingIconIsNoError) {
    QTemporaryDir dir;
    // Both directories are the empty temporary directory, so no icon file lies beside the stated
    // executable directory.
    const vaspen::AppPaths paths = vaspen::make_app_paths(temp_path(dir), temp_path(dir));
    vaspen::_configure_application(*qApp, paths);
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Vaspen"));
    // The version string is compared exactly as given.
    EXPECT_EQ(QApplication::applicationVersion(), QStringLiteral("260824.0003"));
    // Qt keeps an icon without images: nothing to show, and no error.
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().isEmpty());
}

TEST(Startup, WindowIconFromTheIconBesideTheExecutable) {
    QTemporaryDir dir;
    const fs::path source = temp_path(dir);
    // Copies the icon from the source tree into a temporary folder that then serves as the
    // executable directory.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VASPEN_SOURCE_DIR "/resources/Vaspen.ico"),
                            platform::to_qstring(source / "Vaspen.ico")));
    vaspen::_configure_application(*qApp, vaspen::make_app_paths(source, source));
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    // The loaded icon must offer each of these seven square sizes.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    // Resets the shared window icon, so that later tests start with an icon that has no sizes.
    QApplication::setWindowIcon(QIcon());
}

}  // namespace

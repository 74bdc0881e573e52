/*
 * Starts the application and keeps it to one running instance. run creates and configures the Qt
 * application object, then hands it to _run_application, which takes the instance lock in the data
 * directory, repairs what an abrupt end left there, and builds the store, the security service and
 * the record services in order, each from objects built before it. It also ties a lock of the
 * security service to the application's quit signal, then shows the main window and runs the event
 * loop. exit_code_of turns any exception that escapes start-up into exit code 1 and one line on
 * standard error.
 */
#include "main.h"

#include <QApplication>
#include <QIcon>
#include <QScopeGuard>

#include <cstdio>
#include <exception>

#include "common/errors.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "startup_recovery.h"
#include "ui/prompts.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"
#include "version.h"

namespace vaspen {
namespace {

// The title shared by both critical boxes of _acquire_instance_lock, so they read alike.
QString startup_error_title() {
    return QString::fromLatin1(APP_NAME) + QStringLiteral(" Startup Error");
}

}  // namespace

int run(int argc, char** argv, const AppPaths& paths, ui::Prompts& prompts) {
    // Called before the application object exists, as the start-up order in main.h requires.
    _configure_platform_menu_behavior();
    QApplication app(argc, argv);
    _configure_application(app, paths);
    return _run_application(app, paths, prompts);
}

int exit_code_of(const std::function<int()>& start) noexcept {
    try {
        // The function's own result is returned as it is, even when it is 1; only the catch paths
        // fall through to the final return.
        return start();
    } catch (const std::exception& error) {
        // what() is printed with %s; nothing is shown in a box, since no window may exist at this
        // point.
        std::fprintf(stderr, "Vaspen: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Vaspen: unknown error\n");
    }
    return 1;
}

void _configure_platform_menu_behavior() {}

void _configure_application(QApplication& app, const AppPaths& paths) {
    app.setApplicationName(QString::fromLatin1(APP_NAME));
    app.setApplicationVersion(application_version());
    app.setWindowIcon(QIcon(platform::to_qstring(paths.APP_ICON_PATH)));
}

int _run_application(QApplication& app, const AppPaths& paths, ui::Prompts& prompts,
                     const Clock& clock) {
    const std::unique_ptr<QLockFile> instance_lock =
        _acquire_instance_lock(paths.DATA_DIRECTORY, prompts);
    // The box has already been shown by _acquire_instance_lock; returning here skips recovery and
    // never opens the store.
    if (!instance_lock) return 1;
    // Step 6: every exit from here on, normal or by an error, releases the lock.
    // What steps 3 to 5 build is declared below it, so it is gone first.
    const auto release_lock = qScopeGuard([&] { instance_lock->unlock(); });

    // Before the store opens: what a run that ended abruptly left behind (a
    // rename cut off, temporary files) is put right; the active database
    // path is read anew.
    const AppPaths active_paths = recover_data_directory(paths);

    // Each constructor below takes objects declared above it, and destruction runs in the reverse
    // order, so the window goes first and the store last.
    Database database(active_paths.DATABASE_PATH, clock);
    database.initialize();
    SecurityService security(database);
    VaspenRepository repository(database);
    VaspenService vaspen_service(repository, security);
    NotesEventsRepository notes_events_repository(database);
    NotesEventsService notes_events_service(notes_events_repository, security);

    // The lambda holds security by reference; disconnect_lock is declared after security, so it is
    // destroyed first and the connection cannot outlive security.
    const QMetaObject::Connection lock_on_quit =
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&security]() noexcept {
            try {
                security.lock();
            } catch (...) {  // the password is wiped all the same; no window is left to tell
            }
        });
    const auto disconnect_lock = qScopeGuard([&] { QObject::disconnect(lock_on_quit); });

    // Built last so that it is destroyed before every service it was given.
    MainWindow window(database, security, vaspen_service, notes_events_service, active_paths,
                      prompts, clock);
    window.showMaximized();
    return app.exec();
}

std::unique_ptr<QLockFile> _acquire_instance_lock(const std::filesystem::path& data_directory,
                                                  ui::Prompts& prompts) {
    try {
        // create_directories succeeds without change when the directory already exists; only a
        // FileSystemError is caught here, so other errors pass to the caller.
        translate_filesystem_errors([&] { std::filesystem::create_directories(data_directory); });
    } catch (const FileSystemError& error) {
        prompts.critical(nullptr, startup_error_title(),
                         QStringLiteral("The application data directory could not be created.") +
                             QStringLiteral("\n\n") + error.message());
        return nullptr;
    }

    auto lock =
        std::make_unique<QLockFile>(platform::to_qstring(instance_lock_path(data_directory)));
    lock->setStaleLockTime(INSTANCE_LOCK_STALE_TIME_MS);
    // On success the caller takes ownership of the held lock; the unique_ptr keeps it alive until
    // run's scope ends.
    if (lock->tryLock(INSTANCE_LOCK_TIMEOUT_MS)) return lock;

    // In Qt, LockFailedError means another process holds the lock; any other error, such as a
    // permission failure, gets the writable-directory box instead.
    if (lock->error() == QLockFile::LockFailedError) {
        prompts.information(
            nullptr, QString::fromLatin1(APP_NAME) + QStringLiteral(" Is Already Running"),
            QString::fromLatin1(APP_NAME) +
                QStringLiteral(" is already open. Only one instance can run at a time."));
    } else {
        prompts.critical(nullptr, startup_error_title(),
                         QStringLiteral("The application instance lock could not be created. "
                                        "Check that the application data directory is writable."));
    }
    return nullptr;
}

}  // namespace vaspen

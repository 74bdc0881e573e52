#pragma once

// The start-up function and the single-instance lock.

#include <QLockFile>
#include <filesystem>
#include <functional>
#include <memory>

#include "app_paths.h"
#include "common/clock.h"

class QApplication;

namespace vaspen {

namespace ui {
class Prompts;
}

// The start-up function: calls
// _configure_platform_menu_behavior, creates the application object from the
// command line (step 1, _configure_application), then runs steps 2 to 6
// (_run_application). Returns the exit code: the event loop's result, or 1
// when start-up stops at the lock step. Errors of steps 3 to 5 pass to the
// caller after the lock is released.
int run(int argc, char** argv, const AppPaths& paths, ui::Prompts& prompts);

// The process's exit code for `start`: its result, or 1 when an error escapes
// it (its text goes to the standard error stream only; no box is shown).
int exit_code_of(const std::function<int()>& start) noexcept;

// A hook called before anything else; it has no behaviour on this platform.
void _configure_platform_menu_behavior();

// Step 1's settings of the application object: name APP_NAME, version
// application_version(), window icon loaded from APP_ICON_PATH (a missing or
// unreadable icon gives an empty icon and no error).
void _configure_application(QApplication& app, const AppPaths& paths);

// Steps 2 to 6 on an existing application object: takes the instance lock
// (returning 1 after its box when it cannot), then in a scope whose every exit
// releases the lock (step 6): puts right what a run that ended abruptly left
// in the data directory (recover_data_directory), builds the store on the
// DATABASE_PATH read anew, the security
// service and the record services (step 3), locks the store when the
// application is about to quit (step 4), builds the main window, shows it
// maximised and runs the event loop (step 5). Returns the loop's result.
// `clock` is the local "now" of the store and the window.
int _run_application(QApplication& app, const AppPaths& paths, ui::Prompts& prompts,
                     const Clock& clock = system_now);

// Creates `data_directory` with its missing parents and takes the
// single-instance lock ".vaspen-instance.lock" there (stale-lock time 0, one
// attempt waiting at most 100 ms). Returns the held lock, or nothing after
// showing, without parent, one of: the critical box "Vaspen Startup Error" /
// "The application data directory could not be created." + empty line + the
// error's text; the information box "Vaspen Is Already Running" / "Vaspen is
// already open. Only one instance can run at a time."; the critical box
// "Vaspen Startup Error" / "The application instance lock could not be
// created. Check that the application data directory is writable.".
// Raises nothing for these failures; other errors pass through.
std::unique_ptr<QLockFile> _acquire_instance_lock(const std::filesystem::path& data_directory,
                                                  ui::Prompts& prompts);

}  // namespace vaspen

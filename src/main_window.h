#pragma once

// The program's only window: the File, Security and Help menus, the Welcome,
// Keys and Values and Notes and Events tabs, the status footer with the health
// display, and the file-level flows (password, lock, backup, restore, reset,
// naming, help). The security state is read afresh from the SecurityService
// at every use; the window keeps no copy of it.

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "app_paths.h"
#include "common/clock.h"
#include "common/safety_backup.h"

class QAction;
class QCloseEvent;
class QDialog;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace vaspen {

class Database;
class NotesEventsService;
class RestoreFailedError;
class SecurityService;
class VaspenService;

namespace text {
struct NamedText;
}  // namespace text

namespace ui {
class DataTab;
class HealthIndicator;
class NotesEventsTab;
class Prompts;
class WelcomeTab;
}  // namespace ui

// Period of the repeating health check.
inline constexpr int DATABASE_HEALTH_INTERVAL_MS = 60000;
// Delay of the switch to the Keys and Values tab after a set-password or unlock.
inline constexpr int LOGIN_TRANSITION_DELAY_MS = 1200;

// Runs one of the window's dialogs modally and returns its result
// (QDialog::Accepted or QDialog::Rejected). Tests replace it.
using DialogRunner = std::function<int(QDialog&)>;

// The production runner: the dialog's own exec().
int exec_dialog(QDialog& dialog);

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the whole window (without showing it) and schedules the about
    // check. `paths` gives the help texts' folder and the data directory that
    // a renamed database is recorded in; every box and file dialog goes
    // through `prompts`; `clock` is the local "now". Errors of the build pass
    // to the caller.
    MainWindow(Database& database, SecurityService& security, VaspenService& vaspen_service,
               NotesEventsService& notes_events_service, const AppPaths& paths,
               ui::Prompts& prompts, Clock clock = system_now,
               DialogRunner run_dialog = exec_dialog);
    ~MainWindow() override;

    QMenu* file_menu = nullptr;
    QAction* backup_database_action = nullptr;
    QAction* restore_database_action = nullptr;
    QAction* reset_database_action = nullptr;
    QAction* name_database_action = nullptr;
    QAction* password_action = nullptr;
    QAction* change_password_action = nullptr;
    QAction* lock_action = nullptr;
    QMenu* help_menu = nullptr;
    QAction* how_to_use_action = nullptr;
    QAction* changes_action = nullptr;
    QAction* about_action = nullptr;

    ui::HealthIndicator* database_health_dot = nullptr;
    QLabel* database_status_label = nullptr;
    QLabel* last_backup_label = nullptr;
    QLabel* operation_status_label = nullptr;
    // The footer's rights and version notice (not the function version_label()).
    QLabel* version_label = nullptr;

    QTimer* status_message_timer = nullptr;
    QTimer* login_transition_timer = nullptr;
    QTimer* database_health_timer = nullptr;

    QTabWidget* tabs = nullptr;
    ui::WelcomeTab* welcome_tab = nullptr;
    ui::DataTab* data_tab = nullptr;
    ui::NotesEventsTab* notes_events_tab = nullptr;
    // The indexes addTab returned; never recomputed.
    int welcome_tab_index = -1;
    int data_tab_index = -1;
    int notes_events_tab_index = -1;

protected:
    // Never refuses: offers an overdue backup, then lets the window close.
    // The store is locked by the application's quit notification.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class MainWindowTestAccess;

    // ---- Frame and gating --------------------------------------------------
    void _create_menus();
    // Adds an action with `text` to `menu`; its trigger runs `slot` under the
    // last-resort guard titled after the action.
    QAction* _add_action(QMenu* menu, const QString& text, const std::function<void()>& slot);
    void _refresh_security_actions(bool require_data_filter = false);
    // The flows' refresh of the welcome tab: a failure shows its own box.
    void _refresh_welcome_tab();
    // Runs `action`; whatever escapes is shown as a failed operation titled `title`.
    void _guarded(const QString& title, const std::function<void()>& action);

    // ---- Footer --------------------------------------------------------------
    void _create_status_footer();
    // The names in `message` keep their directional marks to themselves.
    void _show_status_message(const text::NamedText& message, int timeout_ms = 5000);
    void _clear_status_message();
    void _handle_data_status_message(const text::NamedText& message);
    void _refresh_database_status();

    // ---- Password, lock and close ------------------------------------------
    void _handle_password_action();
    // The first password or the unlock, and their outcome's box.
    void _set_or_unlock(bool setup_mode, const QString& password);
    void _handle_change_password();
    void _change_password(const QString& current_password, const QString& new_password);
    // A box for each file that the last flow found beside the database and
    // kept under a name of its own (Database::take_kept_beside).
    void _report_kept_beside();
    void _lock_security();
    void _handle_welcome_security_action();
    void _open_data_tab_after_unlock();
    // Locks the store; when closing its session fails, the window is brought
    // to the locked state before the error passes on.
    void _lock_store();
    // After a failed flow: when the store's state is not the one the window
    // shows, shows the real one (record tabs emptied unless unlocked, gating,
    // welcome tab), so that no decrypted row stays on screen while locked.
    void _show_actual_security_state();
    // The store's file opened with the password and failed a check: shows the
    // real state and the footer's health, then the box that names the damage
    // (`consequence`: what could not be done; `check`: the check's words) and
    // the way back to a backup.
    void _report_damaged_database(const QString& consequence, const QString& check);
    // The same for a file of a newer schema, which this version cannot use.
    void _report_newer_database(const QString& consequence, const QString& check);

    // ---- Backup and the reminder --------------------------------------------
    void _handle_backup_database();
    // False when the store would write a name other than the one chosen
    // (the ".db" suffix added or put in place of another) that already
    // exists and the user declines to replace it.
    bool _confirm_backup_target(const std::filesystem::path& chosen);
    void _offer_backup_if_overdue();

    // ---- Restore and reset -----------------------------------------------------
    void _handle_restore_database();
    // Asked of a locked store that was not found damaged: "Unlock Required",
    // with the way on that keeps its file unverified. True to go on so.
    bool _restore_without_unlocking();
    void _restore_database(const QString& selected_path, const QString& source_password,
                           UnverifiedCopy unverified_copy = UnverifiedCopy::refused);
    // The box of a restore that succeeded; when closing the restored database
    // failed afterwards (`close_failure`), a warning that says so.
    // `damaged`: the previous database was found damaged before the restore
    // (here and below).
    void _report_restore_complete(const std::optional<SafetyBackup>& safety_backup, bool damaged,
                                  const std::optional<QString>& close_failure);
    // The backup took the active file's place and the store ended locked:
    // shows that state, then says so with `reason` and the safety backup.
    void _report_restore_incomplete(const QString& reason,
                                    const std::optional<SafetyBackup>& safety_backup, bool damaged);
    // The restore failed after the safety backup was made: shows the store's
    // state, then the failure, whether the store is locked and the safety
    // backup. A failure of a kind the flow does not name is shown in the
    // last resort's words, still naming the safety backup.
    void _report_restore_failed(const RestoreFailedError& error, bool damaged);
    void _handle_reset_database();
    void _reset_database();

    // ---- Naming, help texts and the about check --------------------------------
    void _handle_name_database();
    void _show_text_file(const QString& title, const std::filesystem::path& file_path);
    void _show_about_if_password_not_configured();
    void _schedule_about_check();

    Database& database;
    SecurityService& security;
    const std::filesystem::path _source_directory;
    const RememberPath _remember_path;
    ui::Prompts& _prompts;
    const Clock _clock;
    const DialogRunner _run_dialog;
};

}  // namespace vaspen

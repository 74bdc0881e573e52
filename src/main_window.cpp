#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "app_info.h"
#include "common/errors.h"
#include "common/path_text.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "ui/data_tab.h"
#include "ui/database_name_dialog.h"
#include "ui/health_indicator.h"
#include "ui/notes_events_tab.h"
#include "ui/prompts.h"
#include "ui/record_tab_support.h"
#include "ui/text_file_dialog.h"
#include "ui/welcome_tab.h"
#include "vaspen_service.h"
#include "version.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;

const QString ABOUT_TITLE = QStringLiteral("Vaspen - About and Terms");
constexpr char ABOUT_FILE[] = "about.txt";
constexpr int FILE_OPERATION_MESSAGE_MS = 8000;

// An action's text as a box title: without its mnemonic mark and ellipsis.
QString action_title(const QAction& action) {
    QString title = action.text();
    title.remove(QLatin1Char('&'));
    if (title.endsWith(QStringLiteral("..."))) title.chop(3);
    return title;
}

// The absolute path with links resolved; a path that cannot be resolved is
// shown as given rather than failing the display.
fs::path resolved_or_given(const fs::path& path) noexcept {
    try {
        return platform::resolve_path(path);
    } catch (...) {
        return path;
    }
}

}  // namespace

int exec_dialog(QDialog& dialog) { return dialog.exec(); }

MainWindow::MainWindow(Database& database_, SecurityService& security_,
                       VaspenService& vaspen_service, NotesEventsService& notes_events_service,
                       const AppPaths& paths, ui::Prompts& prompts, Clock clock,
                       DialogRunner run_dialog)
    : QMainWindow(nullptr),
      database(database_),
      security(security_),
      _source_directory(paths.SOURCE_DIRECTORY),
      _remember_path(remember_active_database_callback(paths)),
      _prompts(prompts),
      _clock(std::move(clock)),
      _run_dialog(std::move(run_dialog)) {
    setWindowTitle(QString::fromLatin1(APP_NAME) + QStringLiteral(" - ") + vaspen::version_label());
    resize(1280, 900);
    _create_menus();
    _create_status_footer();

    status_message_timer = new QTimer(this);
    status_message_timer->setSingleShot(true);
    connect(status_message_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Status Message"), [this] { _clear_status_message(); });
    });

    login_transition_timer = new QTimer(this);
    login_transition_timer->setSingleShot(true);
    login_transition_timer->setInterval(LOGIN_TRANSITION_DELAY_MS);
    connect(login_transition_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Keys and Values"), [this] { _open_data_tab_after_unlock(); });
    });

    database_health_timer = new QTimer(this);
    database_health_timer->setInterval(DATABASE_HEALTH_INTERVAL_MS);
    connect(database_health_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Database Health"), [this] { _refresh_database_status(); });
    });

    // Until setCentralWidget takes it, the tab widget is held here.
    auto owned_tabs = std::make_unique<QTabWidget>();
    tabs = owned_tabs.get();
    welcome_tab = new ui::WelcomeTab(database, security);
    connect(welcome_tab->security_button(), &QPushButton::clicked, this, [this] {
        _guarded(QStringLiteral("Security"), [this] { _handle_welcome_security_action(); });
    });
    data_tab = new ui::DataTab(vaspen_service, _prompts);
    connect(data_tab, &ui::DataTab::status_message, this, [this](const QString& message) {
        _guarded(QStringLiteral("Status Message"),
                 [this, &message] { _handle_data_status_message(message); });
    });
    welcome_tab_index = tabs->addTab(welcome_tab, QStringLiteral("Welcome"));
    data_tab_index = tabs->addTab(data_tab, QStringLiteral("Keys and Values"));
    notes_events_tab = new ui::NotesEventsTab(notes_events_service, _prompts, _clock);
    connect(notes_events_tab, &ui::NotesEventsTab::status_message, this,
            [this](const QString& message) {
                _guarded(QStringLiteral("Status Message"),
                         [this, &message] { _handle_data_status_message(message); });
            });
    notes_events_tab_index = tabs->addTab(notes_events_tab, QStringLiteral("Notes and Events"));
    setCentralWidget(owned_tabs.release());

    _refresh_security_actions();
    database_health_timer->start();
    _schedule_about_check();
}

MainWindow::~MainWindow() = default;

// ---- Frame and gating ----------------------------------------------------------

void MainWindow::_create_menus() {
    QMenuBar* bar = menuBar();
    file_menu = bar->addMenu(QStringLiteral("&File"));
    backup_database_action = _add_action(file_menu, QStringLiteral("&Backup Database..."),
                                         [this] { _handle_backup_database(); });
    restore_database_action = _add_action(file_menu, QStringLiteral("&Restore Database..."),
                                          [this] { _handle_restore_database(); });
    reset_database_action = _add_action(file_menu, QStringLiteral("&Reset Database..."),
                                        [this] { _handle_reset_database(); });
    name_database_action = _add_action(file_menu, QStringLiteral("&Name Database..."),
                                       [this] { _handle_name_database(); });
    file_menu->addSeparator();
    QAction* exit_action = file_menu->addAction(QStringLiteral("E&xit"));
    connect(exit_action, &QAction::triggered, this, [this] { close(); });

    QMenu* security_menu = bar->addMenu(QStringLiteral("&Security"));
    password_action = _add_action(security_menu, QString(), [this] { _handle_password_action(); });
    change_password_action = _add_action(security_menu, QStringLiteral("&Change Password..."),
                                         [this] { _handle_change_password(); });
    lock_action = _add_action(security_menu, QStringLiteral("&Lock"), [this] { _lock_security(); });

    help_menu = bar->addMenu(QStringLiteral("&Help"));
    how_to_use_action = _add_action(help_menu, QStringLiteral("&How to Use..."), [this] {
        _show_text_file(QStringLiteral("Vaspen - How to Use"),
                        _source_directory / "instructions.txt");
    });
    changes_action = _add_action(help_menu, QStringLiteral("&Features..."), [this] {
        _show_text_file(QStringLiteral("Vaspen - Features"), _source_directory / "changes.txt");
    });
    help_menu->addSeparator();
    about_action = _add_action(help_menu, QStringLiteral("&About..."), [this] {
        _show_text_file(ABOUT_TITLE, _source_directory / ABOUT_FILE);
    });
}

QAction* MainWindow::_add_action(QMenu* menu, const QString& text,
                                 const std::function<void()>& slot) {
    QAction* action = menu->addAction(text);
    // The title is read at each trigger: the password action's text follows the state.
    connect(action, &QAction::triggered, this,
            [this, action, slot] { _guarded(action_title(*action), slot); });
    return action;
}

void MainWindow::_refresh_security_actions(bool require_data_filter) {
    if (!security.is_configured()) {
        password_action->setText(QStringLiteral("Set &Password..."));
        password_action->setEnabled(true);
        change_password_action->setEnabled(false);
        lock_action->setEnabled(false);
    } else if (security.is_unlocked()) {
        password_action->setText(QStringLiteral("&Unlock Password..."));
        password_action->setEnabled(false);
        change_password_action->setEnabled(true);
        lock_action->setEnabled(true);
    } else {
        password_action->setText(QStringLiteral("&Unlock Password..."));
        password_action->setEnabled(true);
        change_password_action->setEnabled(true);
        lock_action->setEnabled(false);
    }

    const bool data_available = security.is_unlocked();
    backup_database_action->setEnabled(data_available);
    name_database_action->setEnabled(data_available || !security.is_configured());
    tabs->setTabEnabled(data_tab_index, data_available);
    tabs->setTabEnabled(notes_events_tab_index, data_available);
    if (data_available) {
        data_tab->refresh_data(std::nullopt, require_data_filter);
        notes_events_tab->refresh_data(std::nullopt, require_data_filter);
    } else if (tabs->currentIndex() == data_tab_index ||
               tabs->currentIndex() == notes_events_tab_index) {
        tabs->setCurrentIndex(welcome_tab_index);
    }
    _refresh_database_status();
}

void MainWindow::_refresh_welcome_tab() {
    ui::refresh_welcome_tab_safely(*welcome_tab, _prompts, this);
}

void MainWindow::_guarded(const QString& title, const std::function<void()>& action) {
    ui::run_guarded(_prompts, this, title, action);
}

// ---- Footer ----------------------------------------------------------------------

void MainWindow::_create_status_footer() {
    // Owned by the status bar once added below.
    auto container = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(container.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    database_health_dot = new ui::HealthIndicator();
    layout->addWidget(database_health_dot, 0, Qt::AlignVCenter);
    database_status_label = new QLabel();
    layout->addWidget(database_status_label);
    last_backup_label = new QLabel();
    layout->addWidget(last_backup_label);
    operation_status_label = new QLabel();
    operation_status_label->setAlignment(Qt::AlignCenter);
    operation_status_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(operation_status_label, 1);
    version_label = new QLabel(footer_label());
    version_label->setToolTip(QStringLiteral("Vaspen copyright and application version"));
    layout->addWidget(version_label);

    statusBar()->addPermanentWidget(container.release(), 1);
}

void MainWindow::_show_status_message(const QString& message, int timeout_ms) {
    operation_status_label->setText(message);
    operation_status_label->setToolTip(message);
    status_message_timer->stop();
    if (timeout_ms > 0) status_message_timer->start(timeout_ms);
}

void MainWindow::_clear_status_message() {
    operation_status_label->clear();
    operation_status_label->setToolTip(QString());
}

void MainWindow::_handle_data_status_message(const QString& message) {
    _show_status_message(message);
    _refresh_welcome_tab();
    _refresh_database_status();
}

void MainWindow::_refresh_database_status() {
    const HealthResult health = database.check_health();
    QString security_word = QStringLiteral("Unavailable");
    QString health_word = QStringLiteral("ERROR");
    QString color = QStringLiteral("#DC3545");
    if (health.ok) {
        if (!security.is_configured())
            security_word = QStringLiteral("Password not set");
        else if (security.is_unlocked())
            security_word = QStringLiteral("Unlocked");
        else
            security_word = QStringLiteral("Locked");
        health_word = QStringLiteral("OK");
        color = QStringLiteral("#00C853");
    }
    database_health_dot->set_color(color);

    const QString separator = QStringLiteral(" | ");
    database_status_label->setText(QStringLiteral("Database: ") + database.display_name() +
                                   separator + path_text(database.path().filename()) + separator +
                                   security_word + separator + health_word);
    last_backup_label->setText(
        QStringLiteral("Last Backup: ") +
        format_database_datetime(database.last_backup_at(), QStringLiteral("Never")));
    last_backup_label->setToolTip(QStringLiteral(
        "Date and time of the last successful backup created with File > Backup Database"));

    const QString checked_at = _clock().toString(QStringLiteral("HH:mm:ss"));
    const QString tooltip = path_text(resolved_or_given(database.path())) + QLatin1Char('\n') +
                            health.message + QLatin1Char('\n') + QStringLiteral("Last checked: ") +
                            checked_at;
    database_health_dot->setToolTip(tooltip);
    database_status_label->setToolTip(tooltip);
}

// ---- Password, lock and close ------------------------------------------------------

void MainWindow::_handle_password_action() {}

void MainWindow::_handle_change_password() {}

void MainWindow::_lock_security() {}

void MainWindow::_handle_welcome_security_action() {}

void MainWindow::_open_data_tab_after_unlock() {}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    event->accept();
}

// ---- Backup and the reminder ----------------------------------------------------------

void MainWindow::_handle_backup_database() {}

void MainWindow::_offer_backup_if_overdue() {}

// ---- Restore and reset ------------------------------------------------------------------

void MainWindow::_handle_restore_database() {}

void MainWindow::_restore_database(const QString&, const QString&) {}

void MainWindow::_handle_reset_database() {}

void MainWindow::_reset_database() {}

// ---- Naming, help texts and the about check ------------------------------------------------

void MainWindow::_handle_name_database() {
    ui::DatabaseNameDialog dialog(_prompts, database.display_name(),
                                  path_text(database.path().filename()), this);
    if (_run_dialog(dialog) != QDialog::Accepted) return;
    const fs::path previous_path = platform::resolve_path(database.path());

    fs::path new_path;
    const auto refuse = [this](const Error& error) {
        _prompts.critical(
            this, QStringLiteral("Database Naming Failed"),
            QStringLiteral("The database name could not be changed.\n\n") + error.message());
    };
    try {
        new_path =
            database.update_identity(dialog.database_name(), dialog.rename_file(), _remember_path);
    } catch (const FileSystemError& error) {
        return refuse(error);
    } catch (const InvalidValueError& error) {
        return refuse(error);
    } catch (const RuntimeError& error) {
        return refuse(error);
    } catch (const SqlCipherError& error) {
        return refuse(error);
    }

    _refresh_welcome_tab();
    _refresh_database_status();
    const bool moved = platform::resolve_path(new_path) != previous_path;
    const QString name = database.display_name();
    QString report = QStringLiteral("Database named \"") + name + QStringLiteral("\".");
    if (moved)
        report +=
            QStringLiteral("\n\nDatabase file renamed to:\n") + path_text(new_path.filename());
    _show_status_message(QStringLiteral("Database name updated: ") + name,
                         FILE_OPERATION_MESSAGE_MS);
    _prompts.information(this, QStringLiteral("Database Name Updated"), report);
}

void MainWindow::_show_text_file(const QString& title, const fs::path& file_path) {
    ui::TextFileDialog dialog(title, file_path, this);
    _run_dialog(dialog);
}

void MainWindow::_show_about_if_password_not_configured() {
    if (security.is_configured()) return;
    _show_text_file(ABOUT_TITLE, _source_directory / ABOUT_FILE);
}

void MainWindow::_schedule_about_check() {
    // Deferred to the event loop: it runs once the window is shown and any
    // box of the calling flow has closed.
    QTimer::singleShot(0, this, [this] {
        _guarded(QStringLiteral("About"), [this] { _show_about_if_password_not_configured(); });
    });
}

}  // namespace vaspen

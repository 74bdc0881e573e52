/*
 * Builds the application's main window and runs every flow that acts on the whole database:
 * setting, unlocking, changing and locking the password, backup with its reminder, restore, reset
 * and naming. Each menu action, tab signal and timer reaches its handler through _guarded, which
 * hands escaping errors to ui::run_guarded under a title. Handlers call the security service or
 * the store and catch the error kinds they have a box for. Before rethrowing the rest, they call
 * _show_actual_security_state so tabs and menus match the store. _refresh_security_actions derives
 * enabled actions and tabs from is_configured and is_unlocked, and _refresh_database_status
 * redraws the footer from a health check.
 */
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "app_info.h"
#include "common/errors.h"
#include "common/named_text.h"
#include "common/path_text.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "ui/centred_placement.h"
#include "ui/change_password_dialog.h"
#include "ui/data_tab.h"
#include "ui/database_name_dialog.h"
#include "ui/health_indicator.h"
#include "ui/notes_events_tab.h"
#include "ui/operation_errors.h"
#include "ui/password_dialog.h"
#include "ui/prompts.h"
#include "ui/restored_on_screen.h"
#include "ui/status_footer.h"
#include "ui/tab_page.h"
#include "ui/text_file_dialog.h"
#include "ui/welcome_tab.h"
#include "vaspen_service.h"
#include "version.h"

namespace vaspen {
namespace {

namespace fs = std::filesystem;
using text::NamedText;

// Shared by the Help menu's About action and the start-up check, so both open the same text under
// the same title.
const QString ABOUT_TITLE = QStringLiteral("Vaspen - About and Terms");
constexpr char ABOUT_FILE[] = "about.txt";
// The footer timeout of file operations, 8 seconds; password messages use 5000 ms instead.
constexpr int FILE_OPERATION_MESSAGE_MS = 8000;

// Qt's filter syntax: entries separated by ";;", the first one selected by default.
const QString DATABASE_FILE_FILTER = QStringLiteral("SQLite Database (*.db);;All Files (*)");

// The security and health words of the footer's database line and the
// colour of its dot, one set per state the line can show.
struct FooterState {
    // Follows "Database: " and the name, e.g. "Locked".
    QString security_word;
    // "OK" in every state except UNAVAILABLE_STATE, which has "ERROR".
    QString health_word;
    // A CSS colour string handed to the health dot.
    QString color;
};
const FooterState NO_PASSWORD_STATE{QStringLiteral("Password not set"), QStringLiteral("OK"),
                                    QStringLiteral("#00C853")};
const FooterState UNLOCKED_STATE{QStringLiteral("Unlocked"), QStringLiteral("OK"),
                                 QStringLiteral("#00C853")};
const FooterState LOCKED_STATE{QStringLiteral("Locked"), QStringLiteral("OK"),
                               QStringLiteral("#00C853")};
const FooterState UNAVAILABLE_STATE{QStringLiteral("Unavailable"), QStringLiteral("ERROR"),
                                    QStringLiteral("#DC3545")};
// Lists every state, so the footer can reserve room for the widest line end.
const FooterState* const FOOTER_STATES[] = {&NO_PASSWORD_STATE, &UNLOCKED_STATE, &LOCKED_STATE,
                                            &UNAVAILABLE_STATE};

const QString FOOTER_SEPARATOR = QStringLiteral(" | ");
const QString DATABASE_LINE_LEAD = QStringLiteral("Database: ");

// The end of the database line that names its state.
QString database_line_end(const FooterState& state) {
    // For LOCKED_STATE this gives " | Locked | OK".
    return FOOTER_SEPARATOR + state.security_word + FOOTER_SEPARATOR + state.health_word;
}

// The footer's last-backup line for the stored time of the last backup.
QString last_backup_line(const std::optional<QString>& stored) {
    // With no stored time the line reads "Last Backup: Never".
    return QStringLiteral("Last Backup: ") +
           format_database_datetime(stored, QStringLiteral("Never"));
}

// Whether `error` is of one of the kinds a flow handles.
template <typename... Kinds>
bool is_one_of(const Error& error) {
    // A fold over ||: true as soon as error's dynamic type derives from one of Kinds, e.g.
    // is_one_of<A, B>(e) is dynamic_cast to A, then to B.
    return (... || (dynamic_cast<const Kinds*>(&error) != nullptr));
}

// The confirmation of restore and reset: a warning with the destructive
// button first and Cancel as default and escape button.
ui::CustomBox destructive_confirmation(const QString& title, const QString& text,
                                       const QString& informative_text) {
    // Button 0 is the destructive action named after the title, and callers treat any other result
    // as cancel; Enter and Escape both pick button 1, Cancel.
    return {.icon = QMessageBox::Warning,
            .title = title,
            .text = text,
            .informative_text = informative_text,
            .buttons = {ui::BoxButton::custom(title, QMessageBox::DestructiveRole),
                        ui::BoxButton::standard_button(QMessageBox::Cancel)},
            .default_button = 1,
            .escape_button = 1};
}

// The end of a restore box when the backup stands in the active file's place
// and the store is locked.
const QString RESTORED_AND_LOCKED =
    QStringLiteral("\n\nThe database is locked. Unlock it using the restored database password.");

// The end of a failed restore's box when the store ended locked: the active
// file still holds the previous data under the current password.
const QString FAILED_AND_LOCKED =
    QStringLiteral("\n\nThe database is locked. Unlock it using the current database password.");

// The failures that the restore reports in its "Database Restore Failed" box.
bool is_restore_failure(const Error& error) {
    // The same kinds decide, in carries_restore_failure, whether a RestoreFailedError's cause gets
    // this box.
    return is_one_of<FileSystemError, InvalidValueError, SecurityError, SqlCipherError,
                     LegacySqliteError>(error);
}

// Whether the failure that `error` carries is one of those.
bool carries_restore_failure(const RestoreFailedError& error) {
    // No cause counts as a restore failure, so such an error gets the named "Database Restore
    // Failed" box.
    if (!error.cause()) return true;
    try {
        // Rethrowing is the way to test the stored exception's dynamic type; a cause not derived
        // from Error reaches catch (...) and counts as not handled.
        std::rethrow_exception(error.cause());
    } catch (const Error& cause) {
        return is_restore_failure(cause);
    } catch (...) {
        return false;
    }
}

// The lines that name a restore's safety backup, when one was made: a
// verified backup, also one from the session of a previous database found
// damaged (`damaged`), which may hold records newer than the backup's; or the
// previous file as it was, found damaged or not unlocked, unverified, with
// the log that lay beside it.
NamedText safety_backup_lines(const std::optional<SafetyBackup>& safety_backup, bool damaged) {
    // No safety backup: no lines, and the box ends with its own sentence.
    if (!safety_backup) return {};
    const NamedText path = NamedText::path(path_text(safety_backup->path));
    // Three cases: verified and not damaged gives a single line, verified and damaged gives the
    // session-backup wording, and unverified gives the kept-copy wording below.
    if (!safety_backup->unverified && !damaged)
        return QStringLiteral("\n\nSafety backup of the previous database:\n") + path;
    // Reached only with damaged set, since the case above returned for an undamaged store.
    if (!safety_backup->unverified)
        return QStringLiteral(
                   "\n\nThe previous database was damaged. Its safety backup was made from the "
                   "open session and verified; it holds the records of that session, which may "
                   "be newer than the backup's:\n") +
               path +
               QStringLiteral(
                   "\n\nTo get them back, restore this safety backup with File > Restore "
                   "Database and the previous password.");
    // Unverified copy: the wording depends only on whether the store was found damaged.
    NamedText lines =
        (damaged ? QStringLiteral("\n\nThe previous database was damaged. It was kept "
                                  "unchanged, but could not be verified:\n")
                 : QStringLiteral("\n\nThe previous database was not unlocked. It was kept "
                                  "unchanged, but could not be verified:\n")) +
        path;
    // A log is named only in the unverified case, since the returns above happen first.
    if (safety_backup->log)
        lines += QStringLiteral("\n\nThe log file that lay beside it was kept unread as:\n") +
                 NamedText::path(path_text(*safety_backup->log));
    return lines;
}

// The box that tells of a file found beside the database and kept under a
// name of its own: its title and text.
std::pair<QString, NamedText> kept_beside_box(const KeptBeside& kept) {
    const NamedText original = NamedText::path(path_text(kept.original));
    const NamedText where = NamedText::path(path_text(kept.kept));
    // Each kind has its own title; damaged_log leaves the switch and takes the return after it.
    switch (kept.kind) {
        case KeptBeside::Kind::journal:
            return {QStringLiteral("Database Journal Not Played"),
                    QStringLiteral("A journal file lay beside the database:\n") + original +
                        QStringLiteral("\n\nVaspen never leaves one there, so it belongs to "
                                       "another database and was not played into this one. It "
                                       "was kept unchanged as:\n") +
                        where};
        case KeptBeside::Kind::log:
            return {QStringLiteral("Database Log Not Read"),
                    QStringLiteral("The database's log file is damaged or belongs to another "
                                   "database, and was not read:\n") +
                        original + QStringLiteral("\n\nIt was kept unchanged as:\n") + where +
                        QStringLiteral("\n\nChanges held only in that file are not in the "
                                       "database. The database itself passed every check.")};
        case KeptBeside::Kind::damaged_log:
            break;
    }
    // With no separate database copy recorded, the original path is named in its place, followed
    // by where the log was kept.
    return {QStringLiteral("Database Log Damaged"),
            QStringLiteral("The database's log file is damaged, and the changes after a point "
                           "in it could not be read:\n") +
                original +
                QStringLiteral("\n\nThe changes before that point are in the database. The "
                               "database and its log file as they were are kept as:\n") +
                NamedText::path(path_text(kept.kept_database.value_or(kept.original))) +
                QStringLiteral("\n") + where};
}

// The box of a file that opened with the password and then failed a check:
// `consequence` says what could not be done, `check` is the check's words.
QString damaged_database_text(const QString& consequence, const QString& check) {
    // E.g. consequence "cannot be unlocked" gives "The database is damaged and cannot be
    // unlocked:", a blank line, the check's words and the closing hint.
    return QStringLiteral("The database is damaged and ") + consequence + QStringLiteral(":\n\n") +
           check +
           QStringLiteral(
               "\n\nThe password is correct. A backup can be restored with File > "
               "Restore Database.");
}

// What a restore does with the current database before the backup takes its
// place, as its confirmation tells it (nothing where there is none to keep).
QString restore_first_step(const Database& database, bool damaged, bool unlocked,
                           UnverifiedCopy unverified_copy) {
    // A legacy file without its password keys is copied as it is.
    if (!database.is_configured() && !database.is_legacy_plaintext()) return {};
    // The cases are taken in order; e.g. locked, not damaged and allowed gives the unchanged-copy
    // sentence, while unlocked and not damaged gives the safety-backup sentence.
    if (!damaged && unverified_copy == UnverifiedCopy::allowed && !unlocked)
        return QStringLiteral(
            "Vaspen will first keep an unchanged copy of the current database, and of the log "
            "file beside it, which cannot be verified.");
    if (!damaged)
        return QStringLiteral("Vaspen will first create a safety backup of the current database.");
    // Damaged and unlocked: the session is tried first, then the unchanged copy.
    if (unlocked)
        return QStringLiteral(
            "The current database is damaged: Vaspen will first try to create a safety backup "
            "of it from the open session, and otherwise keep an unchanged copy of it, which "
            "cannot be verified.");
    return QStringLiteral(
        "The current database is damaged: Vaspen will first keep an unchanged copy of it, "
        "which cannot be verified.");
}

// The restore confirmation's informative text, with what it does first.
QString restore_question(const QString& first_step) {
    const QString replaces =
        QStringLiteral("The selected backup will replace all current data and password settings.");
    // Joined with one space; an empty first step leaves the replacement sentence alone.
    return first_step.isEmpty() ? replaces : replaces + u' ' + first_step;
}

// The box of a file that opened with the password and carries a schema
// newer than this version's.
QString newer_database_text(const QString& consequence, const QString& check) {
    // E.g. consequence "cannot be unlocked" reads "...newer version of Vaspen and cannot be
    // unlocked by this version:".
    return QStringLiteral("The database was made by a newer version of Vaspen and ") + consequence +
           QStringLiteral(" by this version:\n\n") + check +
           QStringLiteral(
               "\n\nThe password is correct. Open the database with the newer "
               "version of Vaspen.");
}

// An action's text as a box title: without its mnemonic mark and ellipsis.
QString action_title(const QAction& action) {
    // E.g. "R&eset Database..." becomes "Reset Database", and "Set &Password..." becomes "Set
    // Password".
    QString title = action.text();
    // Every '&' is removed, not only the mnemonic one.
    title.remove(QLatin1Char('&'));
    if (title.endsWith(QStringLiteral("..."))) title.chop(3);
    return title;
}

// The absolute path with links resolved; a path that cannot be resolved is
// shown as given rather than failing the display.
fs::path resolved_or_given(const fs::path& path) noexcept {
    // Keeps the footer tooltip from throwing during a health refresh.
    try {
        return platform::resolve_path(path);
    } catch (...) {
        return path;
    }
}

}  // namespace

// Runs the dialog modally and returns its result code; the window calls every dialog through
// _run_dialog rather than exec directly.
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
    // The title carries the version label so that it can be seen without the About box.
    setWindowTitle(QString::fromLatin1(APP_NAME) + QStringLiteral(" - ") + vaspen::version_label());
    // The size used when the window is restored from maximised; run shows it maximised.
    resize(1280, 900);
    // On a screen too small for that size, restored from maximised, it fits.
    ui::keep_restored_on_screen(*this);
    _create_menus();
    _create_status_footer();

    // Parented to the window, so Qt deletes the timers with it.
    status_message_timer = new QTimer(this);
    // Single shot: each message restarts it, and only the last message's timeout clears the line.
    status_message_timer->setSingleShot(true);
    connect(status_message_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Status Message"), [this] { _clear_status_message(); });
    });

    login_transition_timer = new QTimer(this);
    login_transition_timer->setSingleShot(true);
    // The pause between the unlock and the switch to Keys and Values, during which Welcome is
    // shown.
    login_transition_timer->setInterval(LOGIN_TRANSITION_DELAY_MS);
    connect(login_transition_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Keys and Values"), [this] { _open_data_tab_after_unlock(); });
    });

    database_health_timer = new QTimer(this);
    // Repeating: the footer is redrawn from a fresh health check at every interval.
    database_health_timer->setInterval(DATABASE_HEALTH_INTERVAL_MS);
    connect(database_health_timer, &QTimer::timeout, this, [this] {
        _guarded(QStringLiteral("Database Health"), [this] { _refresh_database_status(); });
    });

    // Each widget is held here until the widget that owns it takes it.
    auto owned_tabs = std::make_unique<QTabWidget>();
    tabs = owned_tabs.get();
    // The security button triggers either a lock or the password dialog, as the state requires.
    auto welcome = std::make_unique<ui::WelcomeTab>(database, security);
    welcome_tab = welcome.get();
    connect(welcome_tab->security_button(), &QPushButton::clicked, this, [this] {
        _guarded(QStringLiteral("Security"), [this] { _handle_welcome_security_action(); });
    });
    auto keys_and_values = std::make_unique<ui::DataTab>(vaspen_service, _prompts, _clock);
    data_tab = keys_and_values.get();
    // Both record tabs send their messages to the same handler, which also refreshes the Welcome
    // tab and the footer.
    connect(data_tab, &ui::DataTab::status_message, this, [this](const NamedText& message) {
        _guarded(QStringLiteral("Status Message"),
                 [this, &message] { _handle_data_status_message(message); });
    });
    // Each tab in a page that scrolls where the window is smaller than the tab.
    welcome_tab_index =
        tabs->addTab(ui::scrolling_page(std::move(welcome)).release(), QStringLiteral("Welcome"));
    // addTab takes ownership of the page, which is why each unique_ptr is released into it.
    data_tab_index = tabs->addTab(ui::scrolling_page(std::move(keys_and_values)).release(),
                                  QStringLiteral("Keys and Values"));
    auto notes_and_events =
        std::make_unique<ui::NotesEventsTab>(notes_events_service, _prompts, _clock);
    notes_events_tab = notes_and_events.get();
    connect(notes_events_tab, &ui::NotesEventsTab::status_message, this,
            [this](const NamedText& message) {
                _guarded(QStringLiteral("Status Message"),
                         [this, &message] { _handle_data_status_message(message); });
            });
    notes_events_tab_index = tabs->addTab(ui::scrolling_page(std::move(notes_and_events)).release(),
                                          QStringLiteral("Notes and Events"));
    // From here the window owns the tab widget; tabs stays a plain pointer to it.
    setCentralWidget(owned_tabs.release());

    // Gives the password action its first text and disables the tabs that need an unlocked store.
    _refresh_security_actions();
    // Started after the first refresh, so the footer is already filled before the first tick.
    database_health_timer->start();
    // At start-up the About text opens only when no password is set.
    _schedule_about_check();
}

// Child widgets and timers are deleted through their Qt parents.
MainWindow::~MainWindow() = default;

// ---- Frame and gating ----------------------------------------------------------

void MainWindow::_create_menus() {
    QMenuBar* bar = menuBar();
    // Kept as a member alongside help_menu; the Security menu is held only by the local variable.
    file_menu = bar->addMenu(QStringLiteral("&File"));
    backup_database_action = _add_action(file_menu, QStringLiteral("&Backup Database..."),
                                         [this] { _handle_backup_database(); });
    restore_database_action = _add_action(file_menu, QStringLiteral("&Restore Database..."),
                                          [this] { _handle_restore_database(); });
    // Its own letter: with Restore's, Alt+F then R would reach either.
    reset_database_action = _add_action(file_menu, QStringLiteral("R&eset Database..."),
                                        [this] { _handle_reset_database(); });
    name_database_action = _add_action(file_menu, QStringLiteral("&Name Database..."),
                                       [this] { _handle_name_database(); });
    file_menu->addSeparator();
    QAction* exit_action = file_menu->addAction(QStringLiteral("E&xit"));
    // Goes through closeEvent, which offers the backup reminder first.
    connect(exit_action, &QAction::triggered, this, [this] { close(); });

    QMenu* security_menu = bar->addMenu(QStringLiteral("&Security"));
    // Created with no text; _refresh_security_actions sets it, and the constructor calls that
    // before the window is shown.
    password_action = _add_action(security_menu, QString(), [this] { _handle_password_action(); });
    change_password_action = _add_action(security_menu, QStringLiteral("&Change Password..."),
                                         [this] { _handle_change_password(); });
    // Locking also offers the backup reminder first, through _lock_security.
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
    // Every action added here shares one path: a failure in its slot is reported under the
    // action's own title.
    QAction* action = menu->addAction(text);
    // The title is read at each trigger: the password action's text follows the state.
    connect(action, &QAction::triggered, this,
            [this, action, slot] { _guarded(action_title(*action), slot); });
    return action;
}

// Three states: no password, set and unlocked, set and locked; only the password action's text and
// the enabled flags differ.
void MainWindow::_refresh_security_actions(bool require_data_filter) {
    // Asked once: each answer looks at the file on disk.
    const bool configured = security.is_configured();
    const bool data_available = security.is_unlocked();
    // No password yet: only setting one is possible.
    if (!configured) {
        password_action->setText(QStringLiteral("Set &Password..."));
        password_action->setEnabled(true);
        change_password_action->setEnabled(false);
        lock_action->setEnabled(false);
    } else if (data_available) {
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

    // A backup needs an unlocked store, as _handle_backup_database checks too.
    backup_database_action->setEnabled(data_available);
    // Naming is refused only while locked, when the file is protected but closed.
    name_database_action->setEnabled(data_available || !configured);
    tabs->setTabEnabled(data_tab_index, data_available);
    tabs->setTabEnabled(notes_events_tab_index, data_available);
    if (data_available) {
        // After an unlock, require_data_filter is true.
        data_tab->refresh_data(std::nullopt, require_data_filter);
        notes_events_tab->refresh_data(std::nullopt, require_data_filter);
    } else if (tabs->currentIndex() == data_tab_index ||
               tabs->currentIndex() == notes_events_tab_index) {
        tabs->setCurrentIndex(welcome_tab_index);
    }
    // The footer is redrawn last, from the same state.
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
    auto container = std::make_unique<ui::StatusFooterRow>();
    // Widgets created without a parent become the container's children once added to this layout.
    auto* layout = new QHBoxLayout(container.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The dot's colour comes from FooterState.color at each refresh.
    database_health_dot = new ui::HealthIndicator();
    layout->addWidget(database_health_dot, 0, Qt::AlignVCenter);
    // Names, paths and stored times are shown as they are, never as markup.
    // The end of the line keeps the security and health words in view.
    auto* database_line = new ui::ElidingLabel(Qt::ElideMiddle);
    database_status_label = database_line;
    database_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(database_status_label);
    last_backup_label = new QLabel();
    last_backup_label->setTextFormat(Qt::PlainText);
    layout->addWidget(last_backup_label);
    operation_status_label = new ui::ElidingLabel(Qt::ElideRight);
    operation_status_label->setTextFormat(Qt::PlainText);
    operation_status_label->setAlignment(Qt::AlignCenter);
    operation_status_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The only part with stretch 1: it takes the room left between the fixed parts.
    layout->addWidget(operation_status_label, 1);
    version_label = new QLabel(footer_label());
    version_label->setToolTip(QStringLiteral("Vaspen copyright and application version"));
    layout->addWidget(version_label);

    // The database line and the operation line share whatever width remains.
    container->set_shared_lines(database_line, operation_status_label);
    // The window's least width stays the same whatever state and backup
    // time the footer shows: any time's digits stand for every digit.
    QStringList ends;
    // One end per state, so the reserved width covers the widest, e.g. " | Password not set | OK"
    // against " | Locked | OK".
    for (const FooterState* state : FOOTER_STATES) ends << database_line_end(*state);
    container->set_database_line_ends(ends);
    // The second text is only a sample with every digit position filled, so the label never widens
    // when a real time appears.
    container->set_part_texts(
        last_backup_label,
        {last_backup_line(std::nullopt), last_backup_line(QStringLiteral("2026-12-13 09:05:07"))});

    // Parented to the container and deleted with it.
    auto* plain_tooltips = new ui::PlainToolTips(container.get());
    for (QWidget* widget :
         {static_cast<QWidget*>(database_health_dot), static_cast<QWidget*>(database_status_label),
          static_cast<QWidget*>(operation_status_label)})
        widget->installEventFilter(plain_tooltips);
    // Stretch 1 lets the footer row fill the status bar's width.
    statusBar()->addPermanentWidget(container.release(), 1);
}

void MainWindow::_show_status_message(const NamedText& message, int timeout_ms) {
    // An eliding label, as _create_status_footer made it.
    auto* line = static_cast<ui::ElidingLabel*>(operation_status_label);
    // The spans keep the names in the message from reordering the text around them.
    line->setText(message.text);
    line->set_isolated_spans(message.names);
    line->setToolTip(text::ShownText(message).text());
    // Stopped first, so an earlier message's pending timeout cannot clear this one.
    status_message_timer->stop();
    // A timeout of 0 or less leaves the message until another replaces it or the line is cleared.
    if (timeout_ms > 0) status_message_timer->start(timeout_ms);
}

void MainWindow::_clear_status_message() {
    auto* line = static_cast<ui::ElidingLabel*>(operation_status_label);
    // The spans are cleared with the text, so old offsets are not applied to a new message.
    line->clear();
    line->set_isolated_spans({});
    line->setToolTip(QString());
}

void MainWindow::_handle_data_status_message(const NamedText& message) {
    // The tab's change may alter what the Welcome tab and the footer show, so both are redrawn.
    _show_status_message(message);
    _refresh_welcome_tab();
    _refresh_database_status();
}

void MainWindow::_refresh_database_status() {
    const HealthResult health = database.check_health();
    // A failed health check wins over any password state, e.g. unhealthy and unlocked shows
    // Unavailable, ERROR and the red dot.
    const FooterState& state = !health.ok                  ? UNAVAILABLE_STATE
                               : !security.is_configured() ? NO_PASSWORD_STATE
                               : security.is_unlocked()    ? UNLOCKED_STATE
                                                           : LOCKED_STATE;
    database_health_dot->set_color(state.color);

    // Only the name and the file give way: the state words are the line's point.
    const QString& lead = DATABASE_LINE_LEAD;
    const QString states = database_line_end(state);
    const QString name = database.display_name();
    const QString file = path_text(database.path().filename());
    const qsizetype separator = FOOTER_SEPARATOR.size();
    // E.g. name "Main" and file "main.db" while locked give "Database: Main | main.db | Locked |
    // OK".
    database_status_label->setText(lead + name + FOOTER_SEPARATOR + file + states);
    // An eliding label, as _create_status_footer made it. A right-to-left
    // character in the name or file name must not turn the words after it round.
    auto* database_line = static_cast<ui::ElidingLabel*>(database_status_label);
    // Keeps the 10 characters of "Database: " and the whole state end from being elided.
    database_line->set_whole_parts(lead.size(), states.size());
    // E.g. with name "Main", the spans are (10, 4) for the name and (17, file length) for the file
    // name.
    database_line->set_isolated_spans(
        {{lead.size(), name.size()}, {lead.size() + name.size() + separator, file.size()}});
    last_backup_label->setText(last_backup_line(database.last_backup_at()));
    last_backup_label->setToolTip(QStringLiteral(
        "Date and time of the last successful backup created with File > Backup Database"));

    // The tooltip shows when this refresh ran; the health timer refreshes it at each interval.
    const QString checked_at = _clock().toString(QStringLiteral("HH:mm:ss"));
    const QString tooltip = path_text(resolved_or_given(database.path())) + QLatin1Char('\n') +
                            health.message + QLatin1Char('\n') + QStringLiteral("Last checked: ") +
                            checked_at;
    database_health_dot->setToolTip(tooltip);
    database_status_label->setToolTip(tooltip);
}

// ---- Password, lock and close ------------------------------------------------------

void MainWindow::_handle_password_action() {
    // Read before the dialog opens, so the dialog and _set_or_unlock agree on the mode.
    const bool setup_mode = !security.is_configured();
    ui::PasswordDialog dialog(_prompts, setup_mode, this);
    // A cancelled dialog changes nothing and reports nothing.
    if (_run_dialog(dialog) != QDialog::Accepted) return;
    _set_or_unlock(setup_mode, dialog.password());
    // Runs after handled failures too, since those return normally; an error that _set_or_unlock
    // rethrows skips it.
    _report_kept_beside();
}

void MainWindow::_set_or_unlock(bool setup_mode, const QString& password) {
    QString message;
    std::optional<fs::path> safety_copy;
    try {
        if (setup_mode) {
            security.set_password(password);
            message = QStringLiteral("Encryption password set and unlocked.");
        } else {
            security.unlock(password);
            // A migration backup from this unlock shows that the legacy file was converted.
            message = security.last_migration_backup()
                          ? QStringLiteral("Database migrated to SQLCipher and unlocked.")
                          : QStringLiteral("Encryption unlocked.");
        }
        // Also set when a first password replaced a legacy file without
        // its password keys: the user learns where that file's copy is.
        safety_copy = security.last_migration_backup();
    } catch (const InvalidPasswordError&) {
        _prompts.warning(this, QStringLiteral("Incorrect Password"),
                         QStringLiteral("The password is incorrect."));
        // Returning a void call keeps each catch to one exit.
        return _show_actual_security_state();
    } catch (const DatabaseDamagedError& error) {
        return _report_damaged_database(QStringLiteral("cannot be unlocked"), error.message());
    } catch (const NewerSchemaError& error) {
        return _report_newer_database(QStringLiteral("cannot be unlocked"), error.message());
    } catch (const Error& error) {
        // Kinds without a box: the window is brought in line with the store, then the error goes
        // to _guarded.
        if (!is_one_of<SecurityError, InvalidValueError, RuntimeError, FileSystemError,
                       SqlCipherError, LegacySqliteError>(error)) {
            _show_actual_security_state();
            throw;
        }
        _prompts.critical(this, QStringLiteral("Security Error"), error.message());
        return _show_actual_security_state();
    }

    // true here, where other refreshes use the default.
    _refresh_security_actions(true);
    _refresh_welcome_tab();
    // Welcome first; login_transition_timer switches to Keys and Values after its delay if the
    // store is still unlocked.
    tabs->setCurrentIndex(welcome_tab_index);
    login_transition_timer->start();
    _show_status_message(message, 5000);
    // Shown after the status message, so the footer already tells of the unlock while the box is
    // open.
    if (safety_copy)
        _prompts.information(
            this, QStringLiteral("Database Encryption Upgraded"),
            QStringLiteral("The database was migrated successfully to full SQLCipher "
                           "encryption.\n\nSafety backup in the previous format:\n") +
                NamedText::path(path_text(*safety_copy)));
}

void MainWindow::_handle_change_password() {
    ui::ChangePasswordDialog dialog(_prompts, this);
    // A cancelled dialog changes nothing.
    if (_run_dialog(dialog) != QDialog::Accepted) return;
    _change_password(dialog.current_password(), dialog.new_password());
    _report_kept_beside();
}

void MainWindow::_change_password(const QString& current_password, const QString& new_password) {
    const QString title = QStringLiteral("Password Change Failed");
    const QString lead = QStringLiteral("The password could not be changed.");
    try {
        // Every failure below ends in _show_actual_security_state, because a failed change may
        // have left the store locked.
        security.change_password(current_password, new_password);
    } catch (const InvalidPasswordError&) {
        _prompts.warning(this, QStringLiteral("Incorrect Password"),
                         QStringLiteral("The current password is incorrect."));
        return _show_actual_security_state();
    } catch (const DatabaseDamagedError& error) {
        return _report_damaged_database(QStringLiteral("its password cannot be changed"),
                                        error.message());
    } catch (const NewerSchemaError& error) {
        return _report_newer_database(QStringLiteral("its password cannot be changed"),
                                      error.message());
    } catch (const PasswordChangeIncompleteError& error) {
        // Its sentence tells which password opens the file now; "no changes
        // were saved" would not be true.
        _prompts.critical(this, title, lead + QStringLiteral("\n\n") + error.message());
        return _show_actual_security_state();
    } catch (const Error& error) {
        // Kinds without a box are rethrown to _guarded after the display is synced.
        if (!is_one_of<SecurityError, InvalidValueError, RuntimeError, FileSystemError,
                       SqlCipherError, LegacySqliteError>(error)) {
            _show_actual_security_state();
            throw;
        }
        _prompts.critical(
            this, title,
            lead + QStringLiteral(" No database changes were saved.\n\n") + error.message());
        return _show_actual_security_state();
    }

    // No require_data_filter here: a password change does not require the data filter.
    _refresh_security_actions();
    _refresh_welcome_tab();
    _show_status_message(QStringLiteral("Encryption password changed successfully."),
                         FILE_OPERATION_MESSAGE_MS);
    _prompts.information(this, QStringLiteral("Password Changed"),
                         QStringLiteral("The password was changed and the complete SQLCipher "
                                        "database was re-encrypted successfully."));
}

void MainWindow::_report_damaged_database(const QString& consequence, const QString& check) {
    // Synced first, so no unlocked rows stay on screen behind the box.
    _show_actual_security_state();
    // Only the damaged case redraws the footer, whose health words can now change.
    _refresh_database_status();
    _prompts.critical(this, QStringLiteral("Database Damaged"),
                      damaged_database_text(consequence, check));
}

void MainWindow::_report_kept_beside() {
    // One warning box per file found, in the order returned.
    for (const KeptBeside& kept : database.take_kept_beside()) {
        const auto [title, text] = kept_beside_box(kept);
        _prompts.warning(this, title, text);
    }
}

void MainWindow::_report_newer_database(const QString& consequence, const QString& check) {
    _show_actual_security_state();
    _prompts.critical(this, QStringLiteral("Newer Database Version"),
                      newer_database_text(consequence, check));
}

void MainWindow::_lock_security() {
    // Offered before locking, since a backup needs the unlocked store.
    _offer_backup_if_overdue();
    // Drops a pending switch to the data tab from a recent unlock.
    login_transition_timer->stop();
    // If locking throws, _lock_store has already synced the display and the steps below do not
    // run.
    _lock_store();
    // Clears the rows shown while unlocked.
    data_tab->reset_view();
    notes_events_tab->reset_view();
    _refresh_security_actions();
    _refresh_welcome_tab();
    _show_status_message(QStringLiteral("Encryption locked."), 5000);
}

void MainWindow::_handle_welcome_security_action() {
    // The Welcome tab's one button locks or unlocks, as the state requires.
    if (security.is_unlocked())
        _lock_security();
    else
        _handle_password_action();
}

void MainWindow::_open_data_tab_after_unlock() {
    // Checked again: the store may have been locked during the delay.
    if (security.is_unlocked()) tabs->setCurrentIndex(data_tab_index);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An error in the reminder is shown by _guarded, and the close still goes ahead.
    _guarded(QStringLiteral("Exit"), [this] {
        login_transition_timer->stop();
        // The store itself is locked by the aboutToQuit connection made in _run_application.
        _offer_backup_if_overdue();
    });
    QMainWindow::closeEvent(event);
    // Always accepted: the window closes whatever the reminder's outcome.
    event->accept();
}

void MainWindow::_lock_store() {
    try {
        security.lock();
    } catch (...) {
        // The password is gone even when closing failed: no row may stay on screen.
        _show_actual_security_state();
        throw;
    }
}

void MainWindow::_show_actual_security_state() {
    // The shown state is read back from the widgets: an enabled data tab means "unlocked is
    // shown", and an enabled Change Password means "a password is shown as set".
    const bool shown_unlocked = tabs->isTabEnabled(data_tab_index);
    const bool shown_configured = change_password_action->isEnabled();
    const bool unlocked = security.is_unlocked();
    // Nothing has changed, so the tabs' data is not refreshed for nothing.
    if (shown_unlocked == unlocked && shown_configured == security.is_configured()) return;
    // Rows are cleared only when the store is now locked.
    if (!unlocked) {
        data_tab->reset_view();
        notes_events_tab->reset_view();
    }
    _refresh_security_actions();
    _refresh_welcome_tab();
}

// ---- Backup and the reminder ----------------------------------------------------------

void MainWindow::_handle_backup_database() {
    // The action should be disabled while locked; this guards a stale menu state and then corrects
    // it.
    if (!security.is_unlocked()) {
        _prompts.warning(this, QStringLiteral("Unlock Required"),
                         QStringLiteral("Unlock the database before creating a backup."));
        return _refresh_security_actions();
    }
    const fs::path active = database.path();
    // E.g. active "/d/vault.db" proposes "/d/vault_backup_" plus the clock's file timestamp plus
    // ".db", in the same directory.
    const fs::path proposal =
        active.parent_path() /
        platform::to_path(path_text(active.stem()) + QStringLiteral("_backup_") +
                          format_file_timestamp(_clock()) + QStringLiteral(".db"));
    const QString chosen = _prompts.get_save_file_name(this, QStringLiteral("Backup Database"),
                                                       path_text(proposal), DATABASE_FILE_FILTER);
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty()) return;

    fs::path backup_path;
    try {
        // Inside the try, so an error raised while checking the target gets the same failure box
        // as the backup itself.
        if (!_confirm_backup_target(platform::to_path(chosen))) return;
        backup_path = database.backup(platform::to_path(chosen));
    } catch (const Error& error) {
        // Other kinds go on to _guarded.
        if (!is_one_of<FileSystemError, InvalidValueError, SqlCipherError>(error)) throw;
        _refresh_database_status();
        _prompts.critical(
            this, QStringLiteral("Database Backup Failed"),
            QStringLiteral("The database could not be backed up:\n\n") + error.message());
        return;
    }
    const NamedText saved = NamedText::path(path_text(backup_path));

    try {
        // Recorded only after the file was written, so Last Backup never names a backup that
        // failed.
        database.record_successful_backup();
    } catch (const SqlCipherError& error) {
        _refresh_database_status();
        _refresh_welcome_tab();
        _show_status_message(
            QStringLiteral("Database backup saved, but Last Backup could not be updated."),
            FILE_OPERATION_MESSAGE_MS);
        _prompts.warning(this, QStringLiteral("Last Backup Update Failed"),
                         QStringLiteral("The database backup was saved successfully to:\n\n") +
                             saved +
                             QStringLiteral("\n\nHowever, the Last Backup date and time could "
                                            "not be stored:\n\n") +
                             error.message());
        return;
    }

    // The footer's Last Backup line and the Welcome tab now show the new time.
    _refresh_database_status();
    _refresh_welcome_tab();
    _show_status_message(QStringLiteral("Database backup saved: ") + saved,
                         FILE_OPERATION_MESSAGE_MS);
    _prompts.information(this, QStringLiteral("Database Backup Complete"),
                         QStringLiteral("The database backup was saved to:\n\n") + saved);
}

bool MainWindow::_confirm_backup_target(const fs::path& chosen) {
    // The save dialog asked about the name as typed; the store may write
    // another name (the ".db" suffix), which must not be replaced unasked.
    const fs::path target = Database::backup_target(chosen);
    // When the written path is the path as typed (after expanding "~" and resolving), the save
    // dialog already asked about replacing it.
    if (platform::paths_equal(platform::resolve_path(platform::expand_user(chosen)), target))
        return true;
    // With the error_code overload, a failed existence check counts as "does not exist" and does
    // not ask.
    std::error_code error;
    if (!fs::exists(target, error)) return true;
    return _prompts.question(this, QStringLiteral("Replace Backup File"),
                             NamedText::name(path_text(target.filename())) +
                                 QStringLiteral(" already exists. Replace it?"),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::_offer_backup_if_overdue() {
    // A backup needs the unlocked store, so a locked store gets no reminder.
    if (!security.is_unlocked()) return;
    try {
        if (!backup_reminder_is_due(database, _clock)) return;
    } catch (const SqlCipherError&) {
        return;
    }
    // Yes is the default button, so Enter accepts the backup.
    const QMessageBox::StandardButton answer = _prompts.question(
        this, QStringLiteral("Backup Reminder"),
        QStringLiteral("You have not backed up the database in 14 days - there are recent "
                       "changes made within that period.  Would you like to backup now?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The backup flow shows its own boxes, including its failure box.
    if (answer == QMessageBox::Yes) _handle_backup_database();
}

// ---- Restore and reset ------------------------------------------------------------------

void MainWindow::_handle_restore_database() {
    // A store found damaged cannot be unlocked; its file is kept as it is.
    const bool damaged = database.found_damaged().has_value();
    // Refused unless the user agrees below to restore without unlocking.
    UnverifiedCopy unverified_copy = UnverifiedCopy::refused;
    // Asked only when a password is set, the store is locked and not found damaged; a damaged
    // store is never asked.
    if (security.is_configured() && !security.is_unlocked() && !damaged) {
        if (!_restore_without_unlocking()) return;
        unverified_copy = UnverifiedCopy::allowed;
    }
    const QString selected =
        _prompts.get_open_file_name(this, QStringLiteral("Restore Database"),
                                    path_text(database.path().parent_path()), DATABASE_FILE_FILTER);
    // An empty name means the dialog was cancelled.
    if (selected.isEmpty()) return;

    const ui::CustomBox confirmation = destructive_confirmation(
        QStringLiteral("Restore Database"), QStringLiteral("Replace the current database?"),
        restore_question(
            restore_first_step(database, damaged, security.is_unlocked(), unverified_copy)));
    // 0 is the destructive Restore button; Cancel, Escape or a closed box give another result.
    if (_prompts.custom(this, confirmation) != 0) return;

    // Not in setup mode: one password field for the backup, under its own title and message.
    ui::PasswordDialog dialog(
        _prompts, false, this,
        {.title = QStringLiteral("Backup Password"),
         .message = QStringLiteral("Enter the password belonging to the selected backup. Vaspen "
                                   "will validate it before replacing any data.")});
    if (_run_dialog(dialog) != QDialog::Accepted) return;
    _restore_database(selected, dialog.password(), unverified_copy);
    _report_kept_beside();
}

bool MainWindow::_restore_without_unlocking() {
    const ui::CustomBox box{
        .icon = QMessageBox::Warning,
        .title = QStringLiteral("Unlock Required"),
        .text = QStringLiteral("Unlock the current database before restoring a backup so Vaspen "
                               "can create a verified safety backup first."),
        .informative_text = QStringLiteral(
            "If it cannot be unlocked (a forgotten password, a damaged file or one made by a "
            "newer version of Vaspen), the backup can be restored all the same: Vaspen then "
            "keeps an unchanged copy of the current database, and of the log file beside it, "
            "which cannot be verified. Nothing is deleted."),
        .buttons = {ui::BoxButton::custom(QStringLiteral("Restore Without Unlocking..."),
                                          QMessageBox::AcceptRole),
                    ui::BoxButton::standard_button(QMessageBox::Cancel)},
        .default_button = 1,
        .escape_button = 1};
    // 0 is "Restore Without Unlocking..."; any other result cancels.
    return _prompts.custom(this, box) == 0;
}

void MainWindow::_restore_database(const QString& selected_path, const QString& source_password,
                                   UnverifiedCopy unverified_copy) {
    // Read before the restore, which replaces the file that was found damaged.
    const bool damaged = database.found_damaged().has_value();
    std::optional<SafetyBackup> safety_backup;
    try {
        // Returns the safety backup made of the current database, if one was made.
        safety_backup = security.restore_backup(platform::to_path(selected_path), source_password,
                                                unverified_copy);
    } catch (const InvalidPasswordError& error) {
        _prompts.warning(this, QStringLiteral("Backup Password Incorrect"), error.message());
        return _show_actual_security_state();
    } catch (const DatabaseDamagedError& error) {
        // Only the backup's own checks raise this: nothing was written.
        _prompts.critical(
            this, QStringLiteral("Backup Damaged"),
            QStringLiteral("The selected backup is damaged and was not restored:\n\n") +
                error.message() + QStringLiteral("\n\nThe current database was not changed."));
        return _show_actual_security_state();
    } catch (const NewerSchemaError& error) {
        // Only the backup's own checks raise this: nothing was written.
        _prompts.critical(this, QStringLiteral("Newer Backup Version"),
                          QStringLiteral("The selected backup was made by a newer version of "
                                         "Vaspen and cannot be restored by this version:\n\n") +
                              error.message() +
                              QStringLiteral("\n\nThe current database was not changed."));
        return _show_actual_security_state();
    } catch (const RestoreIncompleteError& error) {
        // The backup already replaced the active file; the box names the reason and the safety
        // backup.
        return _report_restore_incomplete(error.cause_message(), error.safety_backup(), damaged);
    } catch (const RestoreFailedError& error) {
        return _report_restore_failed(error, damaged);
    } catch (const Error& error) {
        // Other kinds are rethrown to _guarded after the display is synced.
        if (!is_restore_failure(error)) {
            _show_actual_security_state();
            throw;
        }
        _prompts.critical(
            this, QStringLiteral("Database Restore Failed"),
            QStringLiteral("The database could not be restored:\n\n") + error.message());
        return _show_actual_security_state();
    }

    std::optional<QString> close_failure;
    try {
        // The restored file has the backup's password, so the store is locked and the user unlocks
        // it with that password.
        _lock_store();
    } catch (const SqlCipherError& error) {
        // The restore itself is complete and the password is gone all the
        // same; only closing the restored database's session failed.
        close_failure = error.message();
    }
    // Rows of the previous database must not stay on screen.
    data_tab->reset_view();
    notes_events_tab->reset_view();
    _refresh_security_actions();
    _refresh_welcome_tab();
    _show_status_message(
        QStringLiteral(
            "Database restored successfully. Unlock it using the restored database password."),
        FILE_OPERATION_MESSAGE_MS);
    // A close failure turns the box into a warning; the restore itself stays complete.
    _report_restore_complete(safety_backup, damaged, close_failure);
    // The restored backup may have no password, in which case the About text opens.
    _schedule_about_check();
}

void MainWindow::_report_restore_complete(const std::optional<SafetyBackup>& safety_backup,
                                          bool damaged,
                                          const std::optional<QString>& close_failure) {
    const QString title = QStringLiteral("Database Restore Complete");
    // Without a close failure: an information box with any safety-backup lines.
    if (!close_failure) {
        _prompts.information(this, title,
                             QStringLiteral("The database was restored successfully.") +
                                 safety_backup_lines(safety_backup, damaged));
        return;
    }
    _prompts.warning(this, title,
                     QStringLiteral("The backup is now the active database, but closing it "
                                    "afterwards reported an error:\n\n") +
                         *close_failure + RESTORED_AND_LOCKED +
                         safety_backup_lines(safety_backup, damaged));
}

void MainWindow::_report_restore_incomplete(const QString& reason,
                                            const std::optional<SafetyBackup>& safety_backup,
                                            bool damaged) {
    // The store may have ended locked, so the display is synced before the box.
    _show_actual_security_state();
    // Another file stands in the active one's place: the footer tells of it.
    _refresh_database_status();
    _prompts.critical(this, QStringLiteral("Database Restore Incomplete"),
                      QStringLiteral("The backup is now the active database, but the restore did "
                                     "not complete:\n\n") +
                          reason + RESTORED_AND_LOCKED +
                          safety_backup_lines(safety_backup, damaged));
}

void MainWindow::_report_restore_failed(const RestoreFailedError& error, bool damaged) {
    _show_actual_security_state();
    // A store found damaged stays locked: no password opens its file now.
    const bool locked = security.is_configured() && !security.is_unlocked() && !damaged;
    // Whatever the kind, the box names the full copy of our data left beside the database.
    const NamedText text = error.message() + (locked ? FAILED_AND_LOCKED : QString()) +
                           safety_backup_lines(error.safety_backup(), damaged);
    // A cause outside the named kinds keeps the last-resort framing of ui::show_failed_operation.
    if (!carries_restore_failure(error))
        // A kind the flow does not name keeps the last resort's framing.
        return ui::show_failed_operation(_prompts, this, action_title(*restore_database_action),
                                         text);
    _prompts.critical(this, QStringLiteral("Database Restore Failed"),
                      QStringLiteral("The database could not be restored:\n\n") + text);
}

void MainWindow::_handle_reset_database() {
    const ui::CustomBox confirmation = destructive_confirmation(
        QStringLiteral("Reset Database"), QStringLiteral("Reset the database?"),
        QStringLiteral("This will permanently delete all stored data and reset the encryption "
                       "password. This action cannot be undone."));
    // 0 is the destructive Reset button; anything else cancels.
    if (_prompts.custom(this, confirmation) != 0) return;
    _reset_database();
}

void MainWindow::_reset_database() {
    try {
        // Locked first; if locking throws, the reset is not attempted.
        security.lock();
        database.reset();
    } catch (const Error& error) {
        // Other kinds are rethrown to _guarded after the display is synced.
        if (!is_one_of<FileSystemError, RuntimeError, SqlCipherError>(error)) {
            _show_actual_security_state();
            throw;
        }
        _prompts.critical(this, QStringLiteral("Database Reset Failed"),
                          QStringLiteral("The database could not be reset:\n\n") + error.message());
        return _show_actual_security_state();
    }

    // The deleted rows must not stay on screen.
    data_tab->reset_view();
    notes_events_tab->reset_view();
    _refresh_security_actions();
    _refresh_welcome_tab();
    _show_status_message(
        QStringLiteral("Database reset successfully. All data and password settings were removed."),
        FILE_OPERATION_MESSAGE_MS);
    // After a reset no password is set, so the About text may open.
    _schedule_about_check();
}

// ---- Naming, help texts and the about check ------------------------------------------------

void MainWindow::_handle_name_database() {
    // Prefilled with the current name and file name.
    ui::DatabaseNameDialog dialog(_prompts, database.display_name(),
                                  path_text(database.path().filename()), this);
    if (_run_dialog(dialog) != QDialog::Accepted) return;
    // Resolved before the update, which may move the file.
    const fs::path previous_path = platform::resolve_path(database.path());

    fs::path new_path;
    try {
        // _remember_path is handed over so the store can record a new active path if the file
        // moves.
        new_path =
            database.update_identity(dialog.database_name(), dialog.rename_file(), _remember_path);
    } catch (const Error& error) {
        // A move whose recovery could not unlock the file again leaves the
        // store locked: the window must not keep showing its rows.
        _show_actual_security_state();
        // Other kinds are rethrown after the display has been synced above.
        if (!is_one_of<FileSystemError, InvalidValueError, RuntimeError, SqlCipherError>(error))
            throw;
        _prompts.critical(
            this, QStringLiteral("Database Naming Failed"),
            QStringLiteral("The database name could not be changed.\n\n") + error.message());
        return;
    }

    _refresh_welcome_tab();
    _refresh_database_status();
    _report_kept_beside();
    // Compared as resolved paths, so the same file reached by another spelling does not count as
    // moved.
    const bool moved = platform::resolve_path(new_path) != previous_path;
    const NamedText name = NamedText::name(database.display_name());
    NamedText report = QStringLiteral("Database named \"") + name + QStringLiteral("\".");
    // The file name is added only when the file really moved.
    if (moved)
        report += QStringLiteral("\n\nDatabase file renamed to:\n") +
                  NamedText::name(path_text(new_path.filename()));
    _show_status_message(QStringLiteral("Database name updated: ") + name,
                         FILE_OPERATION_MESSAGE_MS);
    _prompts.information(this, QStringLiteral("Database Name Updated"), report);
}

void MainWindow::_show_text_file(const QString& title, const fs::path& file_path) {
    ui::TextFileDialog dialog(title, file_path, this);
    // The result is ignored: the dialog only shows text.
    _run_dialog(dialog);
}

void MainWindow::_show_about_if_password_not_configured() {
    // Once a password is set, the About text is not shown again at start-up or after a restore or
    // reset.
    if (security.is_configured()) return;
    _show_text_file(ABOUT_TITLE, _source_directory / ABOUT_FILE);
}

void MainWindow::_schedule_about_check() {
    // Deferred to the event loop: it runs once the window is shown and any
    // box of the calling flow has closed; at start-up only once the window
    // stands where the user sees it, so that the text opens centred over it.
    QTimer::singleShot(0, this, [this] {
        // once_on_screen holds the text back until the window is on screen.
        ui::once_on_screen(*this, [this] {
            _guarded(QStringLiteral("About"), [this] { _show_about_if_password_not_configured(); });
        });
    });
}

}  // namespace vaspen

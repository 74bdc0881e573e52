// Renders every dialog, the welcome tab in its three looks and the main
// window in its main states to PNG files under the build folder
// (tests/screens), so that anyone can see what a user sees.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "common/path_text.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "store/write_ahead_log.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "support/unlocked_store.h"
#include "ui/change_password_dialog.h"
#include "ui/database_name_dialog.h"
#include "ui/fake_prompts.h"
#include "ui/health_indicator.h"
#include "ui/main_window_access.h"
#include "ui/modal_driver.h"
#include "ui/password_dialog.h"
#include "ui/prompts.h"
#include "ui/scripted_dialogs.h"
#include "ui/text_file_dialog.h"
#include "ui/user_input.h"
#include "ui/welcome_tab.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"

namespace vaspen::ui {
namespace {

// Creates the screens folder if needed, shows the widget and handles pending events once so layout
// and painting are done before the grab. The image is saved as name.png, and a failed save reports
// the path it tried. A failed mkpath returns from this helper only, not from the calling test.
void save(QWidget& widget, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
    widget.show();
    QCoreApplication::processEvents();
    const QString path = QStringLiteral(VASPEN_SCREENS_DIR "/") + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(Screens, Dialogs) {
    // One set of fake prompts serves every dialog below; each dialog lives only in its own block,
    // so each is destroyed before the next is built.
    test::FakePrompts prompts;
    {
        // The true and false second argument pick the two looks saved as setup and unlock.
        PasswordDialog dialog(prompts, true);
        // Text is entered so the saved setup picture has a filled password field, unlike the empty
        // unlock one.
        test::type_text(dialog.password_edit(), QStringLiteral("secret"));
        save(dialog, QStringLiteral("password_dialog_setup"));
    }
    {
        PasswordDialog dialog(prompts, false);
        save(dialog, QStringLiteral("password_dialog_unlock"));
    }
    {
        // The designated initialiser replaces the dialog's title and message for the backup case.
        PasswordDialog dialog(
            prompts, false, nullptr,
            {.title = QStringLiteral("Backup Password"),
             .message = QStringLiteral("Enter the password belonging to the selected backup. "
                                       "Vaspen will validate it before replacing any data.")});
        save(dialog, QStringLiteral("password_dialog_backup"));
    }
    {
        ChangePasswordDialog dialog(prompts);
        save(dialog, QStringLiteral("change_password_dialog"));
    }
    {
        DatabaseNameDialog dialog(prompts, QStringLiteral("Family Archive"),
                                  QStringLiteral("vaspen.db"));
        // The rename box is ticked before the grab, so the picture shows it checked.
        dialog.rename_file_check()->setChecked(true);
        save(dialog, QStringLiteral("database_name_dialog"));
    }
    // This folder holds the help text for both text dialogs and is removed when the test ends,
    // after both have been destroyed.
    QTemporaryDir dir;
    const std::filesystem::path help = test::temp_path(dir) / "about.txt";
    // CR LF line endings and a 200-character line with no blank are written, so the dialog shows
    // how such a file looks.
    test::write_bytes(help, "Vaspen\r\n\r\nA secure data manager.\r\n" + std::string(200, '-'));
    {
        TextFileDialog dialog(QStringLiteral("Vaspen - About and Terms"), help);
        save(dialog, QStringLiteral("text_file_dialog"));
    }
    {
        // Nothing is written at this path, so this dialog is given a file that does not exist.
        TextFileDialog dialog(QStringLiteral("Vaspen - How to Use"),
                              test::temp_path(dir) / "instructions.txt");
        save(dialog, QStringLiteral("text_file_dialog_missing"));
    }
}

// Four images come out of this test, one each for no password, unlocked, a long name and locked.
TEST(Screens, WelcomeTabInItsThreeLooks) {
    QTemporaryDir empty_dir;
    // A database over an empty folder is never initialised, which gives the look with no password
    // set.
    Database no_password(test::temp_path(empty_dir) / "vaspen.db");
    SecurityService no_password_security(no_password);
    {
        WelcomeTab tab(no_password, no_password_security);
        // The same 1400 by 900 size is used for the main window, so the tab is pictured at the
        // width it gets there.
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_no_password"));
    }
    test::UnlockedStore store;
    // One row goes in directly through SQL, stamped with the same instant that the main window's
    // fixed clock returns.
    store.database.execute(QStringLiteral(
        "INSERT INTO vaspen (vp_mainCategory, vp_subCategory1, vp_key, vp_value, "
        "vp_updated) VALUES ('Bank', 'Online', 'user', 'v', '2026-12-13 09:05:07')"));
    {
        WelcomeTab tab(store.database, store.security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_unlocked"));
    }
    // A name of 95 characters without a blank wraps inside the card.
    store.database.update_identity(
        QStringLiteral("TheSmithFamilyHouseholdAccountsInsurancePoliciesPensionsSavingsAndPropert"
                       "yRecordsFrom1990To2026"),
        false, {});
    {
        WelcomeTab tab(store.database, store.security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_long_name"));
    }
    // After the lock the tab is built afresh, so it reads the locked state as it is constructed.
    store.lock();
    {
        WelcomeTab tab(store.database, store.security);
        tab.resize(1400, 900);
        save(tab, QStringLiteral("welcome_tab_locked"));
    }
}

// The whole program over a store in a fresh data directory, as start-up builds it.
struct Program {
    // Runs after every member below is built, since the constructor body follows member
    // initialisation.
    Program() { database.initialize(); }

    MainWindow& open() {
        // The close handler is queued before the window exists, so it is waiting when the window
        // runs its first dialog on a store with no password.
        if (!security.is_configured()) dialogs.then(test::close_dialog);  // the about text
        // The clock always returns 2026-12-13 09:05:07, so every time the window shows is the same
        // on each run.
        window = std::make_unique<MainWindow>(
            database, security, vaspen_service, notes_events_service, paths, prompts,
            [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)); }, dialogs.runner());
        window->resize(1400, 900);
        window->show();
        // Three passes let events posted while earlier ones are handled also run before the caller
        // grabs the window.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return *window;
    }

    // Members are built in declaration order and destroyed in reverse. The folder therefore exists
    // before the paths are made from it, and it outlives the window and the database.
    QTemporaryDir dir;
    AppPaths paths = make_app_paths(test::temp_path(dir), test::temp_path(dir) / "data");
    Database database{paths.DATABASE_PATH};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    test::FakePrompts prompts;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Through the window as the user meets them, over a locked store with
// another store's log beside it: the request to unlock before a restore,
// with its way on, and the box that names the log set aside by the unlock.
// Each is saved as it opens, then left with Escape.
TEST(Screens, TheBoxesOfALogSetAsideAndOfARestoreThatAsksForTheUnlock) {
    Program program;
    // The program's store is encrypted, so the window starts locked.
    test::make_encrypted_store(program.paths.DATABASE_PATH);
    const std::filesystem::path other = program.paths.DATA_DIRECTORY / "other.db";
    test::make_encrypted_store(other);
    // The log beside this store is written from an edit to the other store, so it belongs to a
    // different database.
    test::write_file(store::log_path(program.paths.DATABASE_PATH),
                     test::log_of_edit(other, [](SqlCipherConnection& c) {
                         c.execute(QStringLiteral("CREATE TABLE grown (x)"));
                     }));
    // The program's own prompts are used instead of FakePrompts, so the boxes really open and the
    // driver below can catch them.
    QtPrompts prompts;
    MainWindow window(
        program.database, program.security, program.vaspen_service, program.notes_events_service,
        program.paths, prompts, [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)); },
        program.dialogs.runner());
    window.show();
    const auto saving = [](const char* name) {
        // The name is a string literal, so the captured pointer stays valid. A failed mkpath ends
        // only this handler, and Escape still closes each box after its picture is taken.
        return [name](QWidget& modal) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
            EXPECT_TRUE(modal.grab().save(QStringLiteral(VASPEN_SCREENS_DIR "/") +
                                          QLatin1String(name) + QStringLiteral(".png")));
            test::press_key(modal, Qt::Key_Escape);
        };
    };
    {
        // Each driver lives for its block only, covering just the one action triggered inside it.
        test::ModalDriver driver(saving("unlock_required_box"));
        // Restoring while the store is locked brings up the request to unlock first.
        window.restore_database_action->trigger();
    }
    // The unlock's password dialog is answered with the fixture password through the scripted
    // dialogs.
    program.dialogs.then(test::enter_password(test::FIXTURE_PASSWORD));
    {
        test::ModalDriver driver(saving("log_not_read_box"));
        window.password_action->trigger();
    }
    // The unlock still succeeds although the foreign log was set aside.
    EXPECT_TRUE(program.security.is_unlocked());
}

TEST(Screens, MainWindowInItsMainStates) {
    {
        // The program, window included, is destroyed at the end of this block, before the second
        // one is built.
        Program program;
        save(program.open(), QStringLiteral("main_window_no_password"));
    }
    Program program;
    // The encrypted store is made before open, so the window opens locked, and security is
    // configured, so no about text is queued.
    test::make_encrypted_store(program.paths.DATABASE_PATH);
    MainWindow& window = program.open();
    save(window, QStringLiteral("main_window_locked"));

    // The unlock is done directly on the service, bypassing the window. That is why the actions
    // and the welcome tab are refreshed by hand further down.
    program.security.unlock(test::FIXTURE_PASSWORD);
    const struct {
        const char *entity, *main, *key, *value, *status;
    } entries[] = {{"Bank", "Online", "username", "alice.m", "Active"},
                   {"Bank", "Online", "password", "Tr0ub4dor&3", "Active"},
                   {"Bank", "Cards", "card pin code", "4821", "Review"},
                   {"Home", "Utilities", "electricity account", "EL-20931-77", "New"},
                   {"Work", "Laptop", "asset tag", "WK-5512", "InActive"}};
    // Five entries over three top categories, with four different statuses.
    for (const auto& e : entries)
        program.vaspen_service.create_entry({.main_category = QString::fromUtf8(e.entity),
                                             .subcategory1 = QString::fromUtf8(e.main),
                                             .subcategory2 = {},
                                             .subcategory3 = {},
                                             .key = QString::fromUtf8(e.key),
                                             .value = QString::fromUtf8(e.value),
                                             .notes = {},
                                             .status = QString::fromUtf8(e.status)});
    // The deadlines fall before, on and after the clock's 2026-12-13, and one has none. One note
    // also has an empty subcategory and status.
    const struct {
        const char *main, *sub, *note, *deadline, *status;
    } notes[] = {{"Home", "Insurance", "Renew the house insurance", "2026-12-01", "Not Complete"},
                 {"Work", "Review", "Prepare the yearly review", "2026-12-13", "In Progress"},
                 {"Family", "", "Book the summer holiday", "2027-03-31", ""},
                 {"Car", "Service", "Winter tyres fitted", "", "Complete"}};
    for (const auto& n : notes)
        program.notes_events_service.create_entry({.main_category = QString::fromUtf8(n.main),
                                                   .subcategory = QString::fromUtf8(n.sub),
                                                   .event_note = QString::fromUtf8(n.note),
                                                   .deadline = QString::fromUtf8(n.deadline),
                                                   .status = QString::fromUtf8(n.status)});
    MainWindowTestAccess::refresh_security_actions(window, false);
    ui::refresh_welcome_tab_safely(*window.welcome_tab, program.prompts, &window);
    save(window, QStringLiteral("main_window_unlocked_welcome"));
    window.tabs->setCurrentIndex(window.data_tab_index);
    save(window, QStringLiteral("main_window_unlocked_keys_and_values"));
    window.tabs->setCurrentIndex(window.notes_events_tab_index);
    save(window, QStringLiteral("main_window_unlocked_notes_and_events"));

    window.tabs->setCurrentIndex(window.welcome_tab_index);
    // A message longer than the footer: cut, with the version notice in view.
    MainWindowTestAccess::show_status_message(
        window,
        QStringLiteral("Database backup saved: ") +
            path_text(program.paths.DATA_DIRECTORY / "backups" / "family" / "archive" /
                      "household_accounts_insurance_pensions_savings_property" /
                      "vaspen_backup_2026-12-13_090507_before_the_yearly_review_of_everything.db"),
        0);
    save(window, QStringLiteral("main_window_long_message"));

    // The smallest window with the longest name the name dialog allows: the
    // name gives way, the message stays whole.
    const QString display_name = program.database.display_name();
    // A name of 100 N characters is set, and the window drops to 1280 by 800, so the name and the
    // status message compete for the footer.
    program.database.update_identity(QString(100, u'N'), false, {});
    window.resize(1280, 800);
    MainWindowTestAccess::refresh_security_actions(window, false);
    ui::refresh_welcome_tab_safely(*window.welcome_tab, program.prompts, &window);
    MainWindowTestAccess::show_status_message(
        window,
        QStringLiteral(
            "Database restored successfully. Unlock it using the restored database password."),
        0);
    save(window, QStringLiteral("main_window_long_name_1280"));
    window.tabs->setCurrentIndex(window.data_tab_index);
    save(window, QStringLiteral("main_window_keys_and_values_1280"));
    window.tabs->setCurrentIndex(window.welcome_tab_index);
    // The earlier name is put back and shown again, so later images carry the usual name.
    program.database.update_identity(display_name, false, {});
    MainWindowTestAccess::refresh_security_actions(window, false);
    ui::refresh_welcome_tab_safely(*window.welcome_tab, program.prompts, &window);

    // Renaming a table the store expects makes the next health check fail.
    program.database.execute(QStringLiteral("ALTER TABLE notes_events RENAME TO notes_elsewhere"));
    // Emitting the timer's timeout runs the check now instead of after its interval.
    QMetaObject::invokeMethod(window.database_health_timer, "timeout");
    save(window, QStringLiteral("main_window_health_failed"));

    // Locked from the Keys and Values tab after use: no decrypted row may stay.
    program.database.execute(
        QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
    window.tabs->setCurrentIndex(window.data_tab_index);
    window.lock_action->trigger();
    save(window, QStringLiteral("main_window_locked_after_use"));
    // The tab is chosen again after the first locked image, so the second one pictures Keys and
    // Values itself.
    window.tabs->setCurrentIndex(window.data_tab_index);
    save(window, QStringLiteral("main_window_locked_after_use_keys_and_values"));
}

// The narrowest window after a backup made through the menu, unlocked and
// then with a failing health check: every part of the footer whole.
TEST(Screens, MainWindowAtItsLeastWidthAfterABackup) {
    Program program;
    test::make_encrypted_store(program.paths.DATABASE_PATH);
    program.security.unlock(test::FIXTURE_PASSWORD);
    // The store is unlocked before open, so the window starts unlocked with no about text.
    MainWindow& window = program.open();
    // The file name and the OK are queued before the trigger, since the backup asks for them while
    // it runs.
    program.prompts.answer_file(path_text(program.paths.DATA_DIRECTORY / "backup.db"));
    program.prompts.answer(QMessageBox::Ok);
    window.backup_database_action->trigger();
    // QWidget::resize keeps to the minimum size, so a width of 1 gives the window its least width.
    window.resize(1, 900);
    save(window, QStringLiteral("main_window_least_width_after_backup"));
    program.database.execute(QStringLiteral("ALTER TABLE notes_events RENAME TO notes_elsewhere"));
    QMetaObject::invokeMethod(window.database_health_timer, "timeout");
    // The resize is repeated after the failed check, so the window takes whatever least width the
    // new footer needs.
    window.resize(1, 900);
    save(window, QStringLiteral("main_window_least_width_health_failed"));
}

}  // namespace
}  // namespace vaspen::ui

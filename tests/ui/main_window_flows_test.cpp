// The main window's file-level flows over a real store: set password and
// unlock, change password, lock and close with the backup reminder, backup,
// restore and reset; each with its exact boxes and footer, what the files on
// disk hold, and the window brought to the store's real state after a failure;
// and the real file chooser of every flow, the tabs' included.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/journal.h"
#include "store/write_ahead_log.h"
#include "support/disk_checks.h"
#include "support/file_size_limit.h"
#include "support/legacy_fixtures.h"
#include "support/store_checks.h"
#include "ui/main_window_fixture.h"
#include "ui/password_dialog.h"

namespace vaspen::test {
namespace {

// Kept apart from the fixture's password so that opens_with can tell which password a file on disk
// takes. Backups get this one, and so does the new side of a password change.
const QString OTHER_PASSWORD = QStringLiteral("another secret 22");
// The reminder's exact words, compared in full by the lock and close tests. make_backup_due makes
// it due by marking a record updated one day before the fixture clock while no backup time is
// recorded.
const QString REMINDER = QStringLiteral(
    "You have not backed up the database in 14 days - there are recent changes made within "
    "that period.  Would you like to backup now?");
// Both database choosers, backup and restore, get this filter. The chooser test splits it on ";;"
// and expects its first entry to be the selected one.
const QString FILTER = QStringLiteral("SQLite Database (*.db);;All Files (*)");

// Each helper here queues the answers first and triggers second. The fake prompts and scripted
// dialogs are asked while trigger() runs, so an answer queued after the trigger would never be
// seen by the flow.
class MainWindowFlowsTest : public MainWindowTest {
protected:
    // What the window shows while locked: record tabs disabled and emptied.
    void expect_shown_locked(MainWindow& w) {
        // Shared by lock, failed password change, restore, reset and naming. Any flow that leaves
        // the store locked must also bring every one of these controls to this state.
        EXPECT_EQ(w.password_action->text(), QStringLiteral("&Unlock Password..."));
        EXPECT_TRUE(w.password_action->isEnabled());
        EXPECT_FALSE(w.lock_action->isEnabled());
        // Both record tabs are disabled, and the next two checks show their tables were also
        // emptied, so no row loaded while unlocked stays on screen.
        EXPECT_FALSE(w.tabs->isTabEnabled(w.data_tab_index));
        EXPECT_FALSE(w.tabs->isTabEnabled(w.notes_events_tab_index));
        EXPECT_EQ(w.data_tab->data_table->rowCount(), 0);
        EXPECT_EQ(w.notes_events_tab->table->rowCount(), 0);
        // The window moves back to the welcome tab, even when the data or notes tab was the
        // current one before.
        EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);
        // The welcome tab's entry count is cleared rather than left at the number read while
        // unlocked.
        EXPECT_TRUE(w.welcome_tab->value_label(QStringLiteral("Stored entries"))->text().isEmpty());
    }
    // An unlocked store with one record of each kind, not due for a backup,
    // in a shown window.
    MainWindow& open_unlocked_with_a_record() {
        // The store is encrypted with the fixture password and unlocked before the window exists,
        // so open() expects no about dialog.
        configure_and_unlock();
        add_entry(QStringLiteral("user"));
        notes_events_service.create_entry({.main_category = QStringLiteral("Home"),
                                           .subcategory = {},
                                           .event_note = QStringLiteral("Renew the insurance"),
                                           .deadline = {},
                                           .status = {}});
        // Pushing every update time into the past means the backup reminder is not due. Lock and
        // close in these tests then raise no reminder box, and the box counts stay exact.
        database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
        MainWindow& w = open();
        // The window is shown and the event loop settled so layouts and deferred checks have run
        // before a flow starts.
        w.show();
        settle();
        // The data tab is made current so that a test can see whether a flow sends the window back
        // to the welcome tab.
        w.tabs->setCurrentIndex(w.data_tab_index);
        return w;
    }
    // The restore's confirmation, the first custom box, with `first`: what
    // the restore does first with the current database.
    void expect_restore_confirmation(MainWindow& w, const QString& first, std::size_t index = 0) {
        // This sentence is always present. A non-empty `first` is joined to it after one space. An
        // empty one leaves it alone, which is the case with no password set and after a reset.
        const QString replaces = QStringLiteral(
            "The selected backup will replace all current data and password settings.");
        // The restore confirmation shares its shape with the reset's: a destructive button named
        // like the box's title, and Cancel.
        expect_destructive_confirmation(prompts.custom_box_at(index), w,
                                        QStringLiteral("Restore Database"),
                                        QStringLiteral("Replace the current database?"),
                                        first.isEmpty() ? replaces : replaces + u' ' + first);
    }
    // The request to unlock before a restore, with its way on for a store that
    // cannot be unlocked, Cancel its default and escape button.
    void expect_unlock_required(const FakePrompts::Custom& box, MainWindow& w) {
        // The box must belong to the main window, so it is modal over it.
        EXPECT_EQ(box.parent, &w);
        EXPECT_EQ(box.box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.box.title, QStringLiteral("Unlock Required"));
        EXPECT_EQ(box.box.text, QStringLiteral("Unlock the current database before restoring a "
                                               "backup so Vaspen can create a verified safety "
                                               "backup first."));
        EXPECT_EQ(box.box.informative_text,
                  QStringLiteral("If it cannot be unlocked (a forgotten password, a damaged file "
                                 "or one made by a newer version of Vaspen), the backup can be "
                                 "restored all the same: Vaspen then keeps an unchanged copy of "
                                 "the current database, and of the log file beside it, which "
                                 "cannot be verified. Nothing is deleted."));
        // The accept-role button comes first and Cancel second. Indices 0 and 1 below refer to
        // this order.
        EXPECT_EQ(box.box.buttons,
                  (std::vector<ui::BoxButton>{
                      ui::BoxButton::custom(QStringLiteral("Restore Without Unlocking..."),
                                            QMessageBox::AcceptRole),
                      ui::BoxButton::standard_button(QMessageBox::Cancel)}));
        // Index 1 is Cancel, so neither Return nor Escape alone restores without an unlock.
        EXPECT_EQ(box.box.default_button, 1);
        EXPECT_EQ(box.box.escape_button, 1);
    }
    // Unlocks through the Security menu with the right password a store whose
    // file is damaged, answering its box.
    void unlock_finding_damage(MainWindow& w, const QString& password = PASSWORD) {
        // Queued in order: the password for the unlock dialog, then OK for the damage box that the
        // correct password brings up.
        dialogs.then(enter_password(password));
        prompts.answer(QMessageBox::Ok);
        w.password_action->trigger();
        // ASSERT rather than EXPECT: the steps after this rely on the window having found the
        // store damaged, and they would mislead if it had not.
        ASSERT_EQ(last_box().title, QStringLiteral("Database Damaged"));
    }
    // Gives the text form of a file in the data directory, the same form the boxes and the
    // recorded file requests carry.
    QString data_path(const char* name) const { return path_text(paths.DATA_DIRECTORY / name); }
    // This is the name of the first safety backup a restore makes at the fixture clock. Later
    // restores in the same clock second add "_1", "_2" and so on, as the tests below expect.
    fs::path safety_backup() const {
        return paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090507.db";
    }
    // The box of a restore that put the backup in place and ended locked.
    static QString restore_incomplete(const QString& reason, const fs::path& safety) {
        // Used where the backup already replaced the file but the flow ended locked. The reason
        // sits between the fixed lead and the notice to unlock with the restored password, and the
        // safety backup's path closes the text.
        return QStringLiteral(
                   "The backup is now the active database, but the restore did not "
                   "complete:\n\n") +
               reason +
               QStringLiteral(
                   "\n\nThe database is locked. Unlock it using the restored "
                   "database password.\n\nSafety backup of the previous database:\n") +
               path_text(safety);
    }
    // Restores `backup` with `password` through the File menu, confirming
    // the restore and answering its closing box with OK.
    void restore_answering_ok(MainWindow& w, const fs::path& backup, const QString& password) {
        // Four answers, in the order the flow asks: the chosen file, the confirmation's button,
        // the backup's password, and OK for the closing box.
        prompts.answer_file(path_text(backup));
        prompts.answer_custom(QStringLiteral("Restore Database"));
        dialogs.then(enter_password(password));
        prompts.answer(QMessageBox::Ok);
        w.restore_database_action->trigger();
    }
    // The confirmation of restore and reset: a warning with the destructive
    // button, named as the box, first and Cancel as default and escape button.
    void expect_destructive_confirmation(const FakePrompts::Custom& box, MainWindow& w,
                                         const QString& title, const QString& text,
                                         const QString& informative_text) {
        // The same checks cover both restore and reset. Only the title, text and informative text
        // differ between the two.
        EXPECT_EQ(box.parent, &w);
        EXPECT_EQ(box.box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.box.title, title);
        EXPECT_EQ(box.box.text, text);
        EXPECT_EQ(box.box.informative_text, informative_text);
        // The destructive button's label is the box title itself, so answer_custom can pick it by
        // that title.
        EXPECT_EQ(box.box.buttons, (std::vector<ui::BoxButton>{
                                       ui::BoxButton::custom(title, QMessageBox::DestructiveRole),
                                       ui::BoxButton::standard_button(QMessageBox::Cancel)}));
        // Index 1 is Cancel. Return and Escape both land on the side that changes nothing.
        EXPECT_EQ(box.box.default_button, 1);
        EXPECT_EQ(box.box.escape_button, 1);
    }
};

// ---- Set password, unlock ---------------------------------------------------------------

TEST_F(MainWindowFlowsTest, SetPasswordUnlocksAndOpensTheKeysAndValuesTabLater) {
    // No password is configured, so open() also closes the about text that the deferred check
    // shows.
    MainWindow& w = open();
    // Closing the set-password dialog is a cancel: nothing is stored, and no footer message
    // appears.
    dialogs.then(close_dialog);
    w.password_action->trigger();
    EXPECT_FALSE(security.is_configured());
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    dialogs.then(enter_password(OTHER_PASSWORD));
    w.password_action->trigger();
    const ScriptedDialogs::Run& run = dialogs.last_run();
    EXPECT_EQ(run.class_name, QStringLiteral("vaspen::ui::PasswordDialog"));
    EXPECT_EQ(run.title, QStringLiteral("Set Encryption Password"));
    EXPECT_EQ(run.parent, &w);
    EXPECT_TRUE(security.is_unlocked());
    // The file on disk must open with the new password, not only the service report itself
    // unlocked.
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    // A first password set raises no box; the footer message alone reports it.
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Encryption password set and unlocked."));
    // This message stays for 5000 ms. The password change, backup, restore and reset messages
    // below use 8000 ms.
    EXPECT_EQ(w.status_message_timer->interval(), 5000);
    // Once unlocked, the password action reads "Unlock" and is disabled; the lock action takes
    // over.
    EXPECT_EQ(w.password_action->text(), QStringLiteral("&Unlock Password..."));
    EXPECT_FALSE(w.password_action->isEnabled());
    EXPECT_TRUE(w.tabs->isTabEnabled(w.data_tab_index));
    // The footer reads: name | file | lock state | health.
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Unlocked | OK"));
    // The switch to the data tab is deferred on login_transition_timer. fire() runs its timeout at
    // once, so the switch is seen without waiting out the interval.
    EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);
    EXPECT_TRUE(w.login_transition_timer->isActive());
    fire(w.login_transition_timer);
    EXPECT_EQ(w.tabs->currentIndex(), w.data_tab_index);
}

TEST_F(MainWindowFlowsTest, UnlockRefusesAWrongPasswordThenUnlocksAndALockStopsTheSwitch) {
    configure_and_unlock();
    add_entry(QStringLiteral("user"));
    // An old update time keeps the backup reminder from asking during the lock at the end of this
    // test.
    database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
    // Locked before the window is built, so the window starts in the locked state with a password
    // set.
    security.lock();
    MainWindow& w = open();
    w.show();
    settle();

    dialogs.then(enter_password(QStringLiteral("wrong password")));
    prompts.answer(QMessageBox::Ok);
    // While the store is locked, the welcome tab's button opens the unlock dialog. The dialog
    // title checked below proves that.
    QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    EXPECT_EQ(dialogs.last_run().title, QStringLiteral("Unlock Encryption"));
    // Exactly one box: the warning. A refused password starts no tab switch and sets no footer
    // message.
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Incorrect Password"),
               QStringLiteral("The password is incorrect."));
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    EXPECT_FALSE(w.login_transition_timer->isActive());

    dialogs.then(enter_password(PASSWORD));
    // The right password adds no box; the count checked below stays at one.
    QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption unlocked."));
    // Loaded, and hidden until the user sets a filter.
    ASSERT_EQ(w.data_tab->data_table->rowCount(), 1);
    EXPECT_TRUE(w.data_tab->data_table->isRowHidden(0));
    EXPECT_EQ(w.welcome_tab->value_label(QStringLiteral("Stored entries"))->text(),
              QStringLiteral("1"));

    // The welcome button now locks; within the 1200 ms the switch never happens.
    QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    EXPECT_FALSE(security.is_unlocked());
    // The unlock just started the transition timer. The lock stops it, so the data tab never opens
    // over a locked store.
    EXPECT_FALSE(w.login_transition_timer->isActive());
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption locked."));
    // The lock's message also keeps the 5000 ms interval.
    EXPECT_EQ(w.status_message_timer->interval(), 5000);
    expect_shown_locked(w);
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST_F(MainWindowFlowsTest, UnlockThroughTheRealDialog) {
    configure();
    // Built without the dialog runner, the window runs the real PasswordDialog modally. The store
    // is configured, so no about dialog appears at start.
    window = std::make_unique<MainWindow>(database, security, vaspen_service, notes_events_service,
                                          paths, prompts, [this] { return now; });
    // ModalDriver gets each modal widget when it is shown. It types the password and clicks OK,
    // which lets trigger() below return.
    ModalDriver driver([](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Unlock Encryption"));
        type_text(dynamic_cast<ui::PasswordDialog&>(modal).password_edit(), PASSWORD);
        click_button(modal, QStringLiteral("OK"));
    });
    window->password_action->trigger();
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(window->operation_status_label->text(), QStringLiteral("Encryption unlocked."));
}

// A legacy plaintext file is upgraded by its first unlock. The box names the copy kept in the old
// format once, and only once.
TEST_F(MainWindowFlowsTest, ALegacyFileIsMigratedAndItsSafetyCopyNamedOnce) {
    make_legacy_plaintext(paths.DATABASE_PATH);
    MainWindow& w = open();
    dialogs.then(enter_password(PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.password_action->trigger();
    // SecurityService records where the migration left its copy of the old file.
    ASSERT_TRUE(security.last_migration_backup().has_value());
    const fs::path safety_copy = *security.last_migration_backup();
    // The copy keeps the legacy format while the active file no longer has it, so both halves of
    // the migration are checked on disk.
    EXPECT_TRUE(Database::is_legacy_database(safety_copy));
    EXPECT_FALSE(Database::is_legacy_database(paths.DATABASE_PATH));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database migrated to SQLCipher and unlocked."));
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Encryption Upgraded"),
               QStringLiteral("The database was migrated successfully to full SQLCipher "
                              "encryption.\n\nSafety backup in the previous format:\n") +
                   path_text(safety_copy));
    // The box must name the copy in the same form path_names gives for its path text.
    EXPECT_EQ(last_box().named(), path_names(path_text(safety_copy)));

    // A later unlock in the same run is an ordinary one.
    database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
    // Lock, then unlock again with the same password.
    w.lock_action->trigger();
    dialogs.then(enter_password(PASSWORD));
    w.password_action->trigger();
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption unlocked."));
    // No second migration box: the count is still the one from the first unlock.
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST_F(MainWindowFlowsTest, AFirstPasswordOverALegacyFileWithoutItsKeysNamesTheCopy) {
    // With keys(0) the window takes the set-password path: OTHER_PASSWORD becomes the password,
    // and the status says set, not migrated. The migration copy is still made and named.
    make_legacy_plaintext(paths.DATABASE_PATH, LegacyOptions().keys(0));
    MainWindow& w = open();
    dialogs.then(enter_password(OTHER_PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.password_action->trigger();
    ASSERT_TRUE(security.last_migration_backup().has_value());
    EXPECT_TRUE(fs::exists(*security.last_migration_backup()));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Encryption password set and unlocked."));
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Encryption Upgraded"),
               QStringLiteral("The database was migrated successfully to full SQLCipher "
                              "encryption.\n\nSafety backup in the previous format:\n") +
                   path_text(*security.last_migration_backup()));
}

// Each failure here comes alone: one Critical box with the store's own sentence, no footer
// message, and the store stays locked.
TEST_F(MainWindowFlowsTest, OtherUnlockFailuresShowTheirOwnTextAlone) {
    make_legacy_plaintext(paths.DATABASE_PATH);
    // The stored iteration count becomes a word instead of a number, so the legacy password
    // configuration cannot be read.
    edit_legacy(paths.DATABASE_PATH, [](LegacyConnection& connection) {
        connection.execute(QStringLiteral("UPDATE app_metadata SET value = 'many' WHERE key = ?"),
                           {ITERATIONS_KEY});
    });
    MainWindow& w = open();
    dialogs.then(enter_password(PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.password_action->trigger();
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Security Error"),
               QStringLiteral("The legacy password configuration is invalid."));
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
}

// ---- Change password -------------------------------------------------------------------

TEST_F(MainWindowFlowsTest, ChangePasswordWhileLockedUnlocksUnderTheNewPassword) {
    // Configured but never unlocked, the window starts locked.
    configure();
    MainWindow& w = open();
    // Closing the change dialog cancels: no box, and nothing changes.
    dialogs.then(close_dialog);
    w.change_password_action->trigger();
    EXPECT_TRUE(prompts.messages().empty());

    // The welcome tab is made current so the test can see that a change, unlike an unlock, stays
    // there.
    w.tabs->setCurrentIndex(w.welcome_tab_index);
    dialogs.then(enter_password_change(PASSWORD, OTHER_PASSWORD));
    prompts.answer(QMessageBox::Ok);
    // The change is made while locked, and it leaves the store unlocked under the new password.
    w.change_password_action->trigger();
    EXPECT_EQ(dialogs.last_run().class_name, QStringLiteral("vaspen::ui::ChangePasswordDialog"));
    EXPECT_EQ(dialogs.last_run().parent, &w);
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    EXPECT_TRUE(w.tabs->isTabEnabled(w.data_tab_index));
    EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);
    // No transition timer here, so the window stays on the welcome tab.
    EXPECT_FALSE(w.login_transition_timer->isActive());
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Encryption password changed successfully."));
    // The password change's message uses the 8000 ms interval.
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Password Changed"),
               QStringLiteral("The password was changed and the complete SQLCipher database was "
                              "re-encrypted successfully."));
}

TEST_F(MainWindowFlowsTest, ChangePasswordThroughTheRealDialog) {
    configure_and_unlock();
    window = std::make_unique<MainWindow>(database, security, vaspen_service, notes_events_service,
                                          paths, prompts, [this] { return now; });
    // The confirmation box is answered before the modal runs, because it comes after the dialog
    // closes with OK.
    prompts.answer(QMessageBox::Ok);
    // All three fields are filled through the real ChangePasswordDialog: current, new and
    // confirmation.
    ModalDriver driver([this](QWidget& modal) {
        EXPECT_EQ(modal.parentWidget(), window.get());
        auto& change = dynamic_cast<ui::ChangePasswordDialog&>(modal);
        type_text(change.current_password_edit(), PASSWORD);
        type_text(change.new_password_edit(), OTHER_PASSWORD);
        type_text(change.confirm_password_edit(), OTHER_PASSWORD);
        click_button(modal, QStringLiteral("OK"));
    });
    window->change_password_action->trigger();
    EXPECT_EQ(last_box().title, QStringLiteral("Password Changed"));
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
}

// Each failure leaves a different state, so each is checked against both the file on disk and the
// window.
TEST_F(MainWindowFlowsTest, ChangePasswordFailures) {
    MainWindow& w = open_unlocked_with_a_record();
    const QString lead = QStringLiteral("The password could not be changed.");

    // A wrong current password is only a warning; the store and the window stay as they were.
    dialogs.then(enter_password_change(QStringLiteral("not the password"), OTHER_PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.change_password_action->trigger();
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Incorrect Password"),
               QStringLiteral("The current password is incorrect."));

    // Failing once the re-key has begun: the file now takes the new password,
    // the store is locked, and so is the window.
    {
        // While `fail` lives, the store fails at the named step; the boxes show its message as
        // "forced failure". Here it fails after the re-key, so the file already takes
        // OTHER_PASSWORD.
        const FailAt fail(Database::Step::rekeyed);
        dialogs.then(enter_password_change(PASSWORD, OTHER_PASSWORD));
        prompts.answer(QMessageBox::Ok);
        w.change_password_action->trigger();
    }
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Password Change Failed"),
               lead + QStringLiteral("\n\nThe password change did not complete. The database now "
                                     "opens with the new password."));
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    expect_shown_locked(w);
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    // Any other failure: no changes were saved. Here the file went away behind
    // the window, which then shows that no password is set.
    fs::remove(paths.DATABASE_PATH);
    // The file now opens with OTHER_PASSWORD, so that is the current password and the fixture's is
    // the new one. But the file was just removed.
    dialogs.then(enter_password_change(OTHER_PASSWORD, PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.change_password_action->trigger();
    // The lead sentence, then " No database changes were saved.", then the store's own reason.
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Password Change Failed"),
               lead +
                   QStringLiteral(" No database changes were saved.\n\nThe database does not "
                                  "exist: ") +
                   path_text(paths.DATABASE_PATH));
    // The missing file brings the window back to "no password set": Set Password is offered, and
    // change password is disabled.
    EXPECT_EQ(w.password_action->text(), QStringLiteral("Set &Password..."));
    EXPECT_FALSE(w.change_password_action->isEnabled());
}

// ---- Lock and close with the reminder -------------------------------------------------

TEST_F(MainWindowFlowsTest, LockAsksForTheDueBackupFirstAndLocksWhateverTheAnswer) {
    configure_and_unlock();
    // A recent update and no backup make the reminder due before the lock.
    make_backup_due();
    MainWindow& w = open();
    // The notes tab is made current so that expect_shown_locked proves the lock moved the window
    // to the welcome tab.
    w.tabs->setCurrentIndex(w.notes_events_tab_index);

    // No skips the backup, and the lock still goes ahead.
    prompts.answer(QMessageBox::No);
    w.lock_action->trigger();
    // Exactly one box, the reminder. Yes is its default button.
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(last_box(), &w, Kind::Question, QStringLiteral("Backup Reminder"), REMINDER,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption locked."));
    expect_shown_locked(w);

    // Yes runs the backup flow; cancelling its dialog still locks.
    security.unlock(PASSWORD);
    // The store was unlocked behind the window, so the window's actions are refreshed to the
    // unlocked state through the test seam before the next lock.
    Access::refresh_security_actions(w, false);
    // Yes opens the backup chooser. Nothing is queued for it, and the lock still completes.
    prompts.answer(QMessageBox::Yes);
    w.lock_action->trigger();
    // Only the backup chooser was opened; its caption matches the backup flow's.
    ASSERT_EQ(prompts.file_requests().size(), 1u);
    EXPECT_EQ(prompts.file_request_at(0).caption, QStringLiteral("Backup Database"));
    // Two boxes in all, both reminders. The cancelled backup adds none.
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption locked."));
}

TEST_F(MainWindowFlowsTest, CloseNeverRefusesAndAsksOnlyWhenABackupIsDue) {
    configure_and_unlock();
    // Unlocked, with nothing due.
    MainWindow& w = open();
    w.show();
    // Unlocked, nothing due: no question.
    w.login_transition_timer->start();
    // close() returns true, so the close event was accepted.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.login_transition_timer->isActive());
    EXPECT_TRUE(prompts.messages().empty());
    // The store is left to the quit notification.
    EXPECT_TRUE(security.is_unlocked());

    // The reminder is due from here on, for each of the closes below.
    make_backup_due();
    // Each answer still lets the window close. The reminder is asked each time.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        w.show();
        prompts.answer(answer);
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
        expect_box(last_box(), &w, Kind::Question, QStringLiteral("Backup Reminder"), REMINDER,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    }
    EXPECT_EQ(prompts.file_requests().size(), 1u);  // Yes opened the save dialog

    // A locked store never asks: the box count stays at the two reminders.
    security.lock();
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(prompts.messages().size(), 2u);
}

// ---- Backup -------------------------------------------------------------------------------

TEST_F(MainWindowFlowsTest, BackupProposesAStampedNameAndReportsTheFileWritten) {
    // The window is unlocked with one record, and no backup is due.
    MainWindow& w = open_unlocked_with_a_record();

    // An empty answer is a cancel: no box, no message, no file.
    prompts.answer_file({});
    w.backup_database_action->trigger();
    ASSERT_EQ(prompts.file_requests().size(), 1u);
    const FakePrompts::FileRequest& request = prompts.file_request_at(0);
    EXPECT_EQ(request.kind, ui::Prompts::FileKind::SaveFileName);
    EXPECT_EQ(request.parent, &w);
    EXPECT_EQ(request.caption, QStringLiteral("Backup Database"));
    // The proposed file lies in the data directory. Its name carries the fixture clock, formatted
    // as date, underscore, then hours, minutes and seconds.
    EXPECT_EQ(request.directory, data_path("vaspen_backup_2026-12-13_090507.db"));
    EXPECT_EQ(request.filter, FILTER);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    // A name typed with another suffix is written as ".db".
    const fs::path written = paths.DATA_DIRECTORY / "copy.db";
    // A name typed with another suffix is written under the same stem with ".db" instead. The
    // ".bak" file must not appear.
    prompts.answer_file(data_path("copy.bak"));
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    EXPECT_TRUE(opens_with(written, PASSWORD));
    EXPECT_FALSE(fs::exists(paths.DATA_DIRECTORY / "copy.bak"));
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Backup Complete"),
               QStringLiteral("The database backup was saved to:\n\n") + path_text(written));
    // The completion box names the written file in path_names form.
    EXPECT_EQ(last_box().named(), path_names(path_text(written)));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database backup saved: ") + path_text(written));
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    // Both the footer label and the welcome tab now show the fixture clock's time as the last
    // backup.
    EXPECT_EQ(w.last_backup_label->text(), QStringLiteral("Last Backup: 13/12/26 09:05:07"));
    EXPECT_EQ(w.welcome_tab->value_label(QStringLiteral("Last Backup"))->text(),
              QStringLiteral("13/12/26 09:05:07"));
}

// A ".db" name the flow derives itself gets its own replace question. A name typed with ".db" does
// not.
TEST_F(MainWindowFlowsTest, ADerivedNameThatExistsIsReplacedOnlyOnYes) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path existing = paths.DATA_DIRECTORY / "kept.db";
    write_bytes(existing, "not a database");

    // "kept" has no suffix, so the flow derives "kept.db", which already exists, and it asks.
    prompts.answer_file(data_path("kept"));
    // No leaves the existing bytes untouched and sets no footer message.
    prompts.answer(QMessageBox::No);
    w.backup_database_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(last_box(), &w, Kind::Question, QStringLiteral("Replace Backup File"),
               QStringLiteral("kept.db already exists. Replace it?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    EXPECT_EQ(last_box().named(), QStringList{QStringLiteral("kept.db")});
    EXPECT_EQ(read_bytes(existing), "not a database");
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    // Yes then OK: the file is replaced by a real backup, which opens with the fixture password.
    prompts.answer_file(data_path("kept"));
    prompts.answer(QMessageBox::Yes);
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    EXPECT_TRUE(opens_with(existing, PASSWORD));
    EXPECT_EQ(last_box().title, QStringLiteral("Database Backup Complete"));

    // The name as typed was the save dialog's to confirm: no second question.
    prompts.answer_file(data_path("kept.DB"));
    // Only the completion box's OK is queued. "kept.DB" ends in the suffix in another case and
    // counts as typed, so no replace question comes.
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    EXPECT_EQ(last_box().title, QStringLiteral("Database Backup Complete"));
}

TEST_F(MainWindowFlowsTest, BackupFailures) {
    // Configured but locked.
    configure();
    MainWindow& w = open();
    // Not unlocked: only the warning; the action stays disabled.
    w.backup_database_action->setEnabled(true);
    // The action is enabled by hand so that the flow's own guard is reached. That guard warns and
    // disables the action again.
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Unlock Required"),
               QStringLiteral("Unlock the database before creating a backup."));
    EXPECT_FALSE(w.backup_database_action->isEnabled());
    // The warning comes before any chooser opens.
    EXPECT_TRUE(prompts.file_requests().empty());

    security.unlock(PASSWORD);
    // The store was unlocked behind the window, so the actions are refreshed.
    Access::refresh_security_actions(w, false);
    // The active database file itself is chosen as the destination, and the flow refuses it.
    prompts.answer_file(data_path("vaspen.db"));
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Backup Failed"),
               QStringLiteral("The database could not be backed up:\n\nThe backup destination "
                              "cannot replace the active database."));
    // A refused backup sets no footer message.
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());

    // Saved, but the time could not be recorded.
    const fs::path written = paths.DATA_DIRECTORY / "saved.db";
    {
        // The file is written, but recording its time then fails.
        const FailAt fail(Database::Step::recording_time);
        prompts.answer_file(path_text(written));
        prompts.answer(QMessageBox::Ok);
        w.backup_database_action->trigger();
    }
    // The backup itself stands: it opens with the fixture password.
    EXPECT_TRUE(opens_with(written, PASSWORD));
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Last Backup Update Failed"),
               QStringLiteral("The database backup was saved successfully to:\n\n") +
                   path_text(written) +
                   QStringLiteral("\n\nHowever, the Last Backup date and time could not be "
                                  "stored:\n\nforced failure"));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database backup saved, but Last Backup could not be updated."));
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    // The label keeps "Never" because the store holds no backup time.
    EXPECT_EQ(w.last_backup_label->text(), QStringLiteral("Last Backup: Never"));
    EXPECT_EQ(database.last_backup_at(), std::nullopt);
}

// ---- Restore ------------------------------------------------------------------------------

TEST_F(MainWindowFlowsTest, RestoreAsksForTheFileTheConfirmationAndTheBackupPassword) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    // This backup opens only with OTHER_PASSWORD, so the two passwords below tell apart a wrong
    // password from a right one.
    make_encrypted_store(backup, OTHER_PASSWORD);

    // Every cancel ends silently: the file dialog, the box (escape), the password.
    prompts.answer_file({});
    // Three cancels in turn: the chooser, the confirmation by Escape, and the password dialog.
    w.restore_database_action->trigger();
    prompts.answer_file(path_text(backup));
    prompts.answer_custom_escape();
    w.restore_database_action->trigger();
    prompts.answer_file(path_text(backup));
    prompts.answer_custom(QStringLiteral("Restore Database"));
    dialogs.then(close_dialog);
    w.restore_database_action->trigger();
    // None of the three cancels shows a box or locks the store.
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(security.is_unlocked());

    // Index 0 is the first of the three chooser requests; all of them used the same settings.
    const FakePrompts::FileRequest& request = prompts.file_request_at(0);
    EXPECT_EQ(request.kind, ui::Prompts::FileKind::OpenFileName);
    EXPECT_EQ(request.parent, &w);
    EXPECT_EQ(request.caption, QStringLiteral("Restore Database"));
    // The restore chooser opens in the data directory itself, with no file proposed.
    EXPECT_EQ(request.directory, path_text(paths.DATA_DIRECTORY));
    EXPECT_EQ(request.filter, FILTER);
    // While unlocked, the confirmation promises a safety backup of the current database.
    expect_restore_confirmation(
        w, QStringLiteral("Vaspen will first create a safety backup of the current database."));
    const ScriptedDialogs::Run& password = dialogs.last_run();
    EXPECT_EQ(password.title, QStringLiteral("Backup Password"));
    EXPECT_EQ(password.parent, &w);

    // A wrong password: the warning with the store's sentence; nothing replaced.
    restore_answering_ok(w, backup, PASSWORD);
    // With the fixture password the backup does not open, and nothing is replaced.
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Backup Password Incorrect"),
               QStringLiteral("The backup password is incorrect or the backup is invalid."));
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);

    // The right one: the backup is in place, locked, with a safety backup of ours.
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    // The safety backup's name carries the fixture clock.
    const fs::path safety = paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090507.db";
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully.\n\nSafety backup of the "
                              "previous database:\n") +
                   path_text(safety));
    EXPECT_EQ(last_box().named(), path_names(path_text(safety)));
    // The backup is now active under its own password. The safety backup is our old data under
    // ours.
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    EXPECT_TRUE(opens_with(safety, PASSWORD));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database restored successfully. Unlock it using the restored "
                             "database password."));
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    // After a successful restore the window is locked, so the restored password must be used next.
    expect_shown_locked(w);
    // The about check runs, and shows nothing: a password is set.
    settle();
    EXPECT_FALSE(dialogs.pending());

    // Locked with a password: the request to unlock first; left, nothing more.
    prompts.answer_custom_escape();
    // The chooser count is kept so the test can show that leaving "Unlock Required" opens no
    // chooser.
    const std::size_t files_asked = prompts.file_requests().size();
    w.restore_database_action->trigger();
    expect_unlock_required(prompts.custom_boxes().back(), w);
    EXPECT_EQ(prompts.file_requests().size(), files_asked);
}

TEST_F(MainWindowFlowsTest, RestoreFailuresAndAStoreLeftLockedAfterTheFileWasReplaced) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);

    // The active database itself is chosen as the backup to restore.
    prompts.answer_file(path_text(paths.DATABASE_PATH));
    prompts.answer_custom(QStringLiteral("Restore Database"));
    dialogs.then(enter_password(PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.restore_database_action->trigger();
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Failed"),
               QStringLiteral("The database could not be restored:\n\nThe active database "
                              "cannot be restored over itself."));
    // This refusal comes before anything is locked or copied, so the store stays unlocked with its
    // row.
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);

    {
        // The failure comes after the backup replaced the file.
        const FailAt fail(Database::Step::restore_placed);
        restore_answering_ok(w, backup, OTHER_PASSWORD);
    }
    // The backup is in place and the old password no longer opens it: the
    // box says so and names the safety backup, whatever the failure was.
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Incomplete"),
               restore_incomplete(QStringLiteral("forced failure"), safety_backup()));
    // Locked, the backup active, and the safety backup is our data.
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    EXPECT_TRUE(opens_with(safety_backup(), PASSWORD));
    expect_shown_locked(w);
    // The footer's health reads OK because the file in place now is an undamaged backup.
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
}

// The restore is complete when only the window's own lock afterwards fails to
// close the restored database: the box says that, not that it did not complete.
TEST_F(MainWindowFlowsTest, ARestoreWhoseFinalLockFailsSaysTheRestoreIsCompleteAndLocked) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);

    // The store has no session left to close once the file is in place: the
    // first close after that is the window's lock, and it fails.
    bool placed = false;
    // Counts session closings only after the backup was placed.
    int closings = 0;
    // The hook is called at each named step. Only the first closing after placement throws, and
    // that closing is the window's own lock.
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step == Database::Step::restore_placed) placed = true;
        if (placed && step == Database::Step::closing_session && ++closings == 1)
            throw SqlCipherDatabaseError(QStringLiteral("forced failure"));
    });
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    // Removing the hook lets later closes and steps run normally.
    Database::set_step_hook_for_testing({});

    // One closing after placement proves that only the window's lock met the error.
    EXPECT_EQ(closings, 1);
    // A Warning titled Complete, not a Critical titled Incomplete: the restore itself finished.
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The backup is now the active database, but closing it afterwards "
                              "reported an error:\n\nforced failure\n\nThe database is locked. "
                              "Unlock it using the restored database password.\n\nSafety "
                              "backup of the previous database:\n") +
                   path_text(safety_backup()));
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database restored successfully. Unlock it using the restored "
                             "database password."));
    EXPECT_FALSE(security.is_unlocked());
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    expect_shown_locked(w);
}

// A failure after the active store was locked for the swap, before the backup
// took its place: the active file is ours, the store locked, and the window
// must not go on showing our rows, whatever kind of error it was.
TEST_F(MainWindowFlowsTest, ARestoreThatFailsAfterLockingTheStoreShowsTheLockedState) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        Kind kind;
        QString title;
        QString text;
    };
    // Both cases fail at the same step. The second one's safety backup takes "_1" because the
    // first made one in the same clock second.
    const std::vector<Case> cases = {
        {"a file-system error", [] { throw FileSystemError(QStringLiteral("disk gone")); },
         Kind::Critical, QStringLiteral("Database Restore Failed"),
         QStringLiteral("The database could not be restored:\n\ndisk gone\n\nThe database is "
                        "locked. Unlock it using the current database password.\n\nSafety "
                        "backup of the previous database:\n") +
             path_text(safety_backup())},
        {"a kind the flow does not name",
         [] { throw CsvFormatError(QStringLiteral("odd failure")); }, Kind::Critical,
         QStringLiteral("Restore Database"),
         QStringLiteral("The operation failed:\n\nodd failure\n\nThe database is locked. "
                        "Unlock it using the current database password.\n\nSafety backup of "
                        "the previous database:\n") +
             data_path("vaspen_pre_restore_2026-12-13_090507_1.db")},
    };
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    // Each case starts from an unlocked store with our one row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the store locked, so the second one unlocks again with the fixture
        // password.
        if (!security.is_unlocked()) {
            dialogs.then(enter_password(PASSWORD));
            w.password_action->trigger();
        }
        ASSERT_TRUE(security.is_unlocked());
        ASSERT_EQ(w.data_tab->data_table->rowCount(), 1);
        // Throws at `replacing`, after the store was locked for the swap and before the backup
        // took the file's place.
        Database::set_step_hook_for_testing([&](Database::Step step) {
            if (step == Database::Step::replacing) c.raise();
        });
        restore_answering_ok(w, backup, OTHER_PASSWORD);
        Database::set_step_hook_for_testing({});

        expect_box(last_box(), &w, c.kind, c.title, c.text);
        EXPECT_FALSE(security.is_unlocked());
        // The active file is still ours, so the current password opens it.
        EXPECT_TRUE(opens_with(paths.DATABASE_PATH, PASSWORD));
        expect_shown_locked(w);
    }
}

// A restore that fails once its safety backup is made names that full copy of
// our data, one per attempt, and says when the store ended locked: the active
// file still holds our data, so the current password unlocks it.
TEST_F(MainWindowFlowsTest, ARestoreThatFailsAfterItsSafetyBackupNamesItAndTheLock) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    // The second restore in the same clock second takes the "_1" name.
    const fs::path second_safety =
        paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090507_1.db";
    // Opens a file with the fixture password and lists the keys it holds. The safety backups are
    // checked this way too.
    const auto keys_in = [](const fs::path& file) {
        SqlCipherConnection connection = Database::_open_encrypted(file, PASSWORD);
        return keys_of(connection);
    };
    const auto safety_lines = [](const fs::path& safety) {
        return QStringLiteral("\n\nSafety backup of the previous database:\n") + path_text(safety);
    };

    // The backup is removed after its check, while the safety backup is made.
    Database::set_step_hook_for_testing([&](Database::Step step) {
        // The backup is removed once its check passed, while the safety backup is being made.
        if (step == Database::Step::backup_built) fs::remove(backup);
    });
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    Database::set_step_hook_for_testing({});
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Failed"),
               QStringLiteral("The database could not be restored:\n\nThe selected backup does "
                              "not exist: ") +
                   path_text(backup) + safety_lines(safety_backup()));
    // This failure comes before the store was locked, so it stays unlocked with its row and no
    // footer message.
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    // The safety backup holds our one record, "user".
    EXPECT_EQ(keys_in(safety_backup()), QStringList{QStringLiteral("user")});

    // The swap fails once the store is locked for it.
    make_encrypted_store(backup, OTHER_PASSWORD);
    {
        // This time the swap fails after the store was locked for it.
        const FailAt fail(Database::Step::replacing);
        restore_answering_ok(w, backup, OTHER_PASSWORD);
    }
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Failed"),
               QStringLiteral("The database could not be restored:\n\nforced failure\n\nThe "
                              "database is locked. Unlock it using the current database "
                              "password.") +
                   safety_lines(second_safety));
    EXPECT_FALSE(security.is_unlocked());
    expect_shown_locked(w);
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    // The active file and both safety backups hold our data, so nothing was lost.
    for (const fs::path& file : {paths.DATABASE_PATH, safety_backup(), second_safety})
        EXPECT_EQ(keys_in(file), QStringList{QStringLiteral("user")}) << file;
    // The backup never took the file's place.
    EXPECT_FALSE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));

    // As the box says, the current password unlocks it.
    dialogs.then(enter_password(PASSWORD));
    // As the box promised, the current password unlocks the store again and brings back its row.
    w.password_action->trigger();
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);
}

// Whatever failed after the safety backup, the box names it: a backup that
// changed since its check is named as the backup with its path, and a kind
// the flow does not name keeps the last resort's words.
TEST_F(MainWindowFlowsTest, EveryRestoreFailureAfterTheSafetyBackupNamesIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make_backup;
        QString password;
        Database::Step step;
        std::function<void(const fs::path&)> act;
        QString title;
        QString text;
    };
    // Each case builds the backup fresh: encrypted, legacy, or random bytes.
    const auto encrypted = [](const fs::path& backup) {
        make_encrypted_store(backup, OTHER_PASSWORD);
    };
    const auto legacy = [](const fs::path& backup) { make_legacy_plaintext(backup); };
    // 8192 random bytes overwrite a backup after its check, so it can no longer be read.
    const auto garbage = [](const fs::path& backup) { write_random_bytes(backup, 8192); };
    const QString failed = QStringLiteral("Database Restore Failed");
    const QString unreadable = QStringLiteral(
        "The database could not be restored:\n\nThe selected backup could not be read: ");
    // For error kinds the flow does not name, the box is titled like the action and uses these
    // generic words.
    const QString last_resort = QStringLiteral("The operation failed:\n\nodd failure");
    const std::vector<Case> cases = {
        {"an encrypted backup overwritten after its check", encrypted, OTHER_PASSWORD,
         Database::Step::backup_built, garbage, failed, unreadable + data_path("theirs.db")},
        {"a legacy backup overwritten after its check", legacy, FIXTURE_PASSWORD,
         Database::Step::backup_built, garbage, failed, unreadable + data_path("theirs.db")},
        {"a runtime error", encrypted, OTHER_PASSWORD, Database::Step::restore_copied,
         [](const fs::path&) { throw RuntimeError(QStringLiteral("odd failure")); },
         QStringLiteral("Restore Database"), last_resort},
        {"a standard exception", encrypted, OTHER_PASSWORD, Database::Step::restore_copied,
         [](const fs::path&) { throw std::runtime_error("odd failure"); },
         QStringLiteral("Restore Database"), last_resort},
    };
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    // The guard clears the hook even when an ASSERT leaves the test early, so no later test
    // inherits it.
    const auto unhook = qScopeGuard([] { Database::set_step_hook_for_testing({}); });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The backup is removed and rebuilt each round, so no case sees the previous case's file.
        fs::remove(backup);
        c.make_backup(backup);
        // Runs the case's action at its step.
        Database::set_step_hook_for_testing([&](Database::Step step) {
            if (step == c.step) c.act(backup);
        });
        restore_answering_ok(w, backup, c.password);
        Database::set_step_hook_for_testing({});

        // The first attempt gets the plain stamped name and each later one "_i"; for example i = 2
        // gives "..._2.db".
        const fs::path safety =
            i == 0 ? safety_backup()
                   : paths.DATA_DIRECTORY /
                         ("vaspen_pre_restore_2026-12-13_090507_" + std::to_string(i) + ".db");
        expect_box(last_box(), &w, Kind::Critical, c.title,
                   c.text + QStringLiteral("\n\nSafety backup of the previous database:\n") +
                       path_text(safety));
        // Each of these failures comes before the store is locked, so it stays unlocked with its
        // row.
        EXPECT_TRUE(security.is_unlocked());
        EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);
        // Our records stay in the active file and are whole in the safety backup.
        for (const fs::path& file : {paths.DATABASE_PATH, safety}) {
            // Each file is also validated, not only opened, before its keys are compared.
            SqlCipherConnection connection = Database::_open_encrypted(file, PASSWORD);
            Database::_validate_connection(connection);
            EXPECT_EQ(keys_of(connection), QStringList{QStringLiteral("user")}) << file;
        }
    }
}

// ---- A damaged database -------------------------------------------------------------------

// A locked store whose record page a failing disk overwrote: the right
// password names the damage, the footer keeps showing it while locked, and
// the restore goes on without an unlock, keeping the damaged file as it is.
TEST_F(MainWindowFlowsTest, AStoreFoundDamagedIsNamedSoAndRestoredFromABackup) {
    configure_and_unlock();
    add_entry(QStringLiteral("user"));
    database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
    security.lock();
    // One page of the vaspen table is overwritten, as a failing disk would do.
    overwrite_page(paths.DATABASE_PATH, root_page(paths.DATABASE_PATH, QStringLiteral("vaspen")));
    // The damaged bytes are kept so later checks can prove each copy is byte for byte the same.
    const QByteArray damaged = read_file(paths.DATABASE_PATH);
    const QString check =
        QStringLiteral("The encrypted database failed its cipher integrity check.");
    MainWindow& w = open();
    w.show();
    settle();
    // Checks the footer line, the dot's colour and the tooltip that footer_tooltip builds from the
    // health message.
    const auto expect_footer = [&](const QString& line, const QString& color,
                                   const QString& health) {
        EXPECT_EQ(w.database_status_label->text(),
                  QStringLiteral("Database: Vaspen | vaspen.db | ") + line);
        EXPECT_EQ(w.database_health_dot->color().name(), color);
        EXPECT_EQ(w.database_status_label->toolTip(), footer_tooltip(health));
    };
    // Never looked at, the locked store shows what it always showed.
    expect_footer(QStringLiteral("Locked | OK"), GREEN,
                  QStringLiteral("SQLCipher database is encrypted and locked."));
    // Before the damage is known, a locked restore asks for an unlock first. Escape leaves that
    // box.
    prompts.answer_custom_escape();
    w.restore_database_action->trigger();
    expect_unlock_required(prompts.custom_boxes().back(), w);

    // A wrong password does not reach the damage, so the footer stays green.
    dialogs.then(enter_password(QStringLiteral("wrong password")));
    prompts.answer(QMessageBox::Ok);
    QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    expect_box(last_box(), &w, Kind::Warning, QStringLiteral("Incorrect Password"),
               QStringLiteral("The password is incorrect."));
    expect_footer(QStringLiteral("Locked | OK"), GREEN,
                  QStringLiteral("SQLCipher database is encrypted and locked."));

    // Only the right password reveals the damage.
    dialogs.then(enter_password(PASSWORD));
    prompts.answer(QMessageBox::Ok);
    QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Damaged"),
               QStringLiteral("The database is damaged and cannot be unlocked:\n\n") + check +
                   QStringLiteral("\n\nThe password is correct. A backup can be restored with "
                                  "File > Restore Database."));
    expect_shown_locked(w);
    // From now on the footer shows the damage while the store is locked: red, with the check's
    // message.
    expect_footer(QStringLiteral("Unavailable | ERROR"), RED, check);

    // A password change also refuses on the damaged store and writes nothing.
    dialogs.then(enter_password_change(PASSWORD, OTHER_PASSWORD));
    prompts.answer(QMessageBox::Ok);
    w.change_password_action->trigger();
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Damaged"),
               QStringLiteral("The database is damaged and its password cannot be changed:\n\n") +
                   check +
                   QStringLiteral("\n\nThe password is correct. A backup can be restored with "
                                  "File > Restore Database."));
    EXPECT_EQ(read_file(paths.DATABASE_PATH), damaged);
    // One minute later the health timer runs its check. The footer keeps the damage it found.
    now = now.addSecs(60);
    fire(w.database_health_timer);
    expect_footer(QStringLiteral("Unavailable | ERROR"), RED, check);

    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    // Once the damage is known, the restore asks for no unlock. Its confirmation is custom box 1,
    // box 0 being the earlier "Unlock Required".
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    expect_restore_confirmation(w,
                                QStringLiteral("The current database is damaged: Vaspen will "
                                               "first keep an unchanged copy of it, which "
                                               "cannot be verified."),
                                1);
    // The clock moved one minute, so the stamp's time part reads 090607, not 090507.
    const fs::path kept = paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090607.db";
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully.\n\nThe previous database "
                              "was damaged. It was kept unchanged, but could not be verified:\n") +
                   path_text(kept));
    // The damaged file is kept exactly as it was.
    EXPECT_EQ(read_file(kept), damaged);
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    expect_shown_locked(w);
    // The restored file is healthy, so the footer is green again.
    expect_footer(QStringLiteral("Locked | OK"), GREEN,
                  QStringLiteral("SQLCipher database is encrypted and locked."));
}

// A backup that opens with its password and fails its checks: its own box,
// which does not send the user looking for another password; nothing written.
TEST_F(MainWindowFlowsTest, ADamagedBackupIsNamedSoAndNothingChanges) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    // The backup's own vaspen page is overwritten, so it opens with its password but fails the
    // integrity check.
    overwrite_page(backup, root_page(backup, QStringLiteral("vaspen"), OTHER_PASSWORD));
    // The directory listing before the restore; equal listings after prove no file was added or
    // removed.
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(paths.DATA_DIRECTORY))
        before.push_back(entry.path());

    restore_answering_ok(w, backup, OTHER_PASSWORD);
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Backup Damaged"),
               QStringLiteral("The selected backup is damaged and was not restored:\n\nThe "
                              "encrypted database failed its cipher integrity check.\n\nThe "
                              "current database was not changed."));
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(paths.DATA_DIRECTORY))
        after.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

// Found damaged by the health check while unlocked, a record added since:
// the restore first makes its verified safety backup from the open session,
// which holds that record, and the boxes say so.
TEST_F(MainWindowFlowsTest, AStoreTheHealthCheckFoundDamagedIsSavedFromItsSessionFirst) {
    MainWindow& w = open_unlocked_with_a_record();
    // This record exists only since the window opened.
    add_entry(QStringLiteral("added since"));
    // An index page of app_metadata is overwritten while the store is unlocked.
    overwrite_page(
        paths.DATABASE_PATH,
        root_page(paths.DATABASE_PATH, QStringLiteral("sqlite_autoindex_app_metadata_1")));
    // The clock moves on a minute, then the health timer's check finds the damage and turns the
    // dot red.
    now = now.addSecs(60);
    fire(w.database_health_timer);
    EXPECT_EQ(w.database_health_dot->color().name(), RED);

    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    // The store is unlocked, so no "Unlock Required" comes, and the confirmation is custom box 0.
    expect_restore_confirmation(
        w, QStringLiteral("The current database is damaged: Vaspen will first try to create a "
                          "safety backup of it from the open session, and otherwise keep an "
                          "unchanged copy of it, which cannot be verified."));
    const fs::path safety = paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090607.db";
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully.\n\nThe previous database "
                              "was damaged. Its safety backup was made from the open session and "
                              "verified; it holds the records of that session, which may be "
                              "newer than the backup's:\n") +
                   path_text(safety) +
                   QStringLiteral("\n\nTo get them back, restore this safety backup with File > "
                                  "Restore Database and the previous password."));
    // The safety backup made from the open session holds both records, the one added since
    // included.
    SqlCipherConnection kept = Database::_open_encrypted(safety, PASSWORD);
    Database::_validate_connection(kept);
    EXPECT_EQ(keys_of(kept), (QStringList{QStringLiteral("user"), QStringLiteral("added since")}));
    expect_shown_locked(w);
}

// A restore over a store found damaged that fails, or ends with the backup in
// place but locked, names the damaged file's copy as what it is and never
// sends the user to a password that opens nothing; the footer shows the file
// that is there. After a reset nothing damaged is left to speak of.
TEST_F(MainWindowFlowsTest, ARestoreOverADamagedStoreThatDoesNotCompleteSaysWhatIsKept) {
    // Configured and never unlocked: the damage is not known when the window opens.
    configure();
    overwrite_page(paths.DATABASE_PATH, root_page(paths.DATABASE_PATH, QStringLiteral("vaspen")));
    const QByteArray damaged = read_file(paths.DATABASE_PATH);
    MainWindow& w = open();
    w.show();
    settle();
    // The right password finds the damage. The flows below take the no-unlock path.
    unlock_finding_damage(w);
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    // The kept copies' names: the plain stamped one first, then with "_1".
    const auto kept = [&](const char* suffix) {
        return paths.DATA_DIRECTORY /
               (std::string("vaspen_pre_restore_2026-12-13_090507") + suffix + ".db");
    };
    const auto kept_lines = [](const fs::path& copy) {
        return QStringLiteral(
                   "\n\nThe previous database was damaged. It was kept unchanged, but could not "
                   "be verified:\n") +
               path_text(copy);
    };

    {
        // Fails after the damaged file was copied and before the backup took its place.
        const FailAt fail(Database::Step::restore_built);
        restore_answering_ok(w, backup, OTHER_PASSWORD);
    }
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Failed"),
               QStringLiteral("The database could not be restored:\n\nforced failure") +
                   kept_lines(kept("")));
    // The active file and the kept copy are both the damaged bytes.
    EXPECT_EQ(read_file(paths.DATABASE_PATH), damaged);
    EXPECT_EQ(read_file(kept("")), damaged);
    // The store is still the damaged one, and the footer shows it.
    EXPECT_EQ(w.database_health_dot->color().name(), RED);

    {
        // Fails after the backup took the file's place.
        const FailAt fail(Database::Step::restore_placed);
        restore_answering_ok(w, backup, OTHER_PASSWORD);
    }
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Incomplete"),
               QStringLiteral("The backup is now the active database, but the restore did not "
                              "complete:\n\nforced failure\n\nThe database is locked. Unlock it "
                              "using the restored database password.") +
                   kept_lines(kept("_1")));
    // The second copy takes "_1".
    EXPECT_EQ(read_file(kept("_1")), damaged);
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    expect_shown_locked(w);
    // The footer shows the file now in place, the backup, which is locked and healthy.
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));

    // Found damaged again, then reset: the restore's question speaks of no
    // copy, and promises no safety backup of a database that is not there.
    overwrite_page(paths.DATABASE_PATH,
                   root_page(paths.DATABASE_PATH, QStringLiteral("vaspen"), OTHER_PASSWORD));
    // The active file is now the backup, so OTHER_PASSWORD finds the damage again.
    unlock_finding_damage(w, OTHER_PASSWORD);
    prompts.answer_custom(QStringLiteral("Reset Database"));
    // The reset removes the file, and with it the damaged store.
    w.reset_database_action->trigger();
    prompts.answer_file(path_text(backup));
    // Cancel is answered only to read the confirmation's text.
    prompts.answer_custom(QStringLiteral("Cancel"));
    w.restore_database_action->trigger();
    // With no database left, the confirmation carries the one sentence: no copy and no safety
    // backup is promised.
    EXPECT_EQ(prompts.custom_boxes().back().box.informative_text,
              QStringLiteral("The selected backup will replace all current data and password "
                             "settings."));
}

// A full disk while the damaged file is copied: the box names the folder in
// the system's words, and nothing beside the database changed.
TEST_F(MainWindowFlowsTest, AFullDiskWhileTheDamagedFileIsCopiedIsNamedSo) {
    configure();
    // 300 entries make the file larger than the 65536-byte limit set below.
    add_keys_and_values(paths.DATABASE_PATH, 300);
    overwrite_page(paths.DATABASE_PATH, root_page(paths.DATABASE_PATH, QStringLiteral("vaspen")));
    // If the file were under the limit, the copy could not fail, and the test would prove nothing.
    ASSERT_GT(fs::file_size(paths.DATABASE_PATH), 65536u);
    // The backup lies outside the data directory, so the snapshots below cover only the store's
    // own folder.
    const fs::path backup = test::temp_path(dir) / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    MainWindow& w = open();
    w.show();
    settle();
    unlock_finding_damage(w);
    // Each regular file's path and bytes, to compare after the failed copy.
    std::vector<std::pair<fs::path, QByteArray>> before;
    for (const auto& entry : fs::directory_iterator(paths.DATA_DIRECTORY))
        if (entry.is_regular_file()) before.emplace_back(entry.path(), read_file(entry.path()));

    {
        // While this limit is in place, writing a file beyond 65536 bytes fails, much like a full
        // disk.
        const FileSizeLimit full_disk(65536);
        restore_answering_ok(w, backup, OTHER_PASSWORD);
    }
    // The system's message names the data folder.
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Restore Failed"),
               QStringLiteral("The database could not be restored:\n\nFile too large: '") +
                   path_text(paths.DATA_DIRECTORY) + QStringLiteral("'"));
    std::vector<std::pair<fs::path, QByteArray>> after;
    for (const auto& entry : fs::directory_iterator(paths.DATA_DIRECTORY))
        if (entry.is_regular_file()) after.emplace_back(entry.path(), read_file(entry.path()));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    // The damaged store is still in place.
    EXPECT_EQ(w.database_health_dot->color().name(), RED);
}

// A locked store that cannot be unlocked (here a forgotten password, with a
// log that a run left beside it): "Unlock Required" offers the way on, the
// restore keeps the file and the log as they are, under names of their own,
// and the box names both; nothing is deleted.
TEST_F(MainWindowFlowsTest, ALockedStoreIsRestoredWithoutAnUnlockWhenTheUserSaysSo) {
    configure_and_unlock();
    add_entry(QStringLiteral("user"));
    security.lock();
    // Returns the log bytes of an edit. Writing them beside the file gives the locked store a log
    // left by a run.
    const QByteArray log = log_of_edit(paths.DATABASE_PATH, [](SqlCipherConnection& c) {
        c.execute(QStringLiteral("UPDATE vaspen SET vp_notes = 'logged'"));
    });
    write_file(store::log_path(paths.DATABASE_PATH), log);
    // The file's bytes are kept to prove the kept copy is unchanged.
    const QByteArray file = read_file(paths.DATABASE_PATH);
    MainWindow& w = open();
    w.show();
    settle();
    const fs::path backup = paths.DATA_DIRECTORY / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);

    // Custom answers are used in order: "Restore Without Unlocking..." for the first box, then the
    // confirmation's button queued inside restore_answering_ok.
    prompts.answer_custom(QStringLiteral("Restore Without Unlocking..."));
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    // Box 0 is "Unlock Required". The confirmation follows as box 1.
    expect_unlock_required(prompts.custom_box_at(0), w);
    expect_restore_confirmation(
        w,
        QStringLiteral("Vaspen will first keep an unchanged copy of the current database, and of "
                       "the log file beside it, which cannot be verified."),
        1);
    const fs::path kept = safety_backup();
    // The log is kept beside the copy under the same stamp, with a ".wal" suffix.
    const fs::path kept_log = paths.DATA_DIRECTORY / "vaspen_pre_restore_2026-12-13_090507.wal";
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully.\n\nThe previous database "
                              "was not unlocked. It was kept unchanged, but could not be "
                              "verified:\n") +
                   path_text(kept) +
                   QStringLiteral("\n\nThe log file that lay beside it was kept unread as:\n") +
                   path_text(kept_log));
    // Both kept files hold exactly the bytes they had.
    EXPECT_EQ(read_file(kept), file);
    EXPECT_EQ(read_file(kept_log), log);
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
    expect_shown_locked(w);
}

// A store cut short: the right password names it damaged, once, and the
// footer and the restore keep to that after the box: no unlock is asked for.
TEST_F(MainWindowFlowsTest, AStoreCutShortIsNamedDamagedAndRestoredWithoutAnUnlock) {
    configure();
    add_keys_and_values(paths.DATABASE_PATH, 300);
    // Cutting 4096 bytes from the end of the file cuts the store short.
    cut_file(paths.DATABASE_PATH, fs::file_size(paths.DATABASE_PATH) - 4096);
    MainWindow& w = open();
    w.show();
    settle();
    unlock_finding_damage(w);
    // The store's own message, "database disk image is malformed", names the damage.
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Damaged"),
               QStringLiteral("The database is damaged and cannot be unlocked:\n\ndatabase disk "
                              "image is malformed\n\nThe password is correct. A backup can be "
                              "restored with File > Restore Database."));
    // One box only: the damage is named once.
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Unavailable | ERROR"));

    // An empty answer leaves the chooser. No "Unlock Required" box came before it.
    prompts.answer_file({});
    w.restore_database_action->trigger();
    EXPECT_TRUE(prompts.custom_boxes().empty());
    EXPECT_EQ(prompts.file_requests().size(), 1u);
}

// What an unlock finds beside the database and keeps under a name of its own
// is named, each in a box of its own after the unlock, with where it lies now.
TEST_F(MainWindowFlowsTest, WhatAnUnlockKeptBesideTheDatabaseIsNamed) {
    configure_and_unlock();
    add_entry(QStringLiteral("user"));
    database.execute(QStringLiteral("UPDATE vaspen SET vp_updated = '2020-01-01 00:00:00'"));
    security.lock();
    // The data directory as found, put back after each case so each one starts alike.
    const auto as_found = folder_contents(paths.DATA_DIRECTORY);
    const fs::path elsewhere = test::temp_path(dir) / "elsewhere";
    fs::create_directories(elsewhere);
    // A store kept elsewhere and grown by 300 entries, so a hot journal taken from it has pages to
    // play.
    make_encrypted_store(elsewhere / "rollback.db");
    add_keys_and_values(elsewhere / "rollback.db", 300);
    {
        // A second database under the same password, whose log will be set beside ours.
        Database other(elsewhere / "other.db");
        other.create_encrypted(PASSWORD);
        other.lock();
    }
    // Four committed edits give a log with several commits. The third case damages it past the
    // second commit.
    const QByteArray log = log_of_edit(paths.DATABASE_PATH, [](SqlCipherConnection& c) {
        for (int i = 0; i < 4; ++i) {
            c.execute(QStringLiteral("UPDATE vaspen SET vp_notes = ?"), {QString::number(i)});
            c.commit();
        }
    });
    const fs::path journal = store::journal_path(paths.DATABASE_PATH);
    const fs::path beside_log = store::log_path(paths.DATABASE_PATH);
    const auto in_data = [&](const char* name) { return path_text(paths.DATA_DIRECTORY / name); };
    struct Case {
        fs::path beside;
        QByteArray bytes;
        QString title;
        QString text;
    };
    // Three files found beside the database, each kept under its own name and named in a warning
    // of its own.
    const Case cases[] = {
        {journal, hot_journal_of(elsewhere / "rollback.db"),
         QStringLiteral("Database Journal Not Played"),
         QStringLiteral("A journal file lay beside the database:\n") + path_text(journal) +
             QStringLiteral("\n\nVaspen never leaves one there, so it belongs to another "
                            "database and was not played into this one. It was kept unchanged "
                            "as:\n") +
             in_data("vaspen_set_aside_2026-12-13_090507.journal")},
        {beside_log,
         log_of_edit(
             elsewhere / "other.db",
             [](SqlCipherConnection& c) { c.execute(QStringLiteral("CREATE TABLE grown (x)")); }),
         QStringLiteral("Database Log Not Read"),
         QStringLiteral("The database's log file is damaged or belongs to another database, and "
                        "was not read:\n") +
             path_text(beside_log) + QStringLiteral("\n\nIt was kept unchanged as:\n") +
             in_data("vaspen_set_aside_2026-12-13_090507.wal") +
             QStringLiteral("\n\nChanges held only in that file are not in the database. The "
                            "database itself passed every check.")},
        {beside_log, with_frame_damaged(log, commit_frames(log)[1] + 1),
         QStringLiteral("Database Log Damaged"),
         QStringLiteral("The database's log file is damaged, and the changes after a point in it "
                        "could not be read:\n") +
             path_text(beside_log) +
             QStringLiteral("\n\nThe changes before that point are in the database. The "
                            "database and its log file as they were are kept as:\n") +
             in_data("vaspen_log_damaged_2026-12-13_090507.db") + QStringLiteral("\n") +
             in_data("vaspen_log_damaged_2026-12-13_090507.wal")},
    };
    MainWindow& w = open();
    w.show();
    settle();
    // For each case: write the file beside, unlock, check the warning, lock, and put the folder
    // back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        write_file(c.beside, c.bytes);
        dialogs.then(enter_password(PASSWORD));
        prompts.answer(QMessageBox::Ok);
        w.password_action->trigger();
        EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Encryption unlocked."));
        expect_box(last_box(), &w, Kind::Warning, c.title, c.text);
        w.lock_action->trigger();
        restore_folder(paths.DATA_DIRECTORY, as_found);
    }
}

// A database or a backup of a newer schema is neither damaged nor under
// another password: its own box, and the store as it was.
TEST_F(MainWindowFlowsTest, ANewerDatabaseOrBackupIsNamedSo) {
    MainWindow& w = open_unlocked_with_a_record();
    const QString newer =
        QStringLiteral("This database was created by a newer Vaspen schema (version 8).");
    const fs::path backup = paths.DATA_DIRECTORY / "newer.db";
    // A backup of a newer schema is refused with its own box, and the store stays as it was.
    make_newer_version_store(backup, OTHER_PASSWORD);
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Newer Backup Version"),
               QStringLiteral("The selected backup was made by a newer version of Vaspen and "
                              "cannot be restored by this version:\n\n") +
                   newer + QStringLiteral("\n\nThe current database was not changed."));
    EXPECT_TRUE(security.is_unlocked());
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);

    // The store is locked, then the active file is replaced with a newer-version one.
    w.lock_action->trigger();
    make_newer_version_store(paths.DATABASE_PATH);
    // Unlock and password change both meet the newer file. Their boxes differ only in the
    // consequence.
    const struct {
        QAction* action;
        std::function<void()> answer;
        QString consequence;
    } attempts[] = {
        {w.password_action, [&] { dialogs.then(enter_password(PASSWORD)); },
         QStringLiteral("cannot be unlocked")},
        {w.change_password_action,
         [&] { dialogs.then(enter_password_change(PASSWORD, OTHER_PASSWORD)); },
         QStringLiteral("its password cannot be changed")},
    };
    for (const auto& attempt : attempts) {
        attempt.answer();
        prompts.answer(QMessageBox::Ok);
        attempt.action->trigger();
        expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Newer Database Version"),
                   QStringLiteral("The database was made by a newer version of Vaspen and ") +
                       attempt.consequence + QStringLiteral(" by this version:\n\n") + newer +
                       QStringLiteral("\n\nThe password is correct. Open the database with the "
                                      "newer version of Vaspen."));
        expect_shown_locked(w);
        // The file itself is not damaged, so the footer reads Locked | OK.
        EXPECT_EQ(w.database_status_label->text(),
                  QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));
    }
}

TEST_F(MainWindowFlowsTest, RestoreWithoutAPasswordMakesNoSafetyBackup) {
    // No password is set, so open() also closes the about text.
    MainWindow& w = open();
    // The backup lies outside the data directory.
    const fs::path backup = test::temp_path(dir) / "theirs.db";
    make_encrypted_store(backup, OTHER_PASSWORD);
    restore_answering_ok(w, backup, OTHER_PASSWORD);
    // With no password set there is no safety backup to promise, so the confirmation carries the
    // sentence alone.
    expect_restore_confirmation(w, QString());
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully."));
    // The restored file has a password, so the window now offers to unlock it.
    EXPECT_EQ(w.password_action->text(), QStringLiteral("&Unlock Password..."));
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, OTHER_PASSWORD));
}

// ---- File choosers ------------------------------------------------------------------------

// Every file in and under `folder`, as paths relative to it, sorted; Qt's
// own settings, where its file dialog keeps the folders last visited, aside.
QStringList files_under(const fs::path& folder) {
    // Walks the folder and all its subfolders.
    QStringList found;
    for (auto entry = fs::recursive_directory_iterator(folder);
         entry != fs::recursive_directory_iterator(); ++entry) {
        // A ".config" at the top level is skipped along with all its contents.
        if (entry.depth() == 0 && entry->path().filename() == ".config") {
            entry.disable_recursion_pending();
            continue;
        }
        // Paths are relative to the folder, so the lists before and after compare alike.
        found << path_text(entry->path().lexically_relative(folder));
    }
    found.sort();
    return found;
}

// Each file chooser as the user meets it, through the real dialog: its title,
// its filters with the first one chosen, save or open, and the folder and file
// it proposes. An open chooser takes no file that does not exist. Leaving a
// chooser ends its flow: no box, no file, no footer message.
TEST_F(MainWindowFlowsTest, EachFileChooserHasItsTitleFilterAndModeAndLeavingItDoesNothing) {
    MainWindow& w = open_unlocked_with_a_record();
    ui::QtPrompts real;
    // The real file dialogs are shown, and each request is still recorded; the count is checked at
    // the end.
    prompts.show_file_dialogs_with(real);
    const QString db_filter = FILTER;
    const QString csv_filter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
    // The export and import choosers open in the home folder.
    const fs::path home = *platform::home_folder();
    const fs::path data = paths.DATA_DIRECTORY;
    ui::DataTab* const keys = w.data_tab;
    ui::NotesEventsTab* const notes = w.notes_events_tab;
    // Each trigger answers the export's question with Yes, as the user does.
    const auto export_with = [&](int tab, QPushButton* button) {
        // Builds one trigger per chooser. tab and button are copied into it, while the window and
        // prompts are captured by reference.
        return [&, tab, button] {
            w.tabs->setCurrentIndex(tab);
            prompts.answer(QMessageBox::Yes);
            QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    const auto import_with = [&](int tab, QPushButton* button) {
        return [&, tab, button] {
            w.tabs->setCurrentIndex(tab);
            QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    const struct {
        const char* flow;
        std::function<void()> open;
        // Boxes before the chooser: an export's question.
        std::size_t boxes;
        QWidget* parent;
        QString title;
        QString filter;
        QFileDialog::AcceptMode mode;
        fs::path folder;
        // The file proposed; none for an open chooser.
        QString file;
    } choosers[] = {
        {"backup", [&] { w.backup_database_action->trigger(); }, 0, &w,
         QStringLiteral("Backup Database"), db_filter, QFileDialog::AcceptSave, data,
         QStringLiteral("vaspen_backup_2026-12-13_090507.db")},
        {"restore", [&] { w.restore_database_action->trigger(); }, 0, &w,
         QStringLiteral("Restore Database"), db_filter, QFileDialog::AcceptOpen, data, QString()},
        {"keys and values, visible", export_with(w.data_tab_index, keys->export_visible_button), 1,
         keys, QStringLiteral("Export Visible Data"), csv_filter, QFileDialog::AcceptSave, home,
         QStringLiteral("vaspen_visible_export_2026-12-13_090507.csv")},
        {"keys and values, all", export_with(w.data_tab_index, keys->export_all_button), 1, keys,
         QStringLiteral("Export All Data"), csv_filter, QFileDialog::AcceptSave, home,
         QStringLiteral("vaspen_full_export_2026-12-13_090507.csv")},
        {"keys and values, import", import_with(w.data_tab_index, keys->import_data_button), 0,
         keys, QStringLiteral("Import Data"), csv_filter, QFileDialog::AcceptOpen, home, QString()},
        {"notes and events, visible",
         export_with(w.notes_events_tab_index, notes->export_visible_button), 1, notes,
         QStringLiteral("Export Notes and Events"), csv_filter, QFileDialog::AcceptSave, home,
         QStringLiteral("notes_events_visible_2026-12-13_090507.csv")},
        {"notes and events, all", export_with(w.notes_events_tab_index, notes->export_all_button),
         1, notes, QStringLiteral("Export Notes and Events"), csv_filter, QFileDialog::AcceptSave,
         home, QStringLiteral("notes_events_all_2026-12-13_090507.csv")},
        {"notes and events, import", import_with(w.notes_events_tab_index, notes->import_button), 0,
         notes, QStringLiteral("Import Notes and Events"), csv_filter, QFileDialog::AcceptOpen,
         home, QString()},
    };
    // Before each chooser, the box counts, both folders' files and the footer are noted to compare
    // after leaving it.
    for (const auto& c : choosers) {
        SCOPED_TRACE(c.flow);
        const std::size_t boxes = prompts.messages().size();
        const std::size_t custom_boxes = prompts.custom_boxes().size();
        const QStringList files_at_home = files_under(home);
        const QStringList data_files = files_under(data);
        const QString footer = w.operation_status_label->text();
        const QString folder = path_text(c.folder);
        ModalDriver driver([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), c.parent);
            EXPECT_EQ(dialog->windowTitle(), c.title);
            EXPECT_EQ(dialog->nameFilters(), c.filter.split(QStringLiteral(";;")));
            // The first filter is the selected one.
            EXPECT_EQ(dialog->selectedNameFilter(), c.filter.section(QStringLiteral(";;"), 0, 0));
            EXPECT_EQ(dialog->acceptMode(), c.mode);
            EXPECT_EQ(dialog->directory().absolutePath(), folder);
            // The line edit is found only in Qt's widget dialog, which the driver can type into.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);  // Qt's own dialog, not a native one
            if (c.mode == QFileDialog::AcceptSave) {
                EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
                EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                EXPECT_EQ(name->text(), c.file);
                // The proposed file, joined to the folder, is what the dialog would return.
                EXPECT_EQ(dialog->selectedFiles(), QStringList{folder + u'/' + c.file});
            } else {
                // An open chooser takes only existing files.
                EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
                // A name that no file has is refused with Qt's own warning.
                QTest::keyClicks(name, QStringLiteral("no such file.db"));
                {
                    // Drives Qt's own "File not found" box over the dialog, which Return on the
                    // name brings up.
                    ModalDriver not_found([&](QWidget& box) {
                        auto* warning = qobject_cast<QMessageBox*>(&box);
                        ASSERT_NE(warning, nullptr);
                        EXPECT_EQ(warning->parentWidget(), dialog);
                        EXPECT_TRUE(warning->text().contains(QStringLiteral("File not found")))
                            << warning->text().toStdString();
                        test::press_key(box, Qt::Key_Return);
                    });
                    test::press_key(modal, Qt::Key_Return);
                }
                // The dialog stays open after the refusal.
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_NE(dialog->result(), QDialog::Accepted);
            }
            // A chooser that took a file is not left: its flow goes on with it.
            if (dialog->isVisible()) test::press_key(modal, Qt::Key_Escape);
            EXPECT_FALSE(dialog->isVisible());
        });
        // Blocks in the dialog until the driver leaves it.
        c.open();
        // Only an export's question adds a box; the chooser itself adds none.
        EXPECT_EQ(prompts.messages().size(), boxes + c.boxes);
        EXPECT_EQ(prompts.custom_boxes().size(), custom_boxes);
        // Leaving a chooser writes no file, in the home folder or the data folder.
        EXPECT_EQ(files_under(home), files_at_home);
        EXPECT_EQ(files_under(data), data_files);
        EXPECT_EQ(w.operation_status_label->text(), footer);
    }
    // One recorded request per chooser.
    EXPECT_EQ(prompts.file_requests().size(), std::size(choosers));
    EXPECT_TRUE(security.is_unlocked());
}

// ---- Reset --------------------------------------------------------------------------------

TEST_F(MainWindowFlowsTest, ResetAsksThenRemovesEverythingAndShowsTheAboutText) {
    MainWindow& w = open_unlocked_with_a_record();
    // Escape is the confirmation's Cancel, so the file stays.
    prompts.answer_custom_escape();
    w.reset_database_action->trigger();
    EXPECT_TRUE(fs::exists(paths.DATABASE_PATH));
    expect_destructive_confirmation(
        prompts.custom_box_at(0), w, QStringLiteral("Reset Database"),
        QStringLiteral("Reset the database?"),
        QStringLiteral("This will permanently delete all stored data and reset the "
                       "encryption password. This action cannot be undone."));

    // The destructive button itself.
    prompts.answer_custom(QStringLiteral("Reset Database"));
    w.reset_database_action->trigger();
    EXPECT_FALSE(fs::exists(paths.DATABASE_PATH));
    EXPECT_FALSE(security.is_configured());
    // A successful reset shows no box, only the footer message.
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(w.operation_status_label->text(),
              QStringLiteral("Database reset successfully. All data and password settings were "
                             "removed."));
    EXPECT_EQ(w.status_message_timer->interval(), 8000);
    EXPECT_EQ(w.password_action->text(), QStringLiteral("Set &Password..."));
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 0);
    // The window goes back to the welcome tab with its tables emptied.
    EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);

    // With no password left, the deferred about check shows the about text. The queued close ends
    // it.
    dialogs.then(close_dialog);
    settle();
    EXPECT_EQ(dialogs.last_run().title, QStringLiteral("Vaspen - About and Terms"));
}

TEST_F(MainWindowFlowsTest, AFailedResetLeavesTheStoreLockedAndTheWindowShowsIt) {
    MainWindow& w = open_unlocked_with_a_record();
    {
        // The reset fails partway while the file is still there.
        const FailAt fail(Database::Step::resetting);
        prompts.answer_custom(QStringLiteral("Reset Database"));
        prompts.answer(QMessageBox::Ok);
        w.reset_database_action->trigger();
    }
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Reset Failed"),
               QStringLiteral("The database could not be reset:\n\nforced failure"));
    // The file still opens with the old password, and the window shows it locked.
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, PASSWORD));
    expect_shown_locked(w);
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
}

// ---- Naming and the welcome tab inside the flows ------------------------------------------

// A folder where each name's "-wal" goes: the moved file cannot be unlocked,
// nor can it be again once moved back, so the store ends locked.
TEST_F(MainWindowFlowsTest, ANamingThatEndsLockedShowsTheLockedState) {
    MainWindow& w = open_unlocked_with_a_record();
    const fs::path target = paths.DATA_DIRECTORY / "Family_Accounts.db";
    // A directory at the "-wal" name, with a child inside it, so no log can be made there.
    const auto block_log = [](fs::path database_path) {
        database_path += "-wal";
        fs::create_directories(database_path / "kept");
    };
    // Both names are blocked once the rename is done, so the store can open neither under the new
    // name nor back under the old one.
    Database::set_step_hook_for_testing([&](Database::Step step) {
        if (step != Database::Step::renamed) return;
        block_log(target);
        block_log(paths.DATABASE_PATH);
    });
    dialogs.then(enter_database_name(QStringLiteral("Family Accounts"), true));
    prompts.answer(QMessageBox::Ok);
    w.name_database_action->trigger();
    Database::set_step_hook_for_testing({});

    // The store's own message, "unable to open database file", follows the lead sentence.
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Database Naming Failed"),
               QStringLiteral("The database name could not be changed.\n\nunable to open "
                              "database file"));
    EXPECT_FALSE(security.is_unlocked());
    expect_shown_locked(w);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));
    EXPECT_TRUE(w.operation_status_label->text().isEmpty());
    // The file is back under its name, unchanged.
    fs::remove_all(fs::path(paths.DATABASE_PATH) += "-wal");
    // Nothing is left under the new name.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, PASSWORD));
}

// A failing information query inside a flow shows its own box; the flow goes on.
TEST_F(MainWindowFlowsTest, AFailingWelcomeRefreshInsideAFlowShowsItsBoxAndTheFlowGoesOn) {
    MainWindow& w = open_unlocked_with_a_record();
    // Dropping the notes_events table makes the welcome information query fail.
    database.execute(QStringLiteral("DROP TABLE notes_events"));
    prompts.answer(QMessageBox::Ok);
    // The data tab's status message makes the window refresh its information, and that refresh
    // fails.
    emit w.data_tab->status_message(QStringLiteral("Entry created successfully."));
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(last_box(), &w, Kind::Critical, QStringLiteral("Application Information Error"),
               QStringLiteral("The application information could not be refreshed:\n\nno such "
                              "table: notes_events"));
    // The footer message still shows, so the flow went on after the box.
    EXPECT_EQ(w.operation_status_label->text(), QStringLiteral("Entry created successfully."));
    // The health display after the box: the check now fails.
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Unavailable | ERROR"));
}

}  // namespace
}  // namespace vaspen::test

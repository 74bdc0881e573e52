// One user's session through the real window and services, from a fresh data
// directory: the about text, a first password, entries in both tabs, a lock
// with the backup reminder, unlock, a password change, a backup, its restore
// and a reset. Each step checks the boxes and footer exactly and what the
// files on disk hold; each cancel on the way ends silently.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "support/store_checks.h"
#include "ui/main_window_fixture.h"

namespace vaspen::test {
namespace {

const QString FIRST = QStringLiteral("first secret 1");
const QString SECOND = QStringLiteral("second secret 2");

std::int64_t rows_in(const fs::path& path, const QString& password, const char* table) {
    SqlCipherConnection connection = Database::_open_encrypted(path, password);
    const std::int64_t count =
        *connection.query_one(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
             ->at(0)
             .integer();
    connection.close();
    return count;
}

QString file_text(const fs::path& path) { return QString::fromUtf8(read_bytes(path)); }

class EndToEndTest : public MainWindowTest {
protected:
    EndToEndTest() {
        // The program's own help texts, as the build puts them beside it.
        source = platform::to_path(QStringLiteral(VASPEN_SOURCE_DIR "/resources"));
        paths.SOURCE_DIRECTORY = source;
        now = QDateTime::currentDateTime();  // records carry the real time
    }

    // Everything the user did ends silently: no box since the last check.
    void expect_no_new_box(std::size_t boxes) { EXPECT_EQ(prompts.messages().size(), boxes); }

    void add_key_and_value(MainWindow& w, const QString& key, const QString& value) {
        ui::DataTab& tab = *w.data_tab;
        type_text(tab.main_category_combo->lineEdit(), QStringLiteral("Bank"));
        type_text(tab.subcategory1_combo->lineEdit(), QStringLiteral("Online"));
        type_text(tab.key_combo->lineEdit(), key);
        type_text(tab.value_edit, value);
        QTest::mouseClick(tab.insert_button, Qt::LeftButton);
    }
    void add_note(MainWindow& w, const QString& text) {
        ui::NotesEventsTab& tab = *w.notes_events_tab;
        type_text(tab.main_category_combo->lineEdit(), QStringLiteral("Home"));
        type_text(tab.event_note_edit, text);
        QTest::mouseClick(tab.new_button, Qt::LeftButton);
    }
    void click_security_button(MainWindow& w) {
        QTest::mouseClick(w.welcome_tab->security_button(), Qt::LeftButton);
    }
    QString footer(MainWindow& w) const { return w.operation_status_label->text(); }
    QString data(const char* name) const { return path_text(paths.DATA_DIRECTORY / name); }
};

TEST_F(EndToEndTest, OneSessionFromAFreshDataDirectory) {
    ASSERT_FALSE(fs::exists(paths.DATA_DIRECTORY / "vaspen.db"));
    const QString about = file_text(source / "about.txt");
    ASSERT_TRUE(about.startsWith(QStringLiteral("Vaspen - secure data manager")));

    // First start: the about text opens by itself once the loop runs.
    QString about_shown;
    dialogs.then([&](QDialog& dialog) {
        about_shown = dynamic_cast<ui::TextFileDialog&>(dialog).text_panel()->toPlainText();
        dialog.reject();
    });
    window = std::make_unique<MainWindow>(
        database, security, vaspen_service, notes_events_service, paths, prompts,
        [this] { return now; }, dialogs.runner());
    MainWindow& w = *window;
    w.show();
    settle();
    EXPECT_EQ(about_shown, about);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Password not set | OK"));

    // Set a password (after cancelling once) from the welcome tab.
    dialogs.then(close_dialog);
    click_security_button(w);
    EXPECT_FALSE(security.is_configured());
    dialogs.then(enter_password(FIRST));
    click_security_button(w);
    EXPECT_EQ(footer(w), QStringLiteral("Encryption password set and unlocked."));
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, FIRST));
    fire(w.login_transition_timer);
    EXPECT_EQ(w.tabs->currentIndex(), w.data_tab_index);

    // An entry in each tab, as typed.
    add_key_and_value(w, QStringLiteral("password"), QStringLiteral("hunter22"));
    EXPECT_EQ(footer(w), QStringLiteral("Entry created successfully."));
    w.tabs->setCurrentIndex(w.notes_events_tab_index);
    add_note(w, QStringLiteral("Renew the passport"));
    EXPECT_EQ(footer(w), QStringLiteral("Note or event created successfully."));
    EXPECT_EQ(rows_in(paths.DATABASE_PATH, FIRST, "vaspen"), 1);
    EXPECT_EQ(rows_in(paths.DATABASE_PATH, FIRST, "notes_events"), 1);
    EXPECT_EQ(w.welcome_tab->value_label(QStringLiteral("Stored entries"))->text(),
              QStringLiteral("2"));
    EXPECT_TRUE(prompts.messages().empty());

    // Lock: the reminder asks first (No); every record leaves the screen.
    prompts.answer(QMessageBox::No);
    w.lock_action->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(last_box(), &w, Kind::Question, QStringLiteral("Backup Reminder"),
               QStringLiteral("You have not backed up the database in 14 days - there are recent "
                              "changes made within that period.  Would you like to backup now?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    EXPECT_EQ(footer(w), QStringLiteral("Encryption locked."));
    EXPECT_EQ(w.tabs->currentIndex(), w.welcome_tab_index);
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 0);
    EXPECT_EQ(w.notes_events_tab->table->rowCount(), 0);
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Locked | OK"));

    // Unlock: the rows wait for a filter.
    dialogs.then(enter_password(FIRST));
    click_security_button(w);
    EXPECT_EQ(footer(w), QStringLiteral("Encryption unlocked."));
    ASSERT_EQ(w.data_tab->data_table->rowCount(), 1);
    EXPECT_TRUE(w.data_tab->data_table->isRowHidden(0));

    // Change the password (after cancelling once).
    dialogs.then(close_dialog);
    w.change_password_action->trigger();
    dialogs.then(enter_password_change(FIRST, SECOND));
    prompts.answer(QMessageBox::Ok);
    w.change_password_action->trigger();
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Password Changed"),
               QStringLiteral("The password was changed and the complete SQLCipher database was "
                              "re-encrypted successfully."));
    EXPECT_EQ(footer(w), QStringLiteral("Encryption password changed successfully."));
    EXPECT_TRUE(opens_with(paths.DATABASE_PATH, SECOND));
    EXPECT_FALSE(opens_with(paths.DATABASE_PATH, FIRST));

    // Back up (after cancelling the save dialog once).
    std::size_t boxes = prompts.messages().size();
    prompts.answer_file({});
    w.backup_database_action->trigger();
    expect_no_new_box(boxes);
    const QString proposal =
        data("vaspen_backup_") + format_file_timestamp(now) + QStringLiteral(".db");
    EXPECT_EQ(prompts.last_file_request().directory, proposal);
    prompts.answer_file(proposal);
    prompts.answer(QMessageBox::Ok);
    w.backup_database_action->trigger();
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Backup Complete"),
               QStringLiteral("The database backup was saved to:\n\n") + proposal);
    EXPECT_EQ(footer(w), QStringLiteral("Database backup saved: ") + proposal);
    EXPECT_EQ(w.last_backup_label->text(),
              QStringLiteral("Last Backup: ") + now.toString(QStringLiteral("dd/MM/yy HH:mm:ss")));
    const fs::path backup = platform::to_path(proposal);
    EXPECT_EQ(rows_in(backup, SECOND, "vaspen"), 1);
    EXPECT_EQ(rows_in(backup, SECOND, "notes_events"), 1);

    // A later entry, which the restore takes back.
    w.tabs->setCurrentIndex(w.data_tab_index);
    add_key_and_value(w, QStringLiteral("user"), QStringLiteral("alice"));
    EXPECT_EQ(rows_in(paths.DATABASE_PATH, SECOND, "vaspen"), 2);

    // Restore the backup (after escaping its confirmation once).
    boxes = prompts.messages().size();
    prompts.answer_file(proposal);
    prompts.answer_custom_escape();
    w.restore_database_action->trigger();
    expect_no_new_box(boxes);
    prompts.answer_file(proposal);
    prompts.answer_custom(QStringLiteral("Restore Database"));
    dialogs.then(enter_password(SECOND));
    prompts.answer(QMessageBox::Ok);
    w.restore_database_action->trigger();
    const fs::path safety =
        paths.DATA_DIRECTORY /
        ("vaspen_pre_restore_" + format_file_timestamp(now).toStdString() + ".db");
    expect_box(last_box(), &w, Kind::Information, QStringLiteral("Database Restore Complete"),
               QStringLiteral("The database was restored successfully.\n\nSafety backup of the "
                              "previous database:\n") +
                   path_text(safety));
    EXPECT_EQ(footer(w), QStringLiteral("Database restored successfully. Unlock it using the "
                                        "restored database password."));
    EXPECT_EQ(rows_in(paths.DATABASE_PATH, SECOND, "vaspen"), 1);
    EXPECT_EQ(rows_in(safety, SECOND, "vaspen"), 2);
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 0);
    EXPECT_EQ(w.password_action->text(), QStringLiteral("&Unlock Password..."));
    settle();  // the about check: a password is set, nothing opens
    dialogs.then(enter_password(SECOND));
    click_security_button(w);
    EXPECT_EQ(footer(w), QStringLiteral("Encryption unlocked."));
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 1);

    // Reset (after cancelling once): everything goes, and the about text returns.
    boxes = prompts.messages().size();
    prompts.answer_custom(ui::BoxButton::standard_button(QMessageBox::Cancel).text);
    w.reset_database_action->trigger();
    expect_no_new_box(boxes);
    EXPECT_TRUE(security.is_unlocked());
    prompts.answer_custom(QStringLiteral("Reset Database"));
    w.reset_database_action->trigger();
    expect_no_new_box(boxes);
    EXPECT_EQ(footer(w), QStringLiteral("Database reset successfully. All data and password "
                                        "settings were removed."));
    EXPECT_FALSE(fs::exists(paths.DATABASE_PATH));
    EXPECT_EQ(w.password_action->text(), QStringLiteral("Set &Password..."));
    EXPECT_EQ(w.data_tab->data_table->rowCount(), 0);
    EXPECT_EQ(w.notes_events_tab->table->rowCount(), 0);
    dialogs.then(close_dialog);
    settle();
    EXPECT_EQ(dialogs.last_run().title, QStringLiteral("Vaspen - About and Terms"));
    EXPECT_EQ(w.database_status_label->text(),
              QStringLiteral("Database: Vaspen | vaspen.db | Password not set | OK"));
    // The backups the user made stay where they were.
    EXPECT_TRUE(opens_with(backup, SECOND));
    EXPECT_TRUE(opens_with(safety, SECOND));
}

}  // namespace
}  // namespace vaspen::test

// The Notes and Events tab's NEW, COPY, UPDATE and DELETE, driven through
// the real widgets, with the exact boxes and what the store holds afterwards.
#include <QCheckBox>
#include <QDateEdit>
#include <QTextEdit>
#include <functional>

#include "common/iso8601.h"
#include "support/store_fixtures.h"
#include "ui/notes_events_tab_fixture.h"

namespace vaspen::test {
namespace {

using Kind = ui::Prompts::MessageKind;

const QString DUPLICATE_TEXT = QStringLiteral(
    "A note or event already exists with the same categories, text, and deadline. Import "
    "another copy?");

class NotesEventsOperationsTest : public NotesEventsTabTest {
protected:
    void SetUp() override {
        first_id = add("Bank", "Pay rent", "2024-06-01", "Not Complete", "Online");
        add("Home", "Fix the door");
        tab.refresh_data();
        show_tab();
    }

    // Types an entry into the form; a deadline ticks the box and sets the date.
    void fill_form(const QString& main, const QString& sub, const QString& event_note,
                   const std::optional<QDate>& deadline = std::nullopt, int status_steps = 0) {
        type(tab.main_category_combo, main);
        type(tab.subcategory_combo, sub);
        tab.event_note_edit->clear();
        QTest::keyClicks(tab.event_note_edit, event_note);
        if (deadline.has_value() != tab.deadline_checkbox->isChecked())
            click(tab.deadline_checkbox);
        if (deadline) tab.deadline_edit->setDate(*deadline);
        tab.status_combo->setCurrentIndex(0);
        for (int i = 0; i < status_steps; ++i) QTest::keyClick(tab.status_combo, Qt::Key_Down);
    }

    void expect_prepared_for_a_new_entry() const {
        EXPECT_EQ(selected(), std::nullopt);
        EXPECT_TRUE(tab.table->selectedItems().isEmpty());
        EXPECT_EQ(tab.event_note_edit->toPlainText(), QString());
        EXPECT_FALSE(tab.deadline_checkbox->isChecked());
        EXPECT_FALSE(tab.deadline_edit->isEnabled());
        EXPECT_EQ(tab.deadline_edit->date(), TODAY);
        EXPECT_EQ(tab.status_combo->currentText(), QString());
    }

    std::int64_t first_id = 0;
};

TEST_F(NotesEventsOperationsTest, NewStoresTheFormTrimmedAndKeepsOnlyTheCategories) {
    fill_form(" Health ", " Dentist ", " Check-up ", QDate(2024, 7, 2), 2);  // "In Progress"

    click(tab.new_button);

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(footer(), QStringList{"Note or event created successfully."});
    const std::int64_t id = store.service.list_entries().front().record_id;
    EXPECT_EQ(note_event_values(stored(id)),
              (NoteEventValues{"Health", "Dentist", "Check-up", "2024-07-02", "In Progress"}));
    EXPECT_GE(row_of(id), 0);
    expect_prepared_for_a_new_entry();
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral("Health"));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Dentist"));

    // The unticked box sends no deadline, whatever the editor shows.
    fill_form("Health", "", "Call back");
    tab.deadline_edit->setDate(QDate(2030, 1, 1));
    click(tab.new_button);
    EXPECT_EQ(stored(store.service.list_entries().front().record_id).deadline, QString());
}

TEST_F(NotesEventsOperationsTest, NewOfAnExistingEntryAsksAndOnlyYesAddsIt) {
    fill_form("bank ", "ONLINE", "pay rent", QDate(2024, 6, 1));
    prompts.answer(QMessageBox::No);

    click(tab.new_button);

    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, QStringLiteral("Entry Already Exists"), DUPLICATE_TEXT);
    EXPECT_EQ(prompts.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.messages()[0].default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("pay rent"));
    EXPECT_TRUE(footer().isEmpty());

    prompts.answer(QMessageBox::Yes);
    click(tab.new_button);
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(footer(), QStringList{"Note or event created successfully."});
}

TEST_F(NotesEventsOperationsTest, RefusedInputIsAWarningWithTheServicesSentence) {
    const struct {
        const char* name;
        std::function<void()> act;
        QString title;
        QString text;
    } cases[] = {
        {"empty form",
         [&] {
             fill_form("", "", "");
             click(tab.new_button);
         },
         QStringLiteral("Create Note or Event"),
         QStringLiteral("Enter a value for: Main Category, Event / Note.")},
        {"update without note",
         [&] {
             click_row(row_of(first_id));
             tab.event_note_edit->clear();
             click(tab.update_button);
         },
         QStringLiteral("Update Note or Event"),
         QStringLiteral("Enter a value for: Event / Note.")},
        {"copy with nothing remembered",
         [&] {
             tab.reset_view();
             tab.refresh_data();
             click(tab.copy_button);
         },
         QStringLiteral("Select an Entry"), QStringLiteral("Select a note or event first.")},
        {"new while locked",
         [&] {
             fill_form("", "", "");  // the duplicate query comes before validation
             store.lock();
             click(tab.new_button);
         },
         QStringLiteral("Create Note or Event"),
         QStringLiteral("Unlock the encryption password before accessing data.")},
    };
    for (const auto& c : cases) {
        const std::size_t before = prompts.messages().size();
        prompts.answer(QMessageBox::Ok);
        c.act();
        ASSERT_EQ(prompts.messages().size(), before + 1) << c.name;
        expect_box(prompts.messages().size() - 1, Kind::Warning, c.title, c.text);
    }
    EXPECT_TRUE(footer().isEmpty());
    DatabaseTestAccess::hold_session(store.database);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(NotesEventsOperationsTest, CopyIsMadeFromTheFormAndSelectsTheCopy) {
    prompts.answer(QMessageBox::Ok);
    click(tab.copy_button);
    expect_box(0, Kind::Warning, QStringLiteral("Select an Entry"),
               QStringLiteral("Select a note or event first."));

    click_row(row_of(first_id));
    prompts.answer(QMessageBox::No);
    click(tab.copy_button);  // unedited: always a duplicate of its source
    expect_box(1, Kind::Warning, QStringLiteral("Entry Already Exists"), DUPLICATE_TEXT);
    EXPECT_EQ(store.count(), 2);

    QTest::keyClick(tab.event_note_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.event_note_edit, " and water");
    click(tab.copy_button);

    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(footer(), QStringList{"Note or event copied successfully."});
    const std::int64_t copy = store.service.list_entries().front().record_id;
    EXPECT_NE(copy, first_id);
    EXPECT_EQ(
        note_event_values(stored(copy)),
        (NoteEventValues{"Bank", "Online", "Pay rent and water", "2024-06-01", "Not Complete"}));
    EXPECT_EQ(stored(first_id).event_note, QStringLiteral("Pay rent"));
    EXPECT_EQ(selected(), copy);
    EXPECT_EQ(tab.table->selectedItems().first()->row(), row_of(copy));
}

TEST_F(NotesEventsOperationsTest, UpdateRewritesTheRememberedRecordAndKeepsItSelected) {
    click_row(row_of(first_id));
    type(tab.subcategory_combo, " Branch ");
    QTest::keyClick(tab.status_combo, Qt::Key_Down);  // "In Progress"
    // The list is reloaded without a selection, as the window does; the form stays.
    tab.refresh_data();

    click(tab.update_button);

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(footer(), QStringList{"Note or event updated successfully."});
    EXPECT_EQ(note_event_values(stored(first_id)),
              (NoteEventValues{"Bank", "Branch", "Pay rent", "2024-06-01", "In Progress"}));
    EXPECT_EQ(selected(), first_id);
    EXPECT_EQ(tab.table->selectedItems().first()->row(), row_of(first_id));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Branch"));
}

TEST_F(NotesEventsOperationsTest, AnUneditedUpdateKeepsADeadlineOfAnyAcceptedForm) {
    const struct {
        const char* stored;
        const char* written;
    } cases[] = {
        {"2024-05-01", "2024-05-01"}, {"20240501", "2024-05-01"},   {"2024-W18-3", "2024-05-01"},
        {"2024W18", "2024-04-29"},    {"1700-03-01", "1700-03-01"},
    };
    for (const auto& c : cases) {
        store.repository.update(first_id, note("Bank", "Pay rent", c.stored, "Not Complete"));
        tab.refresh_data();
        click_row(row_of(first_id));
        click(tab.update_button);
        EXPECT_EQ(stored(first_id).deadline, QString::fromUtf8(c.written)) << c.stored;
        EXPECT_EQ(parse_iso_date(stored(first_id).deadline), parse_iso_date(QString(c.stored)))
            << c.stored;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(NotesEventsOperationsTest, UpdateOfAVanishedRecordWarnsWithoutReloading) {
    click_row(row_of(first_id));
    ASSERT_TRUE(store.service.delete_entry(first_id));
    prompts.answer(QMessageBox::Ok);

    click(tab.update_button);

    expect_box(0, Kind::Warning, QStringLiteral("Entry Not Found"),
               QStringLiteral("The entry no longer exists."));
    EXPECT_GE(row_of(first_id), 0);  // no reload
    EXPECT_EQ(selected(), first_id);
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(NotesEventsOperationsTest, DeleteAsksFirstAndIsSilentWhenNothingWasDeleted) {
    click_row(row_of(first_id));
    prompts.answer(QMessageBox::No);
    click(tab.delete_button);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Question, QStringLiteral("Delete Note or Event"),
               QStringLiteral("Delete the selected note or event?\n\nThis cannot be undone."));
    EXPECT_EQ(prompts.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.messages()[0].default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(selected(), first_id);

    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    EXPECT_EQ(store.count(), 1);
    EXPECT_LT(row_of(first_id), 0);
    EXPECT_EQ(footer(), QStringList{"Note or event deleted successfully."});
    expect_prepared_for_a_new_entry();

    // A record that another hand removed: reloaded and prepared, but no message.
    const std::int64_t other = store.service.list_entries().front().record_id;
    click_row(row_of(other));
    ASSERT_TRUE(store.service.delete_entry(other));
    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    EXPECT_EQ(prompts.messages().size(), 3u);
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_EQ(footer().size(), 1);
    expect_prepared_for_a_new_entry();
}

TEST_F(NotesEventsOperationsTest, ErrorsNoRuleNamesReachTheOperationsCriticalBox) {
    const QString no_session = QStringLiteral("The encrypted database session is not available.");
    const struct {
        const char* name;
        QPushButton* NotesEventsTab::*button;
        QString title;
        bool asks_first;
    } cases[] = {
        {"new", &NotesEventsTab::new_button, QStringLiteral("Create Note or Event"), false},
        {"copy", &NotesEventsTab::copy_button, QStringLiteral("Copy Note or Event"), false},
        {"update", &NotesEventsTab::update_button, QStringLiteral("Update Note or Event"), false},
        {"delete", &NotesEventsTab::delete_button, QStringLiteral("Delete Note or Event"), true},
    };
    click_row(row_of(first_id));
    // Unlocked to the security service, yet without a session: a runtime error.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD);
    for (const auto& c : cases) {
        if (c.asks_first) prompts.answer(QMessageBox::Yes);
        prompts.answer(QMessageBox::Ok);
        click(tab.*c.button);
        expect_box(prompts.messages().size() - 1, Kind::Critical, c.title,
                   QStringLiteral("The operation failed:\n\n") + no_session);
    }

    // A creation for which the database reports no new id.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_session(store.database);
    store.database.execute(QStringLiteral(
        "CREATE TRIGGER swallow BEFORE INSERT ON notes_events BEGIN SELECT RAISE(IGNORE); END"));
    fill_form("Work", "", "Plan");
    prompts.answer(QMessageBox::Ok);
    click(tab.new_button);
    expect_box(prompts.messages().size() - 1, Kind::Critical,
               QStringLiteral("Create Note or Event"),
               QStringLiteral("The operation failed:\n\nSQLite did not return the new event ID."));

    // An error of the database library.
    store.database.execute(QStringLiteral("DROP TABLE notes_events"));
    prompts.answer(QMessageBox::Ok);
    click(tab.update_button);
    expect_box(prompts.messages().size() - 1, Kind::Critical,
               QStringLiteral("Update Note or Event"),
               QStringLiteral("The operation failed:\n\nno such table: notes_events"));
    EXPECT_TRUE(footer().isEmpty());
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("Plan"));
}

}  // namespace
}  // namespace vaspen::test

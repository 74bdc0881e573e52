// The Notes and Events tab's NEW, COPY, UPDATE and DELETE, driven through
// the real widgets, with the exact boxes and what the store holds afterwards.
#include <QCheckBox>
#include <QDateEdit>
#include <QTextEdit>
#include <functional>

#include "support/store_fixtures.h"
#include "ui/notes_events_tab_fixture.h"

namespace vaspen::test {
namespace {

using Kind = ui::Prompts::MessageKind;

// The duplicate question that both NEW and COPY must show word for word.
const QString DUPLICATE_TEXT = QStringLiteral(
    "A note or event already exists with the same categories, text, and deadline. Import "
    "another copy?");

// Two stored records: the first with every field set, the second with only a main category and a
// note.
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
        // The checkbox is clicked only when its state differs from the wanted one, so a call can
        // tick or untick it. The status starts at index 0 and moves one entry per Down. Going by
        // the tests, 0 is empty, 1 is "Not Complete" and 2 is "In Progress".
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
        // After NEW or DELETE, the editors are reset this way. The categories are not checked
        // here, because NEW keeps them.
        EXPECT_EQ(selected(), std::nullopt);
        EXPECT_TRUE(tab.table->selectedItems().isEmpty());
        EXPECT_EQ(tab.event_note_edit->toPlainText(), QString());
        EXPECT_FALSE(tab.deadline_checkbox->isChecked());
        EXPECT_FALSE(tab.deadline_edit->isEnabled());
        EXPECT_EQ(tab.deadline_edit->date(), TODAY);
        EXPECT_EQ(tab.status_combo->currentText(), QString());
    }

    // Stores `values` in the first record, reloads and selects it.
    void select_first_as(const NoteEventValues& values) {
        ASSERT_TRUE(store.repository.update(first_id, values));
        tab.refresh_data();
        click_row(row_of(first_id));
    }

    // Every text of a record, as the store holds it.
    static QStringList texts(const NoteEventRecord& record) {
        // All six texts except the id, compared as exact strings so that any change in line breaks
        // or date form is seen.
        return {record.entry_datetime, record.main_category, record.subcategory,
                record.event_note,     record.deadline,      record.status};
    }

    std::int64_t first_id = 0;
};

TEST_F(NotesEventsOperationsTest, NewStoresTheFormTrimmedAndKeepsOnlyTheCategories) {
    // Spaces around each text are trimmed before storing. Two status steps from index 0 give "In
    // Progress".
    fill_form(" Health ", " Dentist ", " Check-up ", QDate(2024, 7, 2), 2);  // "In Progress"

    click(tab.new_button);

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(footer(), QStringList{"Note or event created successfully."});
    // The listing is newest first, so the entry just created is at index 0.
    const std::int64_t id = store.service.list_entries().at(0).record_id;
    EXPECT_EQ(note_event_values(stored(id)),
              (NoteEventValues{"Health", "Dentist", "Check-up", "2024-07-02", "In Progress"}));
    EXPECT_GE(row_of(id), 0);
    expect_prepared_for_a_new_entry();
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral("Health"));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Dentist"));

    // The unticked box sends no deadline, whatever the editor shows.
    fill_form("Health", "", "Call back");
    // The editor's date is set after the box was left unticked; the stored deadline is still
    // empty.
    tab.deadline_edit->setDate(QDate(2030, 1, 1));
    click(tab.new_button);
    EXPECT_EQ(stored(store.service.list_entries().at(0).record_id).deadline, QString());
}

TEST_F(NotesEventsOperationsTest, NewOfAnExistingEntryAsksAndOnlyYesAddsIt) {
    // The categories and note differ from record first_id only in letter case and outer spaces,
    // and the status differs as well, yet this still counts as a duplicate.
    fill_form("bank ", "ONLINE", "pay rent", QDate(2024, 6, 1));
    prompts.answer(QMessageBox::No);

    click(tab.new_button);

    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, QStringLiteral("Entry Already Exists"), DUPLICATE_TEXT);
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    // No leaves the typed form in place and stores nothing.
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("pay rent"));
    EXPECT_TRUE(footer().isEmpty());

    prompts.answer(QMessageBox::Yes);
    click(tab.new_button);
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(footer(), QStringList{"Note or event created successfully."});
}

TEST_F(NotesEventsOperationsTest, RefusedInputIsAWarningWithTheServicesSentence) {
    // Each case expects one warning with the given title and sentence.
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
             // Resetting and reloading forgets the remembered record, so COPY has nothing to copy
             // from.
             tab.reset_view();
             tab.refresh_data();
             click(tab.copy_button);
         },
         QStringLiteral("Select an Entry"), QStringLiteral("Select a note or event first.")},
        {"new while locked",
         [&] {
             // The form is left empty, yet the lock message comes out rather than the validation
             // message.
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
    // The session is restored, so the count can show that no case stored anything.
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
    // With No, the copy is not made and the count stays 2.
    click(tab.copy_button);  // unedited: always a duplicate of its source
    expect_box(1, Kind::Warning, QStringLiteral("Entry Already Exists"), DUPLICATE_TEXT);
    EXPECT_EQ(store.count(), 2);

    // Ctrl+End moves the cursor to the end of the note before more text is typed.
    QTest::keyClick(tab.event_note_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.event_note_edit, " and water");
    // The changed note is no longer a duplicate, so no third box appears. The copy takes its
    // deadline and status from the form, the source keeps its note, and the copy becomes the
    // selection.
    click(tab.copy_button);

    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(footer(), QStringList{"Note or event copied successfully."});
    const std::int64_t copy = store.service.list_entries().at(0).record_id;
    EXPECT_NE(copy, first_id);
    EXPECT_EQ(
        note_event_values(stored(copy)),
        (NoteEventValues{"Bank", "Online", "Pay rent and water", "2024-06-01", "Not Complete"}));
    EXPECT_EQ(stored(first_id).event_note, QStringLiteral("Pay rent"));
    EXPECT_EQ(selected(), copy);
    ASSERT_FALSE(tab.table->selectedItems().isEmpty());
    EXPECT_EQ(tab.table->selectedItems().first()->row(), row_of(copy));
}

TEST_F(NotesEventsOperationsTest, UpdateRewritesTheRememberedRecordAndKeepsItSelected) {
    click_row(row_of(first_id));
    type(tab.subcategory_combo, " Branch ");
    // One Down from "Not Complete" gives "In Progress".
    QTest::keyClick(tab.status_combo, Qt::Key_Down);  // "In Progress"
    // The list is reloaded without a selection, as the window does; the form stays.
    tab.refresh_data();

    // The update uses the remembered id even though the reload cleared the table's selection. The
    // subcategory is stored trimmed, and the combo then shows the trimmed text.
    click(tab.update_button);

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(footer(), QStringList{"Note or event updated successfully."});
    EXPECT_EQ(note_event_values(stored(first_id)),
              (NoteEventValues{"Bank", "Branch", "Pay rent", "2024-06-01", "In Progress"}));
    EXPECT_EQ(selected(), first_id);
    ASSERT_FALSE(tab.table->selectedItems().isEmpty());
    EXPECT_EQ(tab.table->selectedItems().first()->row(), row_of(first_id));
    EXPECT_EQ(tab.subcategory_combo->currentText(), QStringLiteral("Branch"));
}

// Texts as an import or an older file leaves them, which the editors cannot
// show as they are: an UPDATE of the unedited form stores each back exactly.
TEST_F(NotesEventsOperationsTest, AnUneditedUpdateStoresTheRecordBackExactly) {
    // Each case writes the first record directly, reloads and selects it, then updates it
    // unedited; the six texts must come back unchanged.
    const struct {
        const char* name;
        QString event_note;
        QString deadline;
        // Both defaults apply unless a case gives its own long category.
        QString main_category = QStringLiteral("Bank");
        QString subcategory = QStringLiteral("Online");
    } cases[] = {
        {"CR LF", QStringLiteral("Pay\r\nrent"), {}},
        {"lone CR", QStringLiteral("Pay\rrent"), {}},
        {"no-break space", QStringLiteral("Pay\u00A0rent"), {}},
        {"line separator", QStringLiteral("Pay\u2028rent"), {}},
        {"extended date", QStringLiteral("Pay rent"), QStringLiteral("2024-05-01")},
        {"basic date", QStringLiteral("Pay rent"), QStringLiteral("20240501")},
        {"week and day", QStringLiteral("Pay rent"), QStringLiteral("2024-W18-3")},
        {"basic week and day", QStringLiteral("Pay rent"), QStringLiteral("2024W183")},
        {"week", QStringLiteral("Pay rent"), QStringLiteral("2024-W18")},
        {"basic week", QStringLiteral("Pay rent"), QStringLiteral("2024W18")},
        {"before the editor's default range", QStringLiteral("Pay rent"),
         QStringLiteral("1700-03-01")},
        {"year 50", QStringLiteral("Pay rent"), QStringLiteral("0050-03-01")},
        {"year 1", QStringLiteral("Pay rent"), QStringLiteral("0001-01-01")},
        {"week date on 1 January 10000", QStringLiteral("Pay rent"), QStringLiteral("9999-W52-6")},
        {"week date on 2 January 10000", QStringLiteral("Pay rent"), QStringLiteral("9999-W52-7")},
        {"basic week date in 10000", QStringLiteral("Pay rent"), QStringLiteral("9999W527")},
        {"main category longer than a line edit holds",
         QStringLiteral("Pay rent"),
         {},
         QString(40'000, u'm')},
        {"sub category longer than a line edit holds",
         QStringLiteral("Pay rent"),
         {},
         QStringLiteral("Bank"),
         QString(40'000, u's')},
    };
    for (const auto& c : cases) {
        // As an import stores it.
        ASSERT_TRUE(store.repository.update(first_id, {.main_category = c.main_category,
                                                       .subcategory = c.subcategory,
                                                       .event_note = c.event_note,
                                                       .deadline = c.deadline,
                                                       .status = QStringLiteral("Not Complete")}));
        const NoteEventRecord before = stored(first_id);
        tab.refresh_data();
        click_row(row_of(first_id));

        click(tab.update_button);

        EXPECT_EQ(texts(stored(first_id)), texts(before)) << c.name;
        // Each successful update adds one footer message; &c - cases is the case's index, so the
        // third case expects 3.
        EXPECT_EQ(footer().size(), &c - cases + 1) << c.name;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// A character typed into the note and deleted again, and a deadline changed
// and changed back, leave the editors showing what they showed when the
// record was loaded: the UPDATE stores the record back exactly.
TEST_F(NotesEventsOperationsTest, AnEditTakenBackStoresTheRecordBackExactly) {
    // Ticking and unticking the box, or moving the day up and back down, each returns the deadline
    // editor to what it showed.
    const std::function<void()> box_twice = [&] {
        click(tab.deadline_checkbox);
        click(tab.deadline_checkbox);
    };
    const std::function<void()> date_back = [&] {
        QTest::keyClick(tab.deadline_edit, Qt::Key_Up);  // the day, one later
        QTest::keyClick(tab.deadline_edit, Qt::Key_Down);
    };
    const struct {
        const char* name;
        QString event_note;
        QString deadline;
        std::function<void()> take_back_deadline;
    } cases[] = {
        {"CR LF, unticked and ticked", QStringLiteral("Pay\r\nrent"), QStringLiteral("20240501"),
         box_twice},
        {"lone CR, date changed back", QStringLiteral("Pay\rrent"), QStringLiteral("20240501"),
         date_back},
        {"no-break space, week date changed back", QStringLiteral("Pay\u00A0rent"),
         QStringLiteral("2024-W18-3"), date_back},
        {"line separator, no deadline ticked and unticked",
         QStringLiteral("Pay\u2028rent"),
         {},
         box_twice},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.repository.update(
            first_id, note("Bank", c.event_note, c.deadline, "Not Complete")));
        const NoteEventRecord before = stored(first_id);
        tab.refresh_data();
        click_row(row_of(first_id));
        // Typing "x" and deleting it returns the note to what it showed when the record was
        // loaded.
        QTest::keyClicks(tab.event_note_edit, "x");
        QTest::keyClick(tab.event_note_edit, Qt::Key_Backspace);
        c.take_back_deadline();

        click(tab.update_button);

        EXPECT_EQ(texts(stored(first_id)), texts(before)) << c.name;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// Edits that are not taken back are stored as the editors show them, also
// after an earlier one was taken back.
TEST_F(NotesEventsOperationsTest, AnEditNotTakenBackIsStoredAsTheEditorsShowIt) {
    // Here the note and date edits are not undone, so the edited values are stored instead.
    select_first_as(note("Bank", QStringLiteral("Pay\r\nrent"), "20240501", "Not Complete"));
    QTest::keyClick(tab.event_note_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.event_note_edit, "!");
    QTest::keyClick(tab.event_note_edit, Qt::Key_Backspace);
    QTest::keyClicks(tab.event_note_edit, "?");
    QTest::keyClick(tab.deadline_edit, Qt::Key_Up);
    QTest::keyClick(tab.deadline_edit, Qt::Key_Down);
    QTest::keyClick(tab.deadline_edit, Qt::Key_Up);  // 2 May

    click(tab.update_button);

    // The CR LF is stored as a lone LF because the note was edited. The date goes up, down, then
    // up once more, ending on 2 May, and is written in extended form rather than the stored basic
    // form.
    EXPECT_EQ(stored(first_id).event_note, QStringLiteral("Pay\nrent?"));
    EXPECT_EQ(stored(first_id).deadline, QStringLiteral("2024-05-02"));

    // Unticked, the box sends no deadline.
    click(tab.deadline_checkbox);
    click(tab.update_button);
    EXPECT_EQ(stored(first_id).deadline, QString());
    EXPECT_TRUE(prompts.messages().empty());
}

// Once DELETE has emptied the form, what the user types is stored as typed,
// also when the editors then show what they showed for the deleted record.
TEST_F(NotesEventsOperationsTest, AnEmptiedFormStoresWhatTheUserTypes) {
    // The Yes answer confirms the DELETE, which empties the form.
    select_first_as(note("Bank", QStringLiteral("Pay\r\nrent"), "20240501", "Not Complete"));
    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);

    QTest::keyClicks(tab.event_note_edit, "Pay");
    QTest::keyClick(tab.event_note_edit, Qt::Key_Return);
    QTest::keyClicks(tab.event_note_edit, "rent");
    click(tab.deadline_checkbox);
    // Nine Down presses move today's day 10 down to 1. The date then matches the deleted record's
    // deadline, but it is stored in extended form.
    for (int day = 10; day > 1; --day) QTest::keyClick(tab.deadline_edit, Qt::Key_Down);
    click(tab.new_button);

    ASSERT_EQ(store.count(), 2);
    const NoteEventRecord created = store.service.list_entries().at(0);
    EXPECT_EQ(created.event_note, QStringLiteral("Pay\nrent"));
    EXPECT_EQ(created.deadline, QStringLiteral("2024-05-01"));
    // Only the delete question was shown; with the record gone, NEW finds no duplicate to ask
    // about.
    EXPECT_EQ(prompts.messages().size(), 1u);
}

// What the user changes is stored as the editors show it; a no-break space
// and a line separator that the user did not touch stay what they were, and
// a line the user breaks with Shift+Enter ends in a line feed.
TEST_F(NotesEventsOperationsTest, AnEditedNoteKeepsTheCharactersTheUserDidNotTouch) {
    select_first_as(note("Bank", QStringLiteral("Pay\u00A0the\u2028rent"), "20240601"));
    QTest::keyClick(tab.event_note_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.event_note_edit, "!");
    // The note ends in a line feed after Shift+Enter, while the no-break space and line separator
    // typed nowhere near the edit stay.
    QTest::keyClick(tab.event_note_edit, Qt::Key_Enter, Qt::ShiftModifier);
    QTest::keyClicks(tab.event_note_edit, "end");

    click(tab.update_button);

    EXPECT_EQ(stored(first_id).event_note, QStringLiteral("Pay\u00A0the\u2028rent!\nend"));
    EXPECT_EQ(stored(first_id).deadline, QStringLiteral("20240601"));  // unedited

    // A date the user sets is written in the form's own way.
    QTest::keyClick(tab.deadline_edit, Qt::Key_Up);  // the day, 1 June to 2 June
    click(tab.update_button);
    EXPECT_EQ(stored(first_id).deadline, QStringLiteral("2024-06-02"));
    EXPECT_TRUE(prompts.messages().empty());
}

// A deadline that no accepted form reads shows no other record's date but
// today. Untouched, it is sent back as stored, and the service's refusal says
// why. Once the user changes the date or its tick in any way, the form sends
// what it shows, also when that is today again.
TEST_F(NotesEventsOperationsTest, AnUnreadableDeadlineKeepsItsTextUntilTheUserChangesIt) {
    // Each case inserts a new record with an unreadable deadline, refuses the untouched update
    // once, then applies the edit and updates again.
    const struct {
        const char* name;
        std::function<void()> edit;
        QString stored;
    } cases[] = {
        {"unticked and ticked again",
         [&] {
             click(tab.deadline_checkbox);
             click(tab.deadline_checkbox);
         },
         QStringLiteral("2024-05-10")},
        {"a day on and back",
         [&] {
             QTest::keyClick(tab.deadline_edit, Qt::Key_Up);  // the day, 10 May to 11 May
             QTest::keyClick(tab.deadline_edit, Qt::Key_Down);
         },
         QStringLiteral("2024-05-10")},
        {"a day on", [&] { QTest::keyClick(tab.deadline_edit, Qt::Key_Up); },
         QStringLiteral("2024-05-11")},
        {"unticked", [&] { click(tab.deadline_checkbox); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 13 is not a month and 45 is not a day, so no date form accepted by the editor reads this
        // text.
        const std::int64_t unreadable = store.repository.insert(note("Home", "Old", "2024-13-45"));
        tab.refresh_data();
        // Selecting a record with a deadline first checks that its date does not carry over to the
        // next one; the editor shows TODAY instead.
        click_row(row_of(first_id));  // its deadline is 1 June 2024
        click_row(row_of(unreadable));

        EXPECT_TRUE(tab.deadline_checkbox->isChecked());
        EXPECT_EQ(tab.deadline_edit->date(), TODAY);
        const std::size_t boxes = prompts.messages().size();
        prompts.answer(QMessageBox::Ok);
        click(tab.update_button);
        ASSERT_EQ(prompts.messages().size(), boxes + 1);
        expect_box(boxes, Kind::Warning, QStringLiteral("Update Note or Event"),
                   QStringLiteral("Deadline must contain a valid date."));
        // The refused update leaves the stored text unchanged.
        EXPECT_EQ(stored(unreadable).deadline, QStringLiteral("2024-13-45"));

        c.edit();
        click(tab.update_button);
        // Ticking twice, or moving the day up and back, sends today's date even though it equals
        // what was shown. Unticking sends an empty deadline.
        EXPECT_EQ(stored(unreadable).deadline, c.stored);
        // After the edit, the update succeeds and adds no new box.
        EXPECT_EQ(prompts.messages().size(), boxes + 1);
        EXPECT_EQ(last_footer(), QStringLiteral("Note or event updated successfully."));
    }
}

TEST_F(NotesEventsOperationsTest, AnUneditedCopyOfANoteWithCrLfAsksTheDuplicateQuestion) {
    // The duplicate check still matches the copy, even though the note holds CR LF, which the
    // editor cannot show as it is.
    select_first_as(note("Bank", QStringLiteral("Pay\r\nrent"), "20240601", "Not Complete"));
    prompts.answer(QMessageBox::No);

    click(tab.copy_button);

    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, QStringLiteral("Entry Already Exists"), DUPLICATE_TEXT);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(NotesEventsOperationsTest, UpdateOfAVanishedRecordWarnsWithoutReloading) {
    click_row(row_of(first_id));
    // The record is removed behind the tab's back, while the tab still lists and remembers it.
    ASSERT_TRUE(store.service.delete_entry(first_id));
    prompts.answer(QMessageBox::Ok);

    click(tab.update_button);

    expect_box(0, Kind::Warning, QStringLiteral("Entry Not Found"),
               QStringLiteral("The entry no longer exists."));
    // After the warning, the row is still listed and still selected, because the tab did not
    // reload.
    EXPECT_GE(row_of(first_id), 0);  // no reload
    EXPECT_EQ(selected(), first_id);
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(NotesEventsOperationsTest, DeleteAsksFirstAndIsSilentWhenNothingWasDeleted) {
    click_row(row_of(first_id));
    prompts.answer(QMessageBox::No);
    // No keeps the record and the selection.
    click(tab.delete_button);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Question, QStringLiteral("Delete Note or Event"),
               QStringLiteral("Delete the selected note or event?\n\nThis cannot be undone."));
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(selected(), first_id);

    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    EXPECT_EQ(store.count(), 1);
    EXPECT_LT(row_of(first_id), 0);
    EXPECT_EQ(footer(), QStringList{"Note or event deleted successfully."});
    expect_prepared_for_a_new_entry();

    // A record that another hand removed: reloaded and prepared, but no message.
    const std::int64_t other = store.service.list_entries().at(0).record_id;
    // This record is removed through the service before DELETE is confirmed.
    click_row(row_of(other));
    ASSERT_TRUE(store.service.delete_entry(other));
    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    // Three boxes in all: the two earlier delete questions and this one. No warning follows, and
    // the footer keeps only the earlier message, while the list is reloaded to no rows.
    EXPECT_EQ(prompts.messages().size(), 3u);
    EXPECT_EQ(tab.table->rowCount(), 0);
    EXPECT_EQ(footer().size(), 1);
    expect_prepared_for_a_new_entry();
}

TEST_F(NotesEventsOperationsTest, ErrorsNoRuleNamesReachTheOperationsCriticalBox) {
    const QString no_session = QStringLiteral("The encrypted database session is not available.");
    const struct {
        const char* name;
        // A pointer to a member, read with .* on the tab, so one loop can press each button.
        QPushButton* NotesEventsTab::*button;
        QString title;
        bool asks_first;
    } cases[] = {
        {"new", &NotesEventsTab::new_button, QStringLiteral("Create Note or Event"), false},
        {"copy", &NotesEventsTab::copy_button, QStringLiteral("Copy Note or Event"), false},
        {"update", &NotesEventsTab::update_button, QStringLiteral("Update Note or Event"), false},
        {"delete", &NotesEventsTab::delete_button, QStringLiteral("Delete Note or Event"), true},
    };
    // A selected record gives COPY, UPDATE and DELETE something to act on.
    click_row(row_of(first_id));
    // Unlocked to the security service, yet without a session: a runtime error.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD);
    for (const auto& c : cases) {
        // Answers are queued in the order the boxes appear: DELETE's Yes first, then Ok for the
        // error box.
        if (c.asks_first) prompts.answer(QMessageBox::Yes);
        prompts.answer(QMessageBox::Ok);
        click(tab.*c.button);
        expect_box(prompts.messages().size() - 1, Kind::Critical, c.title,
                   QStringLiteral("The operation failed:\n\n") + no_session);
    }

    // A creation for which the database reports no new id.
    DatabaseTestAccess::release(store.database);
    DatabaseTestAccess::hold_session(store.database);
    // RAISE(IGNORE) silently drops every insert, so the creation gets no new id back.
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
    // Neither failure cleared the form, and no footer message was written.
    EXPECT_EQ(tab.event_note_edit->toPlainText(), QStringLiteral("Plan"));
}

}  // namespace
}  // namespace vaspen::test

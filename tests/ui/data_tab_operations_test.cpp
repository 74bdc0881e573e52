// The Keys and Values tab's NEW, COPY, UPDATE and DELETE, driven through the
// real widgets, with the exact boxes and what the store holds afterwards.
#include <QTextEdit>

#include "support/store_fixtures.h"
#include "ui/data_tab_fixture.h"

namespace vaspen::test {
namespace {

using Kind = ui::Prompts::MessageKind;

const QString DUPLICATE_TEXT = QStringLiteral(
    "An entry already exists with the same Entity, Main Category, Sub Category, Sub Category 2, "
    "and Key.\n\nAre you sure you wish to add the entry?");

class DataTabOperationsTest : public DataTabTest {
protected:
    void SetUp() override {
        first_id = add("Bank", "Online", "Password", "hunter2", "Review", "Web", "Main login");
        add("Home", "Alarm", "PIN", "2468");
        tab.refresh_data();
        show_tab();
    }

    // Types the eight fields of an entry into the form.
    void fill_form(const QString& main, const QString& sub1, const QString& key,
                   const QString& value, const QString& notes = {}, const QString& sub2 = {}) {
        type(tab.main_category_combo, main);
        type(tab.subcategory1_combo, sub1);
        type(tab.subcategory2_combo, sub2);
        type(tab.key_combo, key);
        tab.value_edit->clear();
        QTest::keyClicks(tab.value_edit, value);
        tab.notes_edit->clear();
        QTest::keyClicks(tab.notes_edit, notes);
    }

    // Every text of a record but its update time, as the store holds it.
    static QStringList texts(const VaspenRecord& record) {
        return {record.main_category, record.subcategory1, record.subcategory2,
                record.subcategory3,  record.key,          record.value,
                record.notes,         record.created,      record.status};
    }

    // Stores `fields` as a new record, reloads and selects it by its key.
    std::int64_t select_stored(const EntryFields& fields) {
        const std::int64_t id = store.repository.insert(fields);
        tab.refresh_data();
        click_row(row_of_key(fields.key));
        return id;
    }

    std::int64_t first_id = 0;
};

TEST_F(DataTabOperationsTest, NewStoresTheTrimmedFormAndReadiesItForTheNextEntry) {
    fill_form(" Bank ", "Online", " Email ", " alice@example.org ", "work");
    QTest::keyClick(tab.status_combo, Qt::Key_Down);  // "InActive"

    click(tab.insert_button);

    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(footer(), QStringList{"Entry created successfully."});
    const std::int64_t id = store.service.list_entries().at(0).record_id;  // "bank/online/email"
    const VaspenRecord created = stored(id);
    EXPECT_EQ(created.main_category, QStringLiteral("Bank"));
    EXPECT_EQ(created.key, QStringLiteral("Email"));
    EXPECT_EQ(created.value, QStringLiteral("alice@example.org"));
    EXPECT_EQ(created.notes, QStringLiteral("work"));
    EXPECT_EQ(created.status, QStringLiteral("InActive"));
    EXPECT_GE(row_of_key("Email"), 0);
    // The path (the Entity as typed, the levels below matched to their lists)
    // and the status stay, the rest is emptied, and the key has the focus.
    EXPECT_EQ(tab.main_category_combo->currentText(), QStringLiteral(" Bank "));
    EXPECT_EQ(tab.subcategory1_combo->currentText(), QStringLiteral("Online"));
    EXPECT_EQ(tab.key_combo->currentText(), QString());
    EXPECT_EQ(items(tab.key_combo), (QStringList{"Email", "Password"}));
    EXPECT_EQ(tab.value_edit->toPlainText(), QString());
    EXPECT_EQ(tab.notes_edit->toPlainText(), QString());
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("InActive"));
    EXPECT_EQ(tab.focusWidget(), tab.key_combo);
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_TRUE(tab.data_table->selectionModel()->selectedRows().isEmpty());
}

TEST_F(DataTabOperationsTest, ADuplicateIsAskedAboutFirstAndNoStoresNothing) {
    // Same path and key in other letter case and blanks; the value is still empty.
    fill_form("BANK ", " online", "password", "", {}, "web");
    prompts.answer(QMessageBox::No);
    click(tab.insert_button);

    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, "Entry Already Exists", DUPLICATE_TEXT);
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(tab.key_combo->currentText(), QStringLiteral("password"));

    // Yes goes on to the validation, which refuses the empty value.
    prompts.answer(QMessageBox::Yes);
    prompts.answer(QMessageBox::Ok);
    click(tab.insert_button);
    expect_box(2, Kind::Warning, "Create Entry", "Enter a value for: Value.");
    EXPECT_EQ(store.count(), 2);

    QTest::keyClicks(tab.value_edit, "second");
    prompts.answer(QMessageBox::Yes);
    click(tab.insert_button);
    EXPECT_EQ(prompts.messages().size(), 4u);
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(footer(), QStringList{"Entry created successfully."});
}

TEST_F(DataTabOperationsTest, NewWithAnEmptyFormNamesEveryRequiredField) {
    prompts.answer(QMessageBox::Ok);
    click(tab.insert_button);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Warning, "Create Entry",
               "Enter a value for: Entity, Main Category, Key, Value.");
    EXPECT_EQ(store.count(), 2);
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(DataTabOperationsTest, CopyStoresTheLoadedRecordNotTheFormAndSelectsTheCopy) {
    click_row(row_of_key("Password"));
    ASSERT_EQ(selected(), first_id);
    EXPECT_EQ(tab.value_edit->toPlainText(), QStringLiteral("hunter2"));  // the grid masks it
    tab.value_edit->setPlainText("unsaved edit");

    prompts.answer(QMessageBox::No);
    click(tab.copy_button);
    expect_box(0, Kind::Warning, "Entry Already Exists", DUPLICATE_TEXT);
    EXPECT_EQ(store.count(), 2);

    prompts.answer(QMessageBox::Yes);
    click(tab.copy_button);

    ASSERT_EQ(store.count(), 3);
    const std::int64_t copy_id = *selected();
    EXPECT_NE(copy_id, first_id);
    VaspenRecord copy = stored(copy_id);
    const VaspenRecord source = stored(first_id);
    EXPECT_EQ(entry_fields(copy), entry_fields(source));
    const auto rows = tab.data_table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(tab.data_table->item(rows[0].row(), 0)->data(Qt::UserRole).toLongLong(), copy_id);
    EXPECT_EQ(tab.value_edit->toPlainText(), QStringLiteral("hunter2"));
    EXPECT_EQ(footer(), QStringList{"Entry copied and selected for editing."});
}

TEST_F(DataTabOperationsTest, UpdateStoresTheTrimmedFormAndSelectsTheRecordAgain) {
    click_row(row_of_key("PIN"));
    const std::int64_t id = *selected();
    // An update may give a record the path and key of another without a question.
    fill_form("Bank", "Online", "Password", "  1357  ", "changed");

    click(tab.update_button);

    EXPECT_TRUE(prompts.messages().empty());
    const VaspenRecord updated = stored(id);
    EXPECT_EQ(updated.key, QStringLiteral("Password"));
    EXPECT_EQ(updated.value, QStringLiteral("1357"));
    EXPECT_EQ(selected(), id);
    EXPECT_EQ(tab.value_edit->toPlainText(), QStringLiteral("1357"));
    EXPECT_EQ(footer(), QStringList{"Entry updated successfully."});
}

// Texts as an import or an older file leaves them, which a text editor reads
// back differently, and category texts longer than a line edit holds by
// default: an UPDATE of the unedited form stores each back exactly.
TEST_F(DataTabOperationsTest, AnUneditedUpdateStoresTheRecordBackExactly) {
    const struct {
        const char* name;                            // also the key
        QString text;                                // the value; the notes add " notes"
        QString EntryFields::*long_field = nullptr;  // given 40 000 characters
    } cases[] = {
        {"CR LF", QStringLiteral("one\r\ntwo")},
        {"lone CR", QStringLiteral("one\rtwo")},
        {"no-break space", QStringLiteral("one\u00A0two")},
        {"line separator", QStringLiteral("one\u2028two")},
        {"long Entity", QStringLiteral("plain"), &EntryFields::main_category},
        {"long Main Category", QStringLiteral("plain"), &EntryFields::subcategory1},
        {"long Sub Category", QStringLiteral("plain"), &EntryFields::subcategory2},
        {"long Sub Category 2", QStringLiteral("plain"), &EntryFields::subcategory3},
        {"long Key", QStringLiteral("plain"), &EntryFields::key},
    };
    for (const auto& c : cases) {
        EntryFields fields = entry("Bank", "Online", QString::fromLatin1(c.name), c.text);
        fields.subcategory2 = QStringLiteral("Web");
        fields.subcategory3 = QStringLiteral("Login");
        fields.notes = c.text + QStringLiteral(" notes");
        fields.status = QStringLiteral("Review");
        if (c.long_field != nullptr) fields.*c.long_field = QString(40'000, u'x');
        const std::int64_t id = store.repository.insert(fields);  // as an import stores it
        tab.refresh_data();
        const VaspenRecord before = stored(id);
        click_row(ui::row_of_record(*tab.data_table, id));
        ASSERT_EQ(selected(), id) << c.name;

        click(tab.update_button);

        EXPECT_EQ(texts(stored(id)), texts(before)) << c.name;
        EXPECT_EQ(footer().size(), &c - cases + 1) << c.name;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// A character typed into the value and the notes and deleted again leaves
// both editors showing what they showed when the record was loaded: the
// UPDATE stores the texts back exactly.
TEST_F(DataTabOperationsTest, AnEditTakenBackStoresTheRecordBackExactly) {
    const struct {
        const char* name;  // also the key
        QString text;      // the value; the notes add " notes"
    } cases[] = {
        {"CR LF", QStringLiteral("one\r\ntwo")},
        {"lone CR", QStringLiteral("one\rtwo")},
        {"no-break space", QStringLiteral("one\u00A0two")},
        {"line separator", QStringLiteral("one\u2028two")},
    };
    for (const auto& c : cases) {
        EntryFields fields = entry("Bank", "Online", QString::fromLatin1(c.name), c.text);
        fields.notes = c.text + QStringLiteral(" notes");
        fields.status = QStringLiteral("Review");
        const std::int64_t id = store.repository.insert(fields);
        tab.refresh_data();
        const VaspenRecord before = stored(id);
        click_row(row_of_key(QString::fromLatin1(c.name)));
        ASSERT_EQ(selected(), id) << c.name;
        for (QTextEdit* editor : {tab.value_edit, tab.notes_edit}) {
            QTest::keyClicks(editor, "x");
            QTest::keyClick(editor, Qt::Key_Backspace);
        }

        click(tab.update_button);

        EXPECT_EQ(texts(stored(id)), texts(before)) << c.name;
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// An edit that is not taken back is stored as the editor shows it, also
// after an earlier one was taken back.
TEST_F(DataTabOperationsTest, AnEditNotTakenBackIsStoredAsTheEditorShowsIt) {
    EntryFields fields = entry("Bank", "Online", "Note", QStringLiteral("one\r\ntwo"));
    fields.notes = QStringLiteral("three\rfour");
    const std::int64_t id = select_stored(fields);
    QTest::keyClick(tab.value_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.value_edit, "!");
    QTest::keyClick(tab.value_edit, Qt::Key_Backspace);
    QTest::keyClicks(tab.value_edit, "?");
    QTest::keyClicks(tab.notes_edit, "x");

    click(tab.update_button);

    EXPECT_EQ(stored(id).value, QStringLiteral("one\ntwo?"));
    EXPECT_EQ(stored(id).notes, QStringLiteral("xthree\nfour"));
    EXPECT_TRUE(prompts.messages().empty());
}

// Once the form is emptied (NEW readies it for the next entry, DELETE clears
// it), what the user types is stored as typed, also when the editors then
// show what they showed for the record loaded before.
TEST_F(DataTabOperationsTest, AnEmptiedFormStoresWhatTheUserTypes) {
    EntryFields fields = entry("Bank", "Online", "Note", QStringLiteral("one\r\ntwo"));
    fields.notes = QStringLiteral("three\rfour");
    store.repository.insert(fields);
    tab.refresh_data();
    const auto type_entry = [&](const QString& key) {
        type(tab.key_combo, key);
        for (QTextEdit* editor : {tab.value_edit, tab.notes_edit}) {
            QTest::keyClicks(editor, editor == tab.value_edit ? "one" : "three");
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, editor == tab.value_edit ? "two" : "four");
        }
        click(tab.insert_button);
        for (const VaspenRecord& record : store.service.list_entries())
            if (record.key == key) return QStringList{record.value, record.notes};
        return QStringList();
    };

    click_row(row_of_key("Note"));
    prompts.answer(QMessageBox::Yes);  // the record's own path and key
    click(tab.insert_button);
    EXPECT_EQ(type_entry("After NEW"), (QStringList{"one\ntwo", "three\nfour"}));

    click_row(row_of_key("Note"));
    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    type(tab.main_category_combo, "Bank");
    type(tab.subcategory1_combo, "Online");
    EXPECT_EQ(type_entry("After DELETE"), (QStringList{"one\ntwo", "three\nfour"}));
    EXPECT_EQ(prompts.messages().size(), 2u);
}

// What the user changes is stored as the editor shows it; a no-break space
// and a line separator that the user did not touch stay what they were, and
// a line the user breaks with Shift+Enter ends in a line feed.
TEST_F(DataTabOperationsTest, AnEditedFieldKeepsTheCharactersTheUserDidNotTouch) {
    EntryFields fields = entry("Bank", "Online", "Note", QStringLiteral("one\r\ntwo"));
    fields.notes = QStringLiteral("no\u00A0break\u2028line");
    const std::int64_t id = select_stored(fields);
    QTest::keyClick(tab.notes_edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(tab.notes_edit, "!");
    QTest::keyClick(tab.notes_edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(tab.notes_edit, "end");

    click(tab.update_button);

    EXPECT_EQ(stored(id).value, QStringLiteral("one\r\ntwo"));  // unedited
    EXPECT_EQ(stored(id).notes, QStringLiteral("no\u00A0break\u2028line!\nend"));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DataTabOperationsTest, AnEntryThatVanishedIsReportedAndTheGridReloaded) {
    click_row(row_of_key("PIN"));
    const std::int64_t id = *selected();
    store.service.delete_entry(id);  // behind the tab's back
    tab.value_edit->setPlainText("kept");

    prompts.answer(QMessageBox::Ok);
    click(tab.update_button);
    expect_box(0, Kind::Warning, "Entry Not Found", "The selected entry no longer exists.");
    EXPECT_EQ(tab.data_table->rowCount(), 1);
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(tab.value_edit->toPlainText(), QStringLiteral("kept"));

    click_row(row_of_key("Password"));
    store.service.delete_entry(first_id);
    prompts.answer(QMessageBox::Yes);
    prompts.answer(QMessageBox::Ok);
    click(tab.delete_button);
    expect_box(2, Kind::Warning, "Entry Not Found", "The selected entry no longer exists.");
    EXPECT_EQ(tab.data_table->rowCount(), 0);
    EXPECT_EQ(tab.value_edit->toPlainText(), QString());
    EXPECT_TRUE(footer().isEmpty());
}

TEST_F(DataTabOperationsTest, DeleteAsksFirstThenDeletesAndEmptiesTheForm) {
    click_row(row_of_key("Password"));

    prompts.answer(QMessageBox::No);
    click(tab.delete_button);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expect_box(0, Kind::Question, "Delete Entry",
               "Delete the selected entry?\n\nThis action cannot be undone.");
    EXPECT_EQ(prompts.message_at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.message_at(0).default_button, QMessageBox::No);
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(selected(), first_id);

    prompts.answer(QMessageBox::Yes);
    click(tab.delete_button);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(row_of_key("Password"), -1);
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(tab.main_category_combo->currentText(), QString());
    EXPECT_EQ(tab.value_edit->toPlainText(), QString());
    EXPECT_EQ(tab.status_combo->currentText(), QStringLiteral("Active"));
    EXPECT_EQ(footer(), QStringList{"Entry deleted successfully."});
}

TEST_F(DataTabOperationsTest, CopyUpdateAndDeleteNeedASelectedRow) {
    const struct {
        QPushButton* button;
        const char* text;
    } cases[] = {{tab.copy_button, "Select a row in the data grid before copying."},
                 {tab.update_button, "Select a row in the data grid before updating."},
                 {tab.delete_button, "Select a row in the data grid before deleting."}};
    fill_form("Bank", "Online", "New key", "v");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        prompts.answer(QMessageBox::Ok);
        click(cases[i].button);
        expect_box(i, Kind::Warning, "Select an Entry", cases[i].text);
    }
    EXPECT_EQ(prompts.messages().size(), 3u);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(DataTabOperationsTest, RefusedInputIsAWarningAndOtherFailuresACriticalBox) {
    click_row(row_of_key("PIN"));
    tab.value_edit->clear();
    store.lock();

    // Locked: NEW fails at the duplicate query, before any validation.
    prompts.answer(QMessageBox::Ok);
    click(tab.insert_button);
    expect_box(0, Kind::Warning, "Create Entry",
               "Unlock the encryption password before accessing data.");

    // UPDATE validates before it checks the lock.
    prompts.answer(QMessageBox::Ok);
    click(tab.update_button);
    expect_box(1, Kind::Warning, "Update Entry", "Enter a value for: Value.");

    // A password without a session: the database's own locked error.
    DatabaseTestAccess::hold_password_only(store.database, FIXTURE_PASSWORD);
    prompts.answer(QMessageBox::Yes);
    prompts.answer(QMessageBox::Ok);
    click(tab.delete_button);
    expect_box(2, Kind::Question, "Delete Entry",
               "Delete the selected entry?\n\nThis action cannot be undone.");
    expect_box(3, Kind::Critical, "Delete Entry",
               "The operation failed:\n\nThe encrypted database session is not available.");
    EXPECT_EQ(prompts.messages().size(), 4u);
    EXPECT_EQ(tab.data_table->rowCount(), 2);
    EXPECT_TRUE(footer().isEmpty());
}

}  // namespace
}  // namespace vaspen::test

// The database-name dialog: opening state, the file-name preview as the
// user types, the name rules on Save (also with the box unchecked), the
// field's cut of a long name, and Cancel without checks.
#include "ui/database_name_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "ui/fake_prompts.h"
#include "ui/modal_driver.h"
#include "ui/shown_whole.h"
#include "ui/user_input.h"

namespace vaspen::ui {
namespace {

using test::FakePrompts;
using test::type_text;

// Tests drive a real DatabaseNameDialog through QTest mouse clicks and key presses, with a
// FakePrompts that records warnings instead of showing them and, in the exec() tests, a
// ModalDriver that acts on the dialog while it runs modally. The helpers row_label,
// check_rename_box, retype_name and expect_texts_whole are shared by the tests. check_rename_box
// toggles the box, so how many times a test calls it decides the box's state. Most tests call
// show() before typing or clicking, so that layout and focus apply. FACE is one character above
// U+FFFF, so it takes two UTF-16 units, which the length and cutting cases depend on.
const QString FACE = QStringLiteral("\U0001F600");

QString row_label(QFormLayout* form, QWidget* field) {
    auto* label = qobject_cast<QLabel*>(form->labelForField(field));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

void check_rename_box(DatabaseNameDialog& dialog) {
    QCheckBox* box = dialog.rename_file_check();
    // Clicks near the left edge at half height. Each call flips the box, so two calls leave it as
    // it was.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// Replaces the whole name as a user would: select all, then type, or paste
// what no keyboard types (control characters, tabs).
void retype_name(DatabaseNameDialog& dialog, const QString& name) {
    QLineEdit* edit = dialog.name_edit();
    edit->selectAll();
    // Emptying the field first matters for the empty name: typing nothing would leave the old text
    // selected but still there.
    QTest::keyClick(edit, Qt::Key_Delete);
    // A name with any UTF-16 unit below the space, such as U+0001 or a tab (9), is pasted instead.
    // Surrogate units are far above the space, so FACE is typed.
    const bool typeable = std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u' '; });
    if (typeable) {
        type_text(edit, name);
    } else {
        QGuiApplication::clipboard()->setText(name);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    // In a void helper, a failed ASSERT returns from the helper only, and the calling test goes
    // on.
    ASSERT_EQ(edit->text(), name);
}

TEST(DatabaseNameDialog, OpensWithTheCurrentNameSelectedAndTheFileUnchanged) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("My Records"), QStringLiteral("vaspen.db"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Name Database"));
    EXPECT_EQ(dialog.minimumWidth(), 520);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Set the friendly name shown by Vaspen. You can also rename the database file to match.")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("The database remains in the same application data folder. Existing "
                       "records, encryption, and backups are not changed.")));

    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(row_label(form, dialog.name_edit()), QStringLiteral("Database name:"));
    EXPECT_EQ(row_label(form, dialog.filename_preview()), QStringLiteral("New filename:"));
    // The check box sits in a form row with no label, so labelForField returns null here.
    EXPECT_EQ(row_label(form, dialog.rename_file_check()), QStringLiteral("<none>"));
    // The current-filename label has no accessor. It is taken as the field of form row 1 and then
    // identified by its row label.
    ASSERT_NE(form->itemAt(1, QFormLayout::FieldRole), nullptr);
    auto* current_file = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::FieldRole)->widget());
    ASSERT_NE(current_file, nullptr);
    EXPECT_EQ(row_label(form, current_file), QStringLiteral("Current filename:"));
    EXPECT_EQ(current_file->text(), QStringLiteral("vaspen.db"));
    EXPECT_EQ(current_file->textInteractionFlags(), Qt::TextSelectableByMouse);
    EXPECT_EQ(dialog.filename_preview()->textInteractionFlags(), Qt::TextSelectableByMouse);
    // File names are text, also one like "&lt;b&gt;x.db" that reads as markup.
    EXPECT_EQ(current_file->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.filename_preview()->textFormat(), Qt::PlainText);

    EXPECT_EQ(dialog.name_edit()->text(), QStringLiteral("My Records"));
    // The whole name is selected, so the user's first keystroke replaces it, as
    // RealRunSavesTheTypedName relies on.
    EXPECT_EQ(dialog.name_edit()->selectedText(), QStringLiteral("My Records"));
    EXPECT_EQ(dialog.focusWidget(), dialog.name_edit());
    EXPECT_TRUE(dialog.name_edit()->isClearButtonEnabled());
    EXPECT_EQ(dialog.rename_file_check()->text(),
              QStringLiteral("Rename the database file to match this name"));
    EXPECT_FALSE(dialog.rename_file());
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("Filename unchanged"));
}

// The longest name the field takes, in wide letters and without a blank, and
// the file names it gives: both file names are shown whole inside the dialog,
// which stays within a screen of 1280 pixels, and copy exactly.
TEST(DatabaseNameDialog, LongFileNamesAreShownWholeInsideTheDialog) {
    FakePrompts prompts;
    // NAME_FIELD_MAX_LENGTH is 100 (see maxLength below). Wide letters with no blank give word
    // wrap no place to break.
    const QString name(DatabaseNameDialog::NAME_FIELD_MAX_LENGTH, u'W');
    DatabaseNameDialog dialog(prompts, name, name + QStringLiteral(".db"));
    dialog.show();
    // Only with the box ticked does the preview show a file name instead of "Filename unchanged".
    check_rename_box(dialog);
    // Lets pending layout and resize events run before sizes are measured.
    QApplication::processEvents();
    ASSERT_EQ(dialog.filename_preview()->text(), name + QStringLiteral(".db"));
    EXPECT_LE(dialog.width(), 1280);
    // The screenshot is written under the build-given VASPEN_SCREENS_DIR, which is created if
    // missing.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
    EXPECT_TRUE(dialog.grab().save(
        QStringLiteral(VASPEN_SCREENS_DIR "/database_name_dialog_long_name.png")));
    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->itemAt(1, QFormLayout::FieldRole), nullptr);
    auto* current_file = qobject_cast<QLabel*>(form->itemAt(1, QFormLayout::FieldRole)->widget());
    ASSERT_NE(current_file, nullptr);
    test::expect_shown_whole(*current_file);
    test::expect_shown_whole(*dialog.filename_preview());

    // A shorter name takes the preview back to one line.
    retype_name(dialog, QStringLiteral("Family"));
    QApplication::processEvents();
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("Family.db"));
    // One line of preview is exactly one font line high, measured with the current-filename
    // label's font.
    EXPECT_EQ(dialog.filename_preview()->height(), current_file->fontMetrics().height());
    test::expect_shown_whole(*dialog.filename_preview());
}

// Every text of the dialog is as high as it needs at its width and lies
// inside the dialog.
void expect_texts_whole(DatabaseNameDialog& dialog) {
    // Applies pending layout requests, so sizes reflect the latest text.
    QApplication::processEvents();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // Hidden labels, such as a preview the layout has hidden, take no space and are not
        // checked.
        if (!label->isVisible()) continue;
        SCOPED_TRACE(label->text().toStdString());
        // Only wrapping labels have a height that depends on width, and each must be at least that
        // tall at its current width.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        // The label's rectangle in dialog coordinates must lie inside the dialog's own rectangle.
        const QRect in_dialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        EXPECT_TRUE(dialog.rect().contains(in_dialog));
    }
    ASSERT_NE(dialog.layout(), nullptr);
    // The whole layout must fit at the dialog's width, not just each label.
    EXPECT_GE(dialog.height(), dialog.layout()->totalHeightForWidth(dialog.width()));
}

// A new user's first naming: the name is typed once the dialog is open, and
// the preview takes more lines than before. The dialog grows to show them
// all, and goes on showing them when the box is ticked again.
TEST(DatabaseNameDialog, GrowsWhenATypedNameTakesMoreLines) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
    dialog.show();
    QApplication::processEvents();
    // Height with the short name, for comparison once the long preview wraps.
    const int first_height = dialog.height();
    // Typing replaces the selected "Vaspen", so the field ends with 100 'W's.
    type_text(dialog.name_edit(), QString(DatabaseNameDialog::NAME_FIELD_MAX_LENGTH, u'W'));
    check_rename_box(dialog);
    ASSERT_EQ(dialog.filename_preview()->text(), QString(100, u'W') + QStringLiteral(".db"));
    expect_texts_whole(dialog);
    EXPECT_GT(dialog.height(), first_height);
    test::expect_shown_whole(*dialog.filename_preview());

    // Unticked, then ticked again: the preview hides and comes back, and must still fit.
    check_rename_box(dialog);
    check_rename_box(dialog);
    expect_texts_whole(dialog);
}

// Widened, given a long name and narrowed back, the dialog grows again for
// the lines the preview takes at the narrower width.
TEST(DatabaseNameDialog, StaysWholeWhenNarrowedAfterALongName) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
    dialog.show();
    QApplication::processEvents();
    // The width the dialog picks for itself after show(), restored later.
    const int narrow = dialog.width();
    // At 1200 pixels the long preview wraps into fewer lines than at the narrow width.
    dialog.resize(1200, dialog.height());
    QApplication::processEvents();
    type_text(dialog.name_edit(), QString(DatabaseNameDialog::NAME_FIELD_MAX_LENGTH, u'W'));
    check_rename_box(dialog);
    expect_texts_whole(dialog);
    const int wide_height = dialog.height();
    // Narrowing back adds lines to the preview, so the dialog must become taller than it was when
    // wide.
    dialog.resize(narrow, dialog.height());
    QApplication::processEvents();
    ASSERT_EQ(dialog.width(), narrow);
    expect_texts_whole(dialog);
    EXPECT_GT(dialog.height(), wide_height);
    test::expect_shown_whole(*dialog.filename_preview());
}

TEST(DatabaseNameDialog, PreviewFollowsEachKeystrokeWhileTheBoxIsChecked) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
    dialog.show();
    check_rename_box(dialog);
    ASSERT_TRUE(dialog.rename_file());
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("Vaspen.db"));

    // Expected previews: blanks become underscores, ':' and '?' are dropped, "con" gets a
    // "Vaspen_" prefix, "..." gives vaspen.db, the accented letter and FACE stay, and a blank name
    // or one with a control character leaves the preview empty.
    const struct {
        QString name;
        QString preview;
    } cases[] = {
        {"My Records", "My_Records.db"},
        {"My Data: 2024?", "My_Data_2024.db"},
        {"con", "Vaspen_con.db"},
        {"...", "vaspen.db"},
        {"Caf\u00E9 " + FACE, "Caf\u00E9_" + FACE + ".db"},
        {"   ", ""},
        {"a\u0001b", ""},
    };
    // One dialog serves all cases. retype_name replaces the previous case's text, and the box
    // stays ticked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        retype_name(dialog, c.name);
        EXPECT_EQ(dialog.filename_preview()->text(), c.preview);
    }

    retype_name(dialog, QStringLiteral("ab"));
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("ab.db"));
    // A single backspace updates the preview too, so it follows each edit.
    QTest::keyClick(dialog.name_edit(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("a.db"));

    // The field's clear button empties the preview too.
    auto* clear = dialog.name_edit()->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(dialog.name_edit()->text().isEmpty());
    EXPECT_EQ(dialog.filename_preview()->text(), QString());

    retype_name(dialog, QStringLiteral("con"));
    // With the box off, even "con" is not turned into a file name.
    check_rename_box(dialog);  // unchecked: the name is not looked at
    EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("Filename unchanged"));
}

TEST(DatabaseNameDialog, SaveChecksTheNameWhetherOrNotTheBoxIsChecked) {
    // Accepted cases: exactly 100 'n's, and 50 'n's plus 25 FACEs, which is 50 + 50 = 100 UTF-16
    // units. A zero-width space between letters and a joined sequence also pass. Names of only
    // invisible or blank characters are rejected as empty.
    const struct {
        QString name;
        bool rename;
        const char* warning;
    } cases[] = {
        {"", false, "Enter a database name."},
        {"", true, "Enter a database name."},
        {" \t ", false, "Enter a database name."},
        // Characters that show nothing, alone or among blanks and direction marks.
        {"\u200B", true, "Enter a database name."},
        {" \u2060\u3164 \u00AD", false, "Enter a database name."},
        {"\u200E\u200C\u200D\u2067\U000E0001\U0001D173\u2069", true, "Enter a database name."},
        {"\uFEFF", false, "Enter a database name."},
        {"\u2800\u2800", true, "Enter a database name."},
        {"a\u200Bb", true, nullptr},
        // Typed as a user types it, character by character, joiners kept.
        {"\U0001F469\u200D\U0001F4BB", true, nullptr},
        {"a\u001Fb", true, "The database name cannot contain control characters."},
        {QString(100, QLatin1Char('n')), false, nullptr},
        {QString(50, QLatin1Char('n')) + FACE.repeated(25), true, nullptr},
        {"  My   Records  ", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case gets a fresh dialog and fresh prompts, so recorded messages never carry over.
        FakePrompts prompts;
        DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
        dialog.show();
        retype_name(dialog, c.name);
        if (c.rename) check_rename_box(dialog);
        // Taken before Save, to show that a rejected Save leaves the preview as it was.
        const QString preview = dialog.filename_preview()->text();
        // The reply is queued before the click, because the warning is raised while Save is
        // handled.
        if (c.warning) prompts.answer(QMessageBox::Ok);
        test::click(dialog, QDialogButtonBox::Save);
        if (c.warning) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            const FakePrompts::Message& box = prompts.message_at(0);
            EXPECT_EQ(box.kind, Prompts::MessageKind::Warning);
            EXPECT_EQ(box.parent, &dialog);
            EXPECT_EQ(box.title, QStringLiteral("Database Name Required"));
            EXPECT_EQ(box.text, QString::fromUtf8(c.warning));
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // After the warning the dialog stays open, with name, box and preview untouched.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.name_edit()->text(), c.name);
            EXPECT_EQ(dialog.rename_file(), c.rename);
            EXPECT_EQ(dialog.filename_preview()->text(), preview);
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // Only the ends are trimmed: "  My   Records  " is saved as "My   Records", with the
            // inner blanks kept.
            EXPECT_EQ(dialog.database_name(), c.name.trimmed());
            EXPECT_EQ(dialog.rename_file(), c.rename);
        }
    }
}

TEST(DatabaseNameDialog, UnchangedNameIsSavedAtOnce) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("My Records"), QStringLiteral("x.db"));
    dialog.show();
    // No answer is queued, so any warning here would show up as an unanswered prompt.
    test::click(dialog, QDialogButtonBox::Save);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.database_name(), QStringLiteral("My Records"));
    EXPECT_FALSE(dialog.rename_file());
}

// The field keeps 100 UTF-16 units of a longer name, given, typed or
// pasted, and never half a character.
TEST(DatabaseNameDialog, TheFieldCutsLongNamesWithoutSplittingACharacter) {
    const QString long_name = QString(150, QLatin1Char('x'));
    // 99 'a's put the 100-unit cut between FACE's two units, so the whole FACE and the tail are
    // dropped.
    const QString split_pair = QString(99, QLatin1Char('a')) + FACE + QStringLiteral("tail");
    const struct {
        QString current;
        QString shown;
    } cases[] = {
        {long_name, long_name.left(100)},
        {split_pair, QString(99, QLatin1Char('a'))},
        {QString(98, QLatin1Char('a')) + FACE, QString(98, QLatin1Char('a')) + FACE},
    };
    for (const auto& c : cases) {
        FakePrompts prompts;
        DatabaseNameDialog dialog(prompts, c.current, QStringLiteral("vaspen.db"));
        EXPECT_EQ(dialog.name_edit()->text(), c.shown);
        EXPECT_EQ(dialog.name_edit()->maxLength(), 100);
    }

    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QString(99, QLatin1Char('a')), QStringLiteral("x.db"));
    dialog.show();
    QLineEdit* edit = dialog.name_edit();
    // Moves the cursor to the end without selecting, dropping the initial selection so typing
    // inserts text.
    edit->end(false);
    // One unit is free and FACE needs two, so nothing is inserted.
    type_text(edit, FACE);  // does not fit
    EXPECT_EQ(edit->text(), QString(99, QLatin1Char('a')));
    edit->setCursorPosition(10);
    // Inserting in the middle is refused the same way.
    type_text(edit, FACE);
    EXPECT_EQ(edit->text(), QString(99, QLatin1Char('a')));
    type_text(edit, QStringLiteral("b"));
    // A one-unit letter fits: 10 + 1 + 89 = 100.
    EXPECT_EQ(edit->text(), QString(10, QLatin1Char('a')) + "b" + QString(89, QLatin1Char('a')));

    edit->selectAll();
    QGuiApplication::clipboard()->setText(split_pair);
    // The paste replaces the whole selection and is cut to 99 units, not in the middle of FACE.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString(99, QLatin1Char('a')));
}

TEST(DatabaseNameDialog, CancelAndEscapeRejectAnInvalidNameWithoutAWarning) {
    FakePrompts prompts;  // a warning would fail the test
    DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
    // The lambda runs while exec() below is running the dialog modally.
    test::ModalDriver cancel([&](QWidget& modal) {
        // Three blanks would draw a warning on Save, and Cancel must not check them.
        retype_name(dialog, QStringLiteral("   "));
        test::click(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    // An empty starting name, closed with Escape, also ends rejected without a warning.
    DatabaseNameDialog second(prompts, QString(), QStringLiteral("vaspen.db"));
    test::ModalDriver escape([](QWidget& modal) { test::press_key(modal, Qt::Key_Escape); });
    EXPECT_EQ(second.exec(), QDialog::Rejected);
}

TEST(DatabaseNameDialog, RealRunSavesTheTypedName) {
    FakePrompts prompts;
    DatabaseNameDialog dialog(prompts, QStringLiteral("Vaspen"), QStringLiteral("vaspen.db"));
    test::ModalDriver driver([&](QWidget& modal) {
        // The text replaces the selected "Vaspen", with its outer blanks still there.
        type_text(dialog.name_edit(),
                  QStringLiteral(" Family Archive "));  // replaces the selection
        check_rename_box(dialog);
        EXPECT_EQ(dialog.filename_preview()->text(), QStringLiteral("Family_Archive.db"));
        test::click(modal, QDialogButtonBox::Save);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The saved name drops the outer blanks that were typed.
    EXPECT_EQ(dialog.database_name(), QStringLiteral("Family Archive"));
    EXPECT_TRUE(dialog.rename_file());
}

}  // namespace
}  // namespace vaspen::ui

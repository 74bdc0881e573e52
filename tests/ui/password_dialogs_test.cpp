// The password dialog (setup and unlock modes) and the change-password
// dialog: their texts, the order of their checks, lengths in code points,
// the show-password boxes, and the fields emptied and wiped on closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <optional>

#include "ui/change_password_dialog.h"
#include "ui/fake_prompts.h"
#include "ui/modal_driver.h"
#include "ui/password_dialog.h"
#include "ui/secret_text.h"
#include "ui/user_input.h"

namespace vaspen::ui {
namespace {

using test::FakePrompts;
using test::type_text;

// A character outside the Basic Multilingual Plane: one code point, two UTF-16 units.
const QString FACE = QStringLiteral("\U0001F600");

struct Warning {
    const char* title;
    const char* text;
};

// Returns the text of the QLabel that the first QFormLayout found under the field's parent pairs
// with the field. It yields an empty string when there is no layout or no label, so a missing row
// fails the comparison instead of crashing.
QString row_label(QLineEdit* field) {
    auto* form = field->parentWidget()->findChild<QFormLayout*>();
    auto* label = form != nullptr ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
    return label != nullptr ? label->text() : QString();
}

// Takes the first QLabel that findChildren returns, so it depends on the message label coming
// before any form-row labels among the dialog's children. A dialog without labels records a
// failure and returns an empty string, so the caller's comparison fails too.
QString message_text(QDialog& dialog) {
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    if (labels.isEmpty()) {
        ADD_FAILURE() << "no label";
        return {};
    }
    return labels.first()->text();  // the first label is the message
}

// Types `texts` into `fields`, presses OK and checks the outcome: the one
// warning (the dialog open, every text as typed) or the accepted dialog.
void submit_and_expect(QDialog& dialog, FakePrompts& prompts, const std::vector<QLineEdit*>& fields,
                       const std::vector<QString>& texts, const std::optional<Warning>& warning) {
    // Showing the dialog first lets isVisible tell a warning, which leaves the dialog open, apart
    // from acceptance, which hides it.
    dialog.show();
    // Fields and texts are paired by index, so texts needs at least as many entries as fields.
    for (std::size_t i = 0; i < fields.size(); ++i) type_text(fields[i], texts[i]);
    // The answer is scripted before the click, since the warning appears during the click itself.
    if (warning) prompts.answer(QMessageBox::Ok);
    test::click(dialog, QDialogButtonBox::Ok);
    if (warning) {
        // ASSERT ends the check here if zero or several messages were shown, so message_at(0) is
        // read only when exactly one exists.
        ASSERT_EQ(prompts.messages().size(), 1u);
        const FakePrompts::Message& box = prompts.message_at(0);
        EXPECT_EQ(box.kind, Prompts::MessageKind::Warning);
        // The warning must be parented to the dialog being submitted, not to some other window.
        EXPECT_EQ(box.parent, &dialog);
        EXPECT_EQ(box.title, QString::fromUtf8(warning->title));
        EXPECT_EQ(box.text, QString::fromUtf8(warning->text));
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(dialog.isVisible());
        // A refused submit must not clear or alter any field.
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i]->text(), texts[i]);
    } else {
        // Acceptance must happen without any message at all.
        EXPECT_TRUE(prompts.messages().empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
}

const Warning REQUIRED{"Password Required", "Enter a password."};
const Warning TOO_SHORT{"Password Too Short", "The password must contain at least 8 characters."};
const Warning MISMATCH{"Passwords Do Not Match", "The password confirmation does not match."};

// Setup checks run in this order: empty password, then fewer than 8 code points, then a
// confirmation mismatch. So "abc"/"xyz" gets TOO_SHORT rather than MISMATCH. "abcdef"+FACE is 8
// UTF-16 units but 7 code points, so it is too short. "abcdefg"+FACE (9 units, 8 code points)
// passes, and comparisons are exact, with case and trailing spaces counting.
TEST(PasswordDialog, SetupChecksInOrderCountingCodePoints) {
    const struct {
        QString password;
        QString confirmation;
        std::optional<Warning> warning;
    } cases[] = {
        {"", "anything", REQUIRED},
        {"", "", REQUIRED},
        {"1234567", "1234567", TOO_SHORT},
        {"abc", "xyz", TOO_SHORT},
        {"abcdef" + FACE, "abcdef" + FACE, TOO_SHORT},  // 7 characters in 8 units
        {"12345678", "12345678", std::nullopt},
        {"abcdefg" + FACE, "abcdefg" + FACE, std::nullopt},  // 8 characters
        {"        ", "        ", std::nullopt},              // nothing is trimmed
        {"long enough", "", MISMATCH},
        {"long enough", "long enough ", MISMATCH},
        {"Long Enough", "long enough", MISMATCH},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the trace tags each failure with the texts that produced
        // it.
        SCOPED_TRACE(c.password.toStdString() + " / " + c.confirmation.toStdString());
        // A fresh FakePrompts and dialog per case keep recorded messages and field contents from
        // carrying over.
        FakePrompts prompts;
        // true selects setup mode, the one with a confirmation field.
        PasswordDialog dialog(prompts, true);
        submit_and_expect(dialog, prompts, {dialog.password_edit(), dialog.confirm_edit()},
                          {c.password, c.confirmation}, c.warning);
        // password() is checked only after acceptance.
        if (!c.warning) {
            EXPECT_EQ(dialog.password(), c.password);
        }
    }
}

// Unlock mode refuses only empty text: no length rule applies, spaces are not trimmed, and one
// non-BMP character is enough.
TEST(PasswordDialog, UnlockAcceptsAnyTextButTheEmptyOne) {
    const struct {
        QString password;
        std::optional<Warning> warning;
    } cases[] = {{"", REQUIRED}, {"x", std::nullopt}, {"   ", std::nullopt}, {FACE, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        FakePrompts prompts;
        PasswordDialog dialog(prompts, false);
        // Unlock mode has no confirmation field, so only the password field is passed on.
        ASSERT_EQ(dialog.confirm_edit(), nullptr);
        submit_and_expect(dialog, prompts, {dialog.password_edit()}, {c.password}, c.warning);
        if (!c.warning) {
            EXPECT_EQ(dialog.password(), c.password);
        }
    }
}

// Texts overrides title and message. Per these cases, an empty title falls back to the mode's
// default, an empty message is shown as empty, and a nullopt message falls back to the default.
TEST(PasswordDialog, TitlesMessagesAndRows) {
    FakePrompts prompts;
    const QString setup_message = QStringLiteral(
        "Set the password used to encrypt future entries. Encrypted data cannot be recovered if "
        "this password is lost.");
    const QString unlock_message =
        QStringLiteral("Enter your password to unlock encrypted entries.");
    const struct {
        bool setup;
        PasswordDialog::Texts texts;
        QString title;
        QString message;
    } cases[] = {
        {true, {}, "Set Encryption Password", setup_message},
        {false, {}, "Unlock Encryption", unlock_message},
        {false, {.title = "", .message = ""}, "Unlock Encryption", ""},
        {true, {.title = "", .message = std::nullopt}, "Set Encryption Password", setup_message},
        {false,
         {.title = "Backup Password", .message = "Enter the password belonging to the backup."},
         "Backup Password",
         "Enter the password belonging to the backup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        PasswordDialog dialog(prompts, c.setup, nullptr, c.texts);
        EXPECT_EQ(dialog.setup_mode(), c.setup);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(message_text(dialog), c.message);
        // The password dialog's minimum width is 420, against 440 for the change dialog below.
        EXPECT_EQ(dialog.minimumWidth(), 420);
        EXPECT_EQ(dialog.password_edit()->echoMode(), QLineEdit::Password);
        // The password row is labelled by mode: "New password:" in setup, "Password:" in unlock.
        EXPECT_EQ(row_label(dialog.password_edit()),
                  c.setup ? QStringLiteral("New password:") : QStringLiteral("Password:"));
        if (c.setup) {
            EXPECT_EQ(row_label(dialog.confirm_edit()), QStringLiteral("Confirm password:"));
            EXPECT_EQ(dialog.confirm_edit()->echoMode(), QLineEdit::Password);
        }
        // Initial focus is on the password field, checked before the dialog is shown.
        EXPECT_EQ(dialog.focusWidget(), dialog.password_edit());
        // findChild returns the first checkbox found, so this assumes the dialog has only one.
        const auto* show = dialog.findChild<QCheckBox*>();
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->text(), QStringLiteral("Show password"));
    }
}

// In setup mode one checkbox switches both fields' echo mode. A refused submit keeps the box
// checked, the text and the Normal echo mode as they were.
TEST(PasswordDialog, ShowPasswordSwitchesEveryFieldAndARefusalKeepsEverything) {
    for (const bool setup : {true, false}) {
        SCOPED_TRACE(setup ? "setup" : "unlock");
        FakePrompts prompts;
        PasswordDialog dialog(prompts, setup);
        dialog.show();
        auto* show = dialog.findChild<QCheckBox*>();
        ASSERT_NE(show, nullptr);
        type_text(dialog.password_edit(), QStringLiteral("short"));
        // Clicks 5 pixels from the box's left edge at mid-height rather than at its centre.
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(5, show->height() / 2));
        ASSERT_TRUE(show->isChecked());
        EXPECT_EQ(dialog.password_edit()->echoMode(), QLineEdit::Normal);
        if (setup) {
            EXPECT_EQ(dialog.confirm_edit()->echoMode(), QLineEdit::Normal);
        }

        // Only setup mode refuses "short". In unlock mode any non-empty text is accepted, so
        // pressing OK there would close the dialog.
        if (setup) {
            prompts.answer(QMessageBox::Ok);
            test::click(dialog, QDialogButtonBox::Ok);  // too short
            EXPECT_TRUE(show->isChecked());
            EXPECT_EQ(dialog.password_edit()->text(), QStringLiteral("short"));
            EXPECT_EQ(dialog.password_edit()->echoMode(), QLineEdit::Normal);
        }
        // The second click unchecks the box, restoring Password echo on every field.
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(5, show->height() / 2));
        EXPECT_EQ(dialog.password_edit()->echoMode(), QLineEdit::Password);
        if (setup) {
            EXPECT_EQ(dialog.confirm_edit()->echoMode(), QLineEdit::Password);
        }
        // Toggling visibility never changes the typed text.
        EXPECT_EQ(dialog.password_edit()->text(), QStringLiteral("short"));
    }
}

// Records the buffers that wipe_text overwrote, for as long as it lives.
class WipedBuffers {
public:
    // Installs an observer that wipe_text calls with each buffer it overwrote. It records the
    // buffer's length and fails if any unit is still nonzero.
    WipedBuffers() {
        set_wipe_observer_for_testing([this](QStringView wiped) {
            sizes_.push_back(wiped.size());
            for (const QChar c : wiped)
                if (c.unicode() != 0) ADD_FAILURE() << "a wiped buffer still holds text";
        });
    }
    // Clearing the observer here stops later wipes from writing into this object's vector after it
    // is destroyed.
    ~WipedBuffers() { set_wipe_observer_for_testing({}); }
    const std::vector<qsizetype>& sizes() const { return sizes_; }

private:
    // Lengths in UTF-16 units, in the order the buffers were wiped.
    std::vector<qsizetype> sizes_;
};

// On OK, both fields are emptied and only the confirmation ("password one", 12 units) is wiped at
// once. The accepted password stays readable and is wiped as the second 12 when its dialog is
// destroyed. On Escape, the password (3) and then the confirmation (4) are wiped, and password()
// is empty.
TEST(PasswordDialog, ClosingEmptiesTheFieldsAndWipesWhatIsNotKept) {
    // Declared before the dialogs so the observer is still installed when the first dialog's
    // destructor wipes the kept password.
    WipedBuffers wiped;
    {
        FakePrompts prompts;
        PasswordDialog dialog(prompts, true);
        dialog.show();
        type_text(dialog.password_edit(), QStringLiteral("password one"));
        type_text(dialog.confirm_edit(), QStringLiteral("password one"));
        test::click(dialog, QDialogButtonBox::Ok);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.password_edit()->text().isEmpty());
        EXPECT_TRUE(dialog.confirm_edit()->text().isEmpty());
        EXPECT_EQ(wiped.sizes(), std::vector<qsizetype>{12});  // the confirmation
        EXPECT_EQ(dialog.password(), QStringLiteral("password one"));
    }
    // The accepted text, once the caller's copy is gone, when the dialog goes.
    EXPECT_EQ(wiped.sizes(), (std::vector<qsizetype>{12, 12}));

    FakePrompts prompts;
    PasswordDialog dialog(prompts, true);
    dialog.show();
    type_text(dialog.password_edit(), QStringLiteral("abc"));
    type_text(dialog.confirm_edit(), QStringLiteral("abcd"));
    // Escape rejects even though "abc"/"abcd" would fail the checks, and no warning is scripted
    // here.
    QTest::keyClick(dialog.confirm_edit(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.password().isEmpty());
    // The rejected dialog wipes the password buffer before the confirmation buffer.
    EXPECT_EQ(wiped.sizes(), (std::vector<qsizetype>{12, 12, 3, 4}));
}

// ModalDriver runs the callback once exec has made the dialog modal, so the typing and the OK
// click happen inside the event loop that exec starts.
TEST(PasswordDialog, RealRunTypesAndAccepts) {
    FakePrompts prompts;
    PasswordDialog dialog(prompts, true);
    test::ModalDriver driver([&](QWidget& modal) {
        // The modal widget handed to the callback must be this very dialog.
        EXPECT_EQ(&modal, &dialog);
        type_text(dialog.password_edit(), "pass" + FACE + "word");
        type_text(dialog.confirm_edit(), "pass" + FACE + "word");
        test::click(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.password(), "pass" + FACE + "word");
}

TEST(PasswordDialog, EscapeRejectsWithoutChecking) {
    FakePrompts prompts;  // no answer scripted: a warning would fail the test
    PasswordDialog dialog(prompts, false);
    // An empty unlock password would otherwise draw REQUIRED, so reaching Rejected shows that
    // Escape skips every check.
    test::ModalDriver driver([](QWidget& modal) { test::press_key(modal, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

const Warning CURRENT_REQUIRED{"Current Password Required", "Enter the current password."};
const Warning NEW_TOO_SHORT{"Password Too Short",
                            "The new password must contain at least 8 characters."};
const Warning NEW_MISMATCH{"Passwords Do Not Match",
                           "The new password confirmation does not match."};
const Warning SAME{"Choose a New Password",
                   "The new password must be different from the current one."};

// Checks run in this order: current password empty, new password under 8 code points, confirmation
// mismatch, new password equal to the current one. "samepassword" with confirmation "other" gets
// NEW_MISMATCH rather than SAME. A current password of " " passes because only emptiness is
// checked. A change of case or a trailing space makes a password different.
TEST(ChangePasswordDialog, ChecksInOrderCountingCodePoints) {
    const struct {
        QString current;
        QString replacement;
        QString confirmation;
        std::optional<Warning> warning;
    } cases[] = {
        {"", "", "", CURRENT_REQUIRED},
        {"", "newpassword", "wrong", CURRENT_REQUIRED},
        {" ", "newpassword", "newpassword", std::nullopt},
        {"current", "", "", NEW_TOO_SHORT},
        {"current", "1234567", "1234567", NEW_TOO_SHORT},
        {"current", "abc", "xyz", NEW_TOO_SHORT},
        {"current", "abcdef" + FACE, "abcdef" + FACE, NEW_TOO_SHORT},
        {"current", "abcdefg" + FACE, "abcdefg" + FACE, std::nullopt},
        {"current", "12345678", "12345678", std::nullopt},
        {"current", "newpassword", "", NEW_MISMATCH},
        {"current", "newpassword", "newpassword ", NEW_MISMATCH},
        {"current", "newpassword", "NewPassword", NEW_MISMATCH},
        {"samepassword", "samepassword", "other", NEW_MISMATCH},  // confirmation first
        {"samepassword", "samepassword", "samepassword", SAME},
        {"samepassword", "SamePassword", "SamePassword", std::nullopt},
        {"samepassword", "samepassword ", "samepassword ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.toStdString() + " / " + c.replacement.toStdString() + " / " +
                     c.confirmation.toStdString());
        // A fresh dialog and FakePrompts per case, as in the setup test.
        FakePrompts prompts;
        ChangePasswordDialog dialog(prompts);
        submit_and_expect(dialog, prompts,
                          {dialog.current_password_edit(), dialog.new_password_edit(),
                           dialog.confirm_password_edit()},
                          {c.current, c.replacement, c.confirmation}, c.warning);
        // Both accepted values are read only when no warning was expected.
        if (!c.warning) {
            EXPECT_EQ(dialog.current_password(), c.current);
            EXPECT_EQ(dialog.new_password(), c.replacement);
        }
    }
}

// A single "Show passwords" box switches all three fields together and never touches their text.
TEST(ChangePasswordDialog, TextsRowsAndShowPasswords) {
    FakePrompts prompts;
    ChangePasswordDialog dialog(prompts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Encryption Password"));
    EXPECT_EQ(message_text(dialog),
              QStringLiteral("Enter the current password and choose a new password. All "
                             "encrypted entries will be re-encrypted."));
    EXPECT_EQ(dialog.minimumWidth(), 440);
    const std::vector<QLineEdit*> fields{dialog.current_password_edit(), dialog.new_password_edit(),
                                         dialog.confirm_password_edit()};
    EXPECT_EQ(row_label(fields[0]), QStringLiteral("Current password:"));
    EXPECT_EQ(row_label(fields[1]), QStringLiteral("New password:"));
    EXPECT_EQ(row_label(fields[2]), QStringLiteral("Confirm password:"));
    // Initial focus goes to the current-password field.
    EXPECT_EQ(dialog.focusWidget(), fields[0]);

    dialog.show();
    for (QLineEdit* field : fields) type_text(field, QStringLiteral("typed"));
    auto* show = dialog.findChild<QCheckBox*>();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("Show passwords"));
    // The box starts unchecked, so the first click shows every field as Normal and the second
    // restores Password.
    for (const bool visible : {true, false}) {
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(5, show->height() / 2));
        for (QLineEdit* field : fields) {
            EXPECT_EQ(field->echoMode(), visible ? QLineEdit::Normal : QLineEdit::Password);
            EXPECT_EQ(field->text(), QStringLiteral("typed"));
        }
    }
}

// After a real modal run, all three fields are empty, but the current and new passwords stay
// readable. Only the confirmation, 12 units, is wiped while the dialog lives.
TEST(ChangePasswordDialog, ClosingEmptiesTheFieldsAndRealRunAccepts) {
    WipedBuffers wiped;
    FakePrompts prompts;
    ChangePasswordDialog dialog(prompts);
    // The callback types into the dialog's own edits through the captured reference and uses modal
    // only for the OK click.
    test::ModalDriver driver([&](QWidget& modal) {
        type_text(dialog.current_password_edit(), QStringLiteral("old password"));
        type_text(dialog.new_password_edit(), QStringLiteral("new password"));
        type_text(dialog.confirm_password_edit(), QStringLiteral("new password"));
        test::click(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.current_password(), QStringLiteral("old password"));
    EXPECT_EQ(dialog.new_password(), QStringLiteral("new password"));
    EXPECT_TRUE(dialog.current_password_edit()->text().isEmpty());
    EXPECT_TRUE(dialog.new_password_edit()->text().isEmpty());
    EXPECT_TRUE(dialog.confirm_password_edit()->text().isEmpty());
    EXPECT_EQ(wiped.sizes(), std::vector<qsizetype>{12});  // the confirmation
}

}  // namespace
}  // namespace vaspen::ui

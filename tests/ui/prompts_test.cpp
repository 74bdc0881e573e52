// The custom box of the prompts seam: the real QMessageBox that QtPrompts
// builds (through a real exec()), and the fake's refusal of every box that
// no answer was scripted for.
#include "ui/prompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <functional>

#include "ui/fake_prompts.h"
#include "ui/modal_driver.h"
#include "ui/shown_whole.h"
#include "ui/title_bar.h"

namespace vaspen::ui {
namespace {

using test::FakePrompts;
using test::ModalDriver;

// Index 0 is the destructive "Restore Database" button and index 1 the standard Cancel, which is
// both default and escape button; so Enter or Escape answers 1 and a click on Restore answers 0,
// as the tests below expect.
CustomBox restore_box() {
    return {.icon = QMessageBox::Warning,
            .title = QStringLiteral("Restore Database"),
            .text = QStringLiteral("Replace the current database?"),
            .informative_text = QStringLiteral("The selected backup will replace all data."),
            .buttons = {BoxButton::custom(QStringLiteral("Restore Database"),
                                          QMessageBox::DestructiveRole),
                        BoxButton::standard_button(QMessageBox::Cancel)},
            .default_button = 1,
            .escape_button = 1};
}

// A standard button takes its text and role from Qt's enum value and keeps that value, so Cancel
// carries "Cancel", RejectRole and QMessageBox::Cancel.
TEST(CustomBox, StandardButtonsCarryQtsTextAndRole) {
    const BoxButton cancel = BoxButton::standard_button(QMessageBox::Cancel);
    EXPECT_EQ(cancel.text, QStringLiteral("Cancel"));
    EXPECT_EQ(cancel.role, QMessageBox::RejectRole);
    EXPECT_EQ(cancel.standard, QMessageBox::Cancel);
}

// Three runs through a real exec(); custom() answers with the index into `buttons` of the button
// that ended the box: Escape gives the escape button (1), Return gives the default (1), and a
// click on Restore gives 0.
TEST(CustomBox, QtPromptsBuildsTheBoxWithItsDefaultAndEscapeButtons) {
    QWidget window;
    QtPrompts prompts;
    {
        // An ASSERT that fails inside the lambda returns from the lambda only, so press_key below
        // is then skipped for that box.
        ModalDriver driver([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), &window);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Restore Database"));
            EXPECT_EQ(box->text(), QStringLiteral("Replace the current database?"));
            EXPECT_EQ(box->informativeText(),
                      QStringLiteral("The selected backup will replace all data."));
            ASSERT_EQ(box->buttons().size(), 2);
            // Cancel was added as a standard button and so is found by its enum value; the custom
            // Restore button has none and is found by its text.
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(box->defaultButton(), cancel);
            EXPECT_EQ(box->escapeButton(), cancel);
            QAbstractButton* restore = test::find_button(modal, QStringLiteral("Restore Database"));
            ASSERT_NE(restore, nullptr);
            EXPECT_EQ(box->buttonRole(restore), QMessageBox::DestructiveRole);
            test::press_key(modal, Qt::Key_Escape);
        });
        EXPECT_EQ(prompts.custom(&window, restore_box()), 1);
    }
    {
        ModalDriver driver([](QWidget& modal) { test::press_key(modal, Qt::Key_Return); });
        EXPECT_EQ(prompts.custom(&window, restore_box()), 1);  // Enter takes the default
    }
    {
        ModalDriver driver(
            [](QWidget& modal) { test::click_button(modal, QStringLiteral("Restore Database")); });
        EXPECT_EQ(prompts.custom(&window, restore_box()), 0);
    }
}

// With no escape button, default 0 and Cancel replaced by an ActionRole "Later", the box has no
// reject-role button; ended by done(0), no button was clicked, and custom() gives NO_BUTTON even
// with a null parent.
TEST(CustomBox, NoEscapeButtonAndAClosedBoxGiveNoButton) {
    CustomBox box = restore_box();
    box.escape_button.reset();
    box.default_button = 0;
    box.buttons.at(1) = BoxButton::custom(QStringLiteral("Later"), QMessageBox::ActionRole);
    QtPrompts prompts;
    ModalDriver driver([](QWidget& modal) {
        auto* message_box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(message_box, nullptr);
        EXPECT_EQ(message_box->defaultButton()->text(), QStringLiteral("Restore Database"));
        // done(0) ends exec() without any clicked button, so there is no index to map the result
        // to.
        message_box->done(0);  // closed without a button
    });
    EXPECT_EQ(prompts.custom(nullptr, box), Prompts::NO_BUTTON);
}

// On a screen of 1280 pixels, a box that shows a path or name wider than the
// box can be keeps it readable whole: it breaks across lines (at its
// separators, and within a name longer than a line) inside the box, and a
// selection over it copies the text exactly.
TEST(MessageBox, APathWiderThanTheBoxIsShownWholeAndCopiesExactly) {
    const QString folder = QStringLiteral("/home/user/Family Records/");
    // 60 'N's plus "_XH" make a 63-character name; with the folder and suffix, each path is wider
    // than a line of the box.
    const QString long_name = QString(60, u'N') + QStringLiteral("_XH");
    const struct {
        const char* title;
        QString text;
    } cases[] = {
        {"Database Backup Complete", QStringLiteral("The database backup was saved to:\n\n") +
                                         folder + long_name +
                                         QStringLiteral("_backup_2026-12-15_140000_1.db")},
        {"Database Restore Complete",
         QStringLiteral("The database was restored successfully.\n\nSafety backup of the "
                        "previous database:\n") +
             folder + long_name + QStringLiteral("_pre_restore_2026-12-15_140000.db")},
        {"Database Name Updated", QStringLiteral("Database named \"") + QString(100, u'W') +
                                      QStringLiteral("\".\n\nDatabase file renamed to:\n") +
                                      QString(100, u'W') + QStringLiteral(".db")},
        {"Database Backup Complete",
         QStringLiteral("The database backup was saved to:\n\nC:\\Users\\user\\AppData\\Local\\"
                        "vaspen\\") +
             long_name + long_name + QStringLiteral(".db")},
        // Folder names with a carriage return, a CR LF, U+2028 and a no-break space.
        {"Database Backup Complete",
         QStringLiteral("The database backup was saved to:\n\n/home/user/Line\rBreak/Crlf\r\n"
                        "Break/Line\u2028Separator/No\u00a0Break/") +
             long_name + QStringLiteral(".db")},
    };
    QWidget window;
    QtPrompts prompts;
    // Each case opens an information box through the same prompts over `window`; the driver checks
    // it and presses Return to end it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ModalDriver driver([&](QWidget& modal) {
            // The checks below hold only on a free area exactly 1280 pixels wide; on any other
            // width the case stops here.
            ASSERT_EQ(modal.screen()->availableGeometry().width(), 1280);
            EXPECT_LE(modal.width(), 1280);
            auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // The label's text must equal the given text exactly, so breaking it across lines must
            // not insert characters; a selection over it then copies the original path.
            EXPECT_EQ(label->text(), c.text);
            // Only the first case is saved as an image; cases are told apart by address within the
            // array.
            if (&c == &cases[0]) {
                ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
                EXPECT_TRUE(modal.grab().save(
                    QStringLiteral(VASPEN_SCREENS_DIR "/backup_box_long_path_1280.png")));
            }
            test::expect_shown_whole(*label);
            test::press_key(modal, Qt::Key_Return);
        });
        prompts.information(&window, QString::fromUtf8(c.title), c.text);
    }
}

// A critical box, shown through QtPrompts over `owner`, as it opens: its
// size, its frame and the height its texts take at its width. Its text is
// checked whole; the box is saved as `screen` where that is named.
struct ShownBox {
    // Taken from the box while it is open, inside the driver's callback.
    QSize size;
    QRect frame;
    // Stays 0 if a check in the callback stops it before the sizes are read.
    int texts_height = 0;
};
ShownBox show_critical(QWidget& owner, const QString& title, const QString& text,
                       const QString& screen = {}) {
    ShownBox shown;
    QtPrompts prompts;
    ModalDriver driver([&](QWidget& modal) {
        const QLayout* layout = modal.layout();
        ASSERT_NE(layout, nullptr);
        // A layout with height-for-width gives the height its contents need at the box's actual
        // width; otherwise its minimum height is used.
        shown = {modal.size(), modal.frameGeometry(),
                 layout->hasHeightForWidth() ? layout->totalHeightForWidth(modal.width())
                                             : layout->totalMinimumSize().height()};
        // An empty `screen` (the default) saves no image.
        if (!screen.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(VASPEN_SCREENS_DIR)));
            EXPECT_TRUE(modal.grab().save(QStringLiteral(VASPEN_SCREENS_DIR "/") + screen +
                                          QStringLiteral(".png")));
        }
        auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        test::expect_shown_whole(*label);
        test::press_key(modal, Qt::Key_Return);
    });
    // The callback fills `shown` by reference while critical() runs, so it is set by the time it
    // is returned.
    prompts.critical(&owner, title, text);
    return shown;
}

// The window manager's title bar shows a box's whole title: over a short
// text the box is as wide as its title needs there, and as high as its texts
// take at that width; a title longer than the screen holds the box to the
// free area.
TEST(MessageBox, IsWideEnoughForItsTitleOnTheFreeArea) {
    QWidget window;
    window.resize(900, 600);
    // The owner is shown so that the box opens over a visible window on its screen.
    window.show();
    // The free area of the owner's screen bounds each box's frame below.
    const QRect free = window.screen()->availableGeometry();
    const struct {
        QString title;
        QString text;
        const char* screen;
    } cases[] = {
        {QStringLiteral("Security Error"), QStringLiteral("disk I/O error"),
         "critical_box_short_text"},
        {QStringLiteral("Database Restore Failed: the Safety Backup of the Previous Database "
                        "Was Kept"),
         QStringLiteral("The database could not be restored: the selected backup could not "
                        "be read."),
         ""},
        {QStringLiteral("Security Error ").repeated(40), QStringLiteral("disk I/O error"),
         "critical_box_title_beyond_screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const ShownBox shown = show_critical(window, c.title, c.text, QString::fromUtf8(c.screen));
        // The frame includes the title bar, so the whole box must lie on the free area.
        EXPECT_TRUE(free.contains(shown.frame)) << "not wholly on the free area";
        const int needed = title_bar_width(c.title, QApplication::font());
        // A title narrower than the free area sets the box's width exactly to what its title bar
        // needs; otherwise the frame is held to the free area's width.
        if (needed < free.width())
            EXPECT_EQ(shown.size.width(), needed);
        else
            EXPECT_EQ(shown.frame.width(), free.width()) << "not held to the free area";
        // The box is no higher than its texts take at the width it was given.
        EXPECT_EQ(shown.size.height(), shown.texts_height);
    }
}

// A box whose text is wider than its title is as wide as Qt makes it.
TEST(MessageBox, ATextWiderThanItsTitleKeepsTheBoxsWidth) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    const QString text = QStringLiteral(
        "The database backup was saved to:\n\n/home/user/Family Records/Old Birch Avenue "
        "House/vaspen_backup_2026-12-15_140000.db");
    // A one-letter title leaves the width Qt gives for this text alone.
    const ShownBox untitled = show_critical(window, QStringLiteral("T"), text);
    const ShownBox titled = show_critical(window, QStringLiteral("Backup Complete"), text);
    // Qt's own width is already wider than a "Backup Complete" title bar needs, so that title must
    // not change the size.
    EXPECT_GT(untitled.size.width(),
              title_bar_width(QStringLiteral("Backup Complete"), QApplication::font()));
    EXPECT_EQ(titled.size, untitled.size);
}

// The standard boxes are built as the QMessageBox statics build theirs, with
// their texts as plain text: a name that looks like markup stays text.
TEST(MessageBox, QtPromptsShowsPlainTextWithTheButtonsOfTheStatics) {
    QWidget window;
    QtPrompts prompts;
    // The text holds markup tags; under PlainText they stay literal characters.
    const QString text = QStringLiteral("Database named \"<h1>Smith</h1> family\".");
    using Ask = std::function<QMessageBox::StandardButton()>;
    const struct {
        const char* name;
        Ask ask;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
        Qt::Key key;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"information", [&] { return prompts.information(&window, QStringLiteral("T"), text); },
         QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, Qt::Key_Escape,
         QMessageBox::Ok},
        {"warning", [&] { return prompts.warning(&window, QStringLiteral("T"), text); },
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, Qt::Key_Return, QMessageBox::Ok},
        {"critical", [&] { return prompts.critical(&window, QStringLiteral("T"), text); },
         QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, Qt::Key_Escape, QMessageBox::Ok},
        {"question, default No",
         [&] {
             return prompts.question(&window, QStringLiteral("T"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
         },
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::Key_Return,
         QMessageBox::No},
        {"question, default Yes, escaped",
         [&] {
             return prompts.question(&window, QStringLiteral("T"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
         },
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         Qt::Key_Escape, QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), &window);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("T"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            // The default button must be the box's own button for the expected enum value.
            EXPECT_EQ(box->defaultButton(), box->button(c.default_button));
            test::press_key(modal, c.key);
        });
        // ask() opens the box; the driver made in this pass ends it with the case's key.
        EXPECT_EQ(c.ask(), c.answer);
    }
}

// The scripted answers meet the boxes in turn: the question gets Yes, the first custom box gets
// the button named "Restore Database" (index 0), and the second is escaped to its escape button
// (index 1); only the two custom boxes are recorded.
TEST(FakePrompts, ScriptedAnswersAreReturnedAndRecorded) {
    FakePrompts prompts;
    prompts.answer(QMessageBox::Yes);
    prompts.answer_custom(QStringLiteral("Restore Database"));
    prompts.answer_custom_escape();
    QWidget parent;
    EXPECT_EQ(prompts.question(&parent, QStringLiteral("Q"), QStringLiteral("Sure?")),
              QMessageBox::Yes);
    EXPECT_EQ(prompts.custom(&parent, restore_box()), 0);
    EXPECT_EQ(prompts.custom(&parent, restore_box()), 1);
    ASSERT_EQ(prompts.custom_boxes().size(), 2u);
    EXPECT_EQ(prompts.custom_box_at(0).parent, &parent);
    EXPECT_EQ(prompts.custom_box_at(0).box.buttons, restore_box().buttons);
    EXPECT_EQ(prompts.custom_box_at(1).answer, 1);
}

// Every unscripted box fails the test and answers as Escape would.
TEST(FakePrompts, UnscriptedBoxesFailTheTest) {
    // Each block has its own fake, so the failure must arise inside the block; an unscripted
    // question escapes to No though its default is Yes, a warning gives Ok and a custom box gives
    // its escape index 1.
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts prompts;
            EXPECT_EQ(prompts.question(nullptr, QStringLiteral("Delete"), QStringLiteral("?"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                      QMessageBox::No);
        },
        "unscripted message box: Delete");
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts prompts;
            EXPECT_EQ(prompts.warning(nullptr, QStringLiteral("Warn"), QStringLiteral("!")),
                      QMessageBox::Ok);
        },
        "unscripted message box: Warn");
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts prompts;
            EXPECT_EQ(prompts.custom(nullptr, restore_box()), 1);
        },
        "unscripted custom box: Restore Database");
}

TEST(FakePrompts, AnswersThatDoNotFitOrAreLeftOverFailTheTest) {
    // Yes is scripted but the warning offers only Ok, so the fake reports that the answer is not
    // offered by the box titled "Warn".
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts prompts;
            prompts.answer(QMessageBox::Yes);
            prompts.warning(nullptr, QStringLiteral("Warn"), QStringLiteral("!"));
        },
        "is not offered by: Warn");
    // The scripted button name must match one of the box's buttons; restore_box has no "Import".
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts prompts;
            prompts.answer_custom(QStringLiteral("Import"));
            prompts.custom(nullptr, restore_box());
        },
        "has no button Import");
    // The temporary fake is destroyed at the end of this statement, inside the macro, so the
    // failure about its unused answer is raised there.
    EXPECT_NONFATAL_FAILURE({ FakePrompts().answer(QMessageBox::Ok); },
                            "scripted message answer never asked for");
    EXPECT_NONFATAL_FAILURE({ FakePrompts().answer_custom_escape(); },
                            "scripted custom-box answer never asked for");
}

}  // namespace
}  // namespace vaspen::ui

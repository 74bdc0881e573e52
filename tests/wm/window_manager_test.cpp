// The boxes and the naming dialog as a window manager frames and places
// them, over the real main window shown maximised: each opens wholly on the
// screen, centred over the window with room for its title bar, as high as
// its texts need at its width, and keeps that size. Runs on Qt's X11
// platform in a server of its own with a window manager
// (tests/support/under_window_manager.sh); each box opens many times, as a
// fault that depends on the order of the window manager's answers comes and
// goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "ui/database_name_dialog.h"
#include "ui/user_input.h"
#include "wm/window_manager_fixture.h"

namespace vaspen::test {
namespace {

// How many times each box opens.
constexpr int OPENINGS = 24;

// Over the real main window, maximised, on an unlocked store.
class BoxesTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        ASSERT_NO_FATAL_FAILURE(open_window());
    }

    // Opens a box OPENINGS times through `open`, checking each as the window
    // manager placed it, its text's last line on the screen's pixels where
    // `underscores_last` says that line holds a "_", and closing it with
    // `close_key`.
    void open_repeatedly(const std::function<void(int)>& open, const QString& screen_name,
                         Qt::Key close_key = Qt::Key_Escape, bool underscores_last = false) {
        for (int opening = 0; opening < OPENINGS; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening + 1));
            ModalDriver driver([&](QWidget& modal) {
                wait_until_placed(modal);
                expect_placed_whole(modal);
                expect_texts_whole(modal);
                if (underscores_last) {
                    auto* text = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                    ASSERT_NE(text, nullptr);
                    expect_last_line_painted_whole(*text);
                }
                if (opening == 0) save_screen(screen_name);
                press_key(modal, close_key);
            });
            open(opening);
        }
    }
};

// File > Backup Database... to a folder whose path is wider than the box can
// be: the box reaches its width limit.
TEST_F(BoxesTest, TheBackupBoxWithALongPath) {
    const fs::path folder = long_folder();
    open_repeatedly(
        [&](int opening) {
            prompts.next_file = path_text(
                folder / platform::to_path(QStringLiteral("vaspen_backup_%1.db").arg(opening)));
            window->backup_database_action->trigger();
        },
        QStringLiteral("backup_box"), Qt::Key_Return, true);
}

// A restore that failed after its safety backup, naming two long paths.
TEST_F(BoxesTest, TheRestoreFailureBoxWithTwoLongPaths) {
    const QString folder = path_text(long_folder());
    const QString text =
        QStringLiteral(
            "The database could not be restored:\n\nThe selected backup could not be "
            "read: ") +
        folder + QStringLiteral("/vaspen_backup_2026-12-15_140000.db") +
        QStringLiteral("\n\nSafety backup of the previous database:\n") + folder +
        QStringLiteral("/vaspen_pre_restore_2026-12-15_140000.db");
    open_repeatedly(
        [&](int) {
            prompts.critical(window.get(), QStringLiteral("Database Restore Failed"), text);
        },
        QStringLiteral("restore_failure_box"), Qt::Key_Return, true);
}

// File > Restore Database... up to its question, which is cancelled.
TEST_F(BoxesTest, TheRestoreQuestion) {
    const fs::path backup = temp_path(dir) / "vaspen_backup.db";
    database.backup(backup);
    prompts.next_file = path_text(backup);
    open_repeatedly([&](int) { window->restore_database_action->trigger(); },
                    QStringLiteral("restore_question"));
}

// File > Name Database... on a file still named vaspen.db: a 100-character
// name, of wide letters or of words, is typed once the dialog is open and
// the file is to be renamed. The preview's last line is painted whole.
TEST_F(BoxesTest, TheNamingDialogWithATypedLongName) {
    const QString words = QStringLiteral(
        "Family Records of the Old Birch Avenue House and Garden Flat 2019 to present ZQWXY");
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        const QString name =
            opening % 2 == 0 ? QString(ui::DatabaseNameDialog::NAME_FIELD_MAX_LENGTH, u'W') : words;
        QString file_name = name;
        file_name.replace(u' ', u'_');
        ModalDriver driver([&](QWidget& modal) {
            auto* dialog = qobject_cast<ui::DatabaseNameDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            wait_until_placed(modal);
            expect_placed_whole(modal);
            type_text(dialog->name_edit(), name);
            QTest::mouseClick(dialog->rename_file_check(), Qt::LeftButton, {},
                              QPoint(5, dialog->rename_file_check()->height() / 2));
            ASSERT_EQ(dialog->filename_preview()->text(), file_name + QStringLiteral(".db"));
            // The dialog grows for the longer preview: its layout asks, then the window manager.
            wait_until_placed(modal, [&] { return texts_laid_out(modal); });
            const std::optional<XPlacement> placed = x_placement(modal);
            ASSERT_TRUE(placed.has_value());
            EXPECT_TRUE(free_area().contains(placed->frame()))
                << rect_text(placed->frame()).toStdString();
            EXPECT_GE(placed->client.height(),
                      device_rect(QRect(QPoint(0, 0), modal.minimumSize())).height());
            EXPECT_GE(modal.height(), modal.minimumHeight());
            expect_texts_whole(modal);
            expect_shown_whole(*dialog->filename_preview());
            if (name == words) expect_last_line_painted_whole(*dialog->filename_preview());
            if (opening < 2) save_screen(QStringLiteral("naming_dialog_%1").arg(opening + 1));
            press_key(modal, Qt::Key_Escape);
        });
        window->name_database_action->trigger();
    }
}

// A selection in a box, made with the mouse or with Ctrl+A, goes to the
// clipboard and to the X11 selection as the path's own characters.
TEST_F(BoxesTest, ACopyFromABoxIsThePathsOwnText) {
    const QString text = QStringLiteral(
        "The database backup was saved to:\n\n/home/user/Line\rBreak/Crlf\r\nBreak/"
        "Line\u2028Separator/No\u00a0Break/vaspen_backup.db");
    ModalDriver driver([&](QWidget& modal) {
        wait_until_placed(modal);
        auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
        expect_copies_exactly(*label);
        press_key(modal, Qt::Key_Return);
    });
    prompts.information(window.get(), QStringLiteral("Database Backup Complete"), text);
}

}  // namespace
}  // namespace vaspen::test

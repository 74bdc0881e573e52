// The boxes and the naming dialog as a window manager frames and places
// them, over the real main window shown maximised: each opens wholly on the
// screen, centred over the window with room for its title bar, as high as
// its texts need at its width, and keeps that size. Runs on Qt's X11
// platform in a server of its own with a window manager
// (tests/support/under_window_manager.sh); each box opens many times, as a
// fault that depends on the order of the window manager's answers comes and
// goes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "common/path_text.h"
#include "main_window.h"
#include "notes_events_repository.h"
#include "notes_events_service.h"
#include "platform/platform.h"
#include "security_service.h"
#include "sqlite_helper.h"
#include "support/store_fixtures.h"
#include "support/temp_files.h"
#include "ui/database_name_dialog.h"
#include "ui/modal_driver.h"
#include "ui/prompts.h"
#include "ui/shown_whole.h"
#include "ui/user_input.h"
#include "vaspen_repository.h"
#include "vaspen_service.h"
#include "wm/x_placement.h"

namespace vaspen::test {
namespace {

namespace fs = std::filesystem;

// How many times each box opens.
constexpr int OPENINGS = 24;
// A box is framed a little differently from a maximised window (borders).
constexpr int CENTRING_TOLERANCE = 8;

// The real boxes, with the file dialogs answered by the test.
class ScriptedFiles : public ui::QtPrompts {
public:
    QString next_file;

protected:
    QString file_name(FileKind, QWidget*, const QString&, const QString&, const QString&) override {
        return next_file;
    }
};

QString rect_text(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Waits until the window manager has framed `window` and the frame has come
// to rest. The limits only keep a broken run from hanging.
void wait_until_placed(QWidget& window) {
    const bool framed = QTest::qWaitFor([&] { return x_placement(window).has_value(); }, 20000);
    ASSERT_TRUE(framed) << "never framed by the window manager";
    std::optional<XPlacement> last = x_placement(window);
    for (int unchanged = 0, polls = 0; unchanged < 5 && polls < 250; ++polls) {
        QTest::qWait(20);
        const std::optional<XPlacement> now = x_placement(window);
        const bool same = now && last && now->frame() == last->frame();
        unchanged = same ? unchanged + 1 : 0;
        last = now;
    }
}

// Wholly on the screen with its title bar, centred over the window that
// owns it, and every button inside it; judged by where the X server has
// the frames.
void expect_placed_whole(QWidget& dialog) {
    const QWidget* owner =
        dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    ASSERT_NE(owner, nullptr);
    const std::optional<XPlacement> placed = x_placement(dialog);
    const std::optional<XPlacement> under = x_placement(*owner);
    ASSERT_TRUE(placed && under);
    const QRect screen = dialog.screen()->availableGeometry();
    const QRect frame = placed->frame();
    SCOPED_TRACE("frame " + rect_text(frame).toStdString() + " over " +
                 rect_text(under->frame()).toStdString() + ", screen " +
                 rect_text(screen).toStdString());
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_GT(placed->extents.top(), 0) << "no title bar";
    const QPoint off = frame.center() - under->frame().center();
    EXPECT_LE(std::abs(off.x()), CENTRING_TOLERANCE) << "not centred across the window";
    EXPECT_LE(std::abs(off.y()), CENTRING_TOLERANCE) << "not centred down the window";
    EXPECT_EQ(placed->client.size(), dialog.size()) << "resized behind Qt's back";
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        const QRect in_dialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(in_dialog)) << button->text().toStdString();
    }
}

// As high as its layout needs at its width, every text whole inside it.
void expect_texts_whole(QWidget& dialog) {
    QLayout* layout = dialog.layout();
    ASSERT_NE(layout, nullptr);
    if (layout->hasHeightForWidth()) {
        EXPECT_GE(dialog.height(), layout->totalHeightForWidth(dialog.width()));
    }
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        const QRect in_dialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        EXPECT_TRUE(dialog.rect().contains(in_dialog));
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) {
            expect_words_whole(*label);
        }
    }
}

// The whole screen as the user sees it, for people to look at.
void save_screen(const QString& name) {
    const QString folder = QStringLiteral(VASPEN_SCREENS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString size = qEnvironmentVariable("VASPEN_WM_SCREEN");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder + QStringLiteral("/wm_") + name + QLatin1Char('_') + size + QStringLiteral(".png")));
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under tests/support/under_window_manager.sh";
        fs::create_directories(paths.SOURCE_DIRECTORY);
        write_bytes(paths.SOURCE_DIRECTORY / "about.txt", "About Vaspen\n");
        database.initialize();
        make_encrypted_store(paths.DATABASE_PATH);
        security.unlock(FIXTURE_PASSWORD);
        window = std::make_unique<MainWindow>(database, security, vaspen_service,
                                              notes_events_service, paths, prompts);
        window->showMaximized();
        wait_until_placed(*window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 20000));
        const QString expected = qEnvironmentVariable("VASPEN_WM_SCREEN");
        const QSize screen = window->screen()->geometry().size();
        EXPECT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), expected);
    }

    // A folder whose name alone is wider than the widest box.
    fs::path long_folder() const {
        const fs::path folder = temp_path(dir) / "Family Records" /
                                platform::to_path(QString(240, u'N') + QStringLiteral("_XH"));
        fs::create_directories(folder);
        return folder;
    }

    // Opens a box OPENINGS times through `open`, checking each as the window
    // manager placed it and closing it with `close_key`.
    void open_repeatedly(const std::function<void(int)>& open, const QString& screen_name,
                         Qt::Key close_key = Qt::Key_Escape) {
        for (int opening = 0; opening < OPENINGS; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening + 1));
            ModalDriver driver([&](QWidget& modal) {
                wait_until_placed(modal);
                expect_placed_whole(modal);
                expect_texts_whole(modal);
                if (opening == 0) save_screen(screen_name);
                press_key(modal, close_key);
            });
            open(opening);
        }
    }

    QTemporaryDir dir;
    AppPaths paths = make_app_paths(temp_path(dir) / "bin", temp_path(dir) / "data");
    Database database{paths.DATABASE_PATH};
    SecurityService security{database};
    VaspenRepository vaspen_repository{database};
    VaspenService vaspen_service{vaspen_repository, security};
    NotesEventsRepository notes_events_repository{database};
    NotesEventsService notes_events_service{notes_events_repository, security};
    ScriptedFiles prompts;
    std::unique_ptr<MainWindow> window;
};

// File > Backup Database... to a folder whose path is wider than the box can
// be: the box reaches its width limit.
TEST_F(WindowManagerTest, TheBackupBoxWithALongPath) {
    const fs::path folder = long_folder();
    open_repeatedly(
        [&](int opening) {
            prompts.next_file = path_text(
                folder / platform::to_path(QStringLiteral("vaspen_backup_%1.db").arg(opening)));
            window->backup_database_action->trigger();
        },
        QStringLiteral("backup_box"), Qt::Key_Return);
}

// A restore that failed after its safety backup, naming two long paths.
TEST_F(WindowManagerTest, TheRestoreFailureBoxWithTwoLongPaths) {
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
        QStringLiteral("restore_failure_box"), Qt::Key_Return);
}

// File > Restore Database... up to its question, which is cancelled.
TEST_F(WindowManagerTest, TheRestoreQuestion) {
    const fs::path backup = temp_path(dir) / "vaspen_backup.db";
    database.backup(backup);
    prompts.next_file = path_text(backup);
    open_repeatedly([&](int) { window->restore_database_action->trigger(); },
                    QStringLiteral("restore_question"));
}

// File > Name Database... on a file still named vaspen.db: a 100-character
// name is typed once the dialog is open and the file is to be renamed.
TEST_F(WindowManagerTest, TheNamingDialogWithATypedLongName) {
    const QString name(ui::DatabaseNameDialog::NAME_FIELD_MAX_LENGTH, u'W');
    for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        ModalDriver driver([&](QWidget& modal) {
            auto* dialog = qobject_cast<ui::DatabaseNameDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            wait_until_placed(modal);
            type_text(dialog->name_edit(), name);
            QTest::mouseClick(dialog->rename_file_check(), Qt::LeftButton, {},
                              QPoint(5, dialog->rename_file_check()->height() / 2));
            ASSERT_EQ(dialog->filename_preview()->text(), name + QStringLiteral(".db"));
            wait_until_placed(modal);
            const std::optional<XPlacement> placed = x_placement(modal);
            ASSERT_TRUE(placed.has_value());
            EXPECT_TRUE(modal.screen()->availableGeometry().contains(placed->frame()))
                << rect_text(placed->frame()).toStdString();
            expect_texts_whole(modal);
            expect_shown_whole(*dialog->filename_preview());
            if (opening == 0) save_screen(QStringLiteral("naming_dialog"));
            press_key(modal, Qt::Key_Escape);
        });
        window->name_database_action->trigger();
    }
}

// A selection in a box, made with the mouse or with Ctrl+A, goes to the
// clipboard and to the X11 selection as the path's own characters.
TEST_F(WindowManagerTest, ACopyFromABoxIsThePathsOwnText) {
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

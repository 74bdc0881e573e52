// Where the program's windows stand as a window manager frames them, at each
// screen size and scale of the run: the main window on the screen with its
// footer and every control of each tab within reach, and each dialog centred
// over the window as it stands when the dialog opens (maximised, or smaller
// and away from the screen's centre), the first-start about text included.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <vector>

#include "ui/welcome_tab.h"
#include "wm/window_manager_fixture.h"

namespace vaspen::test {
namespace {

// How many times each dialog opens.
constexpr int OPENINGS = 3;

// Opens, through `open`, a modal dialog that the user closes with Escape,
// and checks it as the window manager placed it.
void expect_opens_centred(const std::function<void()>& open, const QString& screen_name = {}) {
    ModalDriver driver([&](QWidget& modal) {
        SCOPED_TRACE(modal.windowTitle().toStdString());
        wait_until_placed(modal);
        expect_placed_whole(modal);
        expect_texts_whole(modal);
        if (!screen_name.isEmpty()) save_screen(screen_name);
        press_key(modal, Qt::Key_Escape);
    });
    open();
}

// The push buttons and fields a user reaches in `content`.
std::vector<QWidget*> controls(QWidget& content) {
    std::vector<QWidget*> found;
    for (QWidget* widget : content.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QPushButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QTextEdit*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr;
        if (control && widget->isVisible()) found.push_back(widget);
    }
    return found;
}

// The tab's content keeps at least its least size, each of its controls can
// be scrolled into view, and no push button is narrower than its caption.
void expect_within_reach(QScrollArea& page) {
    QWidget* content = page.widget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size().expandedTo(content->minimumSizeHint()), content->size())
        << "squeezed below its least size";
    for (QWidget* control : controls(*content)) {
        const QString name = control->metaObject()->className() + (u' ' + control->objectName());
        SCOPED_TRACE(name.toStdString());
        page.ensureWidgetVisible(control, 0, 0);
        QApplication::processEvents();
        const QRect in_view(control->mapTo(page.viewport(), QPoint(0, 0)), control->size());
        const QRect view = page.viewport()->rect();
        if (control->width() <= view.width() && control->height() <= view.height()) {
            EXPECT_TRUE(view.contains(in_view)) << "out of reach";
        } else {
            EXPECT_TRUE(view.intersects(in_view)) << "out of reach";
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    page.ensureVisible(0, 0);
}

class PlacementTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(unlock_store());
        ASSERT_NO_FATAL_FAILURE(open_window());
    }

    // Each dialog of the window's menus and flows that a user closes with Escape.
    void expect_dialogs_open_centred(const QString& screen_prefix) {
        const fs::path backup = temp_path(dir) / "family_records_backup_1.db";
        for (int opening = 0; opening < OPENINGS; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening + 1));
            const QString screen = opening == 0 ? screen_prefix : QString();
            expect_opens_centred([&] { window->name_database_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("naming"));
            expect_opens_centred([&] { window->change_password_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("password"));
            expect_opens_centred([&] { window->how_to_use_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("help"));
            prompts.next_file = path_text(backup);
            expect_opens_centred([&] { window->backup_database_action->trigger(); },
                                 screen.isEmpty() ? screen : screen + QStringLiteral("box"));
        }
    }
};

// Maximised, the window lies within the screen's free area, its footer
// inside it; each tab holds its least size, scrolling where the window is
// smaller, and every control of it can be reached.
TEST_F(PlacementTest, TheWindowFitsTheScreenWithItsFooterAndEveryControlWithinReach) {
    const std::optional<XPlacement> placed = x_placement(*window);
    ASSERT_TRUE(placed.has_value());
    const QRect free = device_rect(window->screen()->availableGeometry());
    SCOPED_TRACE("window " + rect_text(placed->frame()).toStdString() + ", free screen " +
                 rect_text(free).toStdString());
    EXPECT_TRUE(free.contains(placed->frame()));
    EXPECT_EQ(placed->client.size(), device_rect(window->rect()).size());
    QStatusBar* footer = window->statusBar();
    EXPECT_TRUE(
        window->rect().contains(QRect(footer->mapTo(window.get(), QPoint(0, 0)), footer->size())));
    for (QWidget* part : footer->findChildren<QLabel*>()) {
        if (!part->isVisible()) continue;
        EXPECT_TRUE(
            footer->rect().contains(QRect(part->mapTo(footer, QPoint(0, 0)), part->size())));
    }

    const QStringList names = {QStringLiteral("welcome"), QStringLiteral("keys_and_values"),
                               QStringLiteral("notes_and_events")};
    for (int index = 0; index < window->tabs->count(); ++index) {
        SCOPED_TRACE(window->tabs->tabText(index).toStdString());
        window->tabs->setCurrentIndex(index);
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(window->tabs->currentWidget());
        ASSERT_NE(page, nullptr);
        expect_within_reach(*page);
        // Repainted after the scrolling, for the picture only.
        QTest::qWait(200);
        save_screen(QStringLiteral("main_window_") + names.value(index));
    }
}

TEST_F(PlacementTest, DialogsOpenCentredOverTheMaximisedWindow) {
    expect_dialogs_open_centred(QStringLiteral("maximised_"));
}

// Over a window that is not maximised, smaller than the screen and away from
// its centre, so that a dialog centred on the screen is far off.
TEST_F(PlacementTest, DialogsOpenCentredOverASmallerWindowAwayFromTheScreensCentre) {
    window->showNormal();
    const QRect free = window->screen()->availableGeometry();
    // Wider than the footer's least width, which holds its longest state
    // words and any backup time from the start.
    QRect wanted(0, 0, free.width() * 4 / 5, free.height() * 3 / 5);
    wanted.moveCenter(QPoint(free.left() + free.width() * 42 / 100, free.center().y()));
    ASSERT_GT(wanted.width(), window->minimumWidth() + 100);
    window->setGeometry(wanted);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<XPlacement> placed = x_placement(*window);
            return !window->isMaximized() && placed &&
                   placed->client.size() == device_rect(wanted).size();
        },
        20000));
    wait_until_placed(*window);
    const std::optional<XPlacement> placed = x_placement(*window);
    ASSERT_TRUE(placed.has_value());
    const QPoint off = placed->frame().center() - device_rect(free).center();
    ASSERT_GT(std::abs(off.x()), 10 * CENTRING_TOLERANCE * scale_factor())
        << "the window stands too near the screen's centre to tell the two apart";
    expect_dialogs_open_centred(QStringLiteral("small_window_"));
}

// On a fresh data folder the about text opens by itself: over the window
// as the window manager maximised it, wholly on the screen.
TEST_F(WindowManagerTest, TheFirstStartAboutTextOpensCentredOverTheMaximisedWindow) {
    bool shown = false;
    ModalDriver driver([&](QWidget& modal) {
        shown = true;
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Vaspen - About and Terms"));
        wait_until_placed(modal);
        const std::optional<XPlacement> under = x_placement(*window);
        ASSERT_TRUE(under.has_value());
        EXPECT_TRUE(window->isMaximized());
        EXPECT_TRUE(device_rect(window->screen()->availableGeometry()).contains(under->frame()));
        expect_placed_whole(modal);
        expect_texts_whole(modal);
        save_screen(QStringLiteral("first_start_about"));
        press_key(modal, Qt::Key_Escape);
    });
    open_window();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown && QApplication::activeModalWidget() == nullptr; }, 20000));
    // The welcome tab's caption is whole.
    QPushButton* button = window->welcome_tab->security_button();
    EXPECT_EQ(button->text(), QStringLiteral("SET NEW PASSWORD"));
    EXPECT_GE(button->width(), button->sizeHint().width());
}

}  // namespace
}  // namespace vaspen::test

// A window shown maximised that the window manager does not maximise: the
// refusal reaches the program before its first look at the window, and the
// window, left where it lies, is fitted onto the screen's free area with its
// frame all the same. Offscreen, where the test delivers the window
// manager's answers itself, in the order that a busy machine gives them.
#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "ui/restored_on_screen.h"

namespace vaspen::test {
namespace {

using Sync = QWindowSystemInterface::SynchronousDelivery;

QMargins frame_of(const QWidget& window) { return window.windowHandle()->frameMargins(); }

// Whether `window` lies as far within the free area as its least size
// allows: wholly within it each way it fits, else from its start.
bool as_far_on_screen_as_it_goes(const QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize least = window.minimumSize().grownBy(frame_of(window));
    const auto along = [](int start, int length, int area_start, int area_length, int shortest) {
        if (shortest <= area_length)
            return start >= area_start && start + length <= area_start + area_length;
        return start == area_start;
    };
    return along(frame.left(), frame.width(), area.left(), area.width(), least.width()) &&
           along(frame.top(), frame.height(), area.top(), area.height(), least.height());
}

QString text_of(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

TEST(RestoredOnScreen, AWindowTheWindowManagerRefusesToMaximiseIsFittedWithItsFrame) {
    struct Case {
        const char* name;
        QSize least;
        // Where the window manager shows the window instead of maximising it.
        QRect shown;
    };
    const Case cases[] = {
        {"past the foot and the right edge", {600, 400}, {300, 200, 1280, 800}},
        {"above the screen, its title bar out of reach", {600, 400}, {0, -10, 1280, 800}},
        {"wider than the screen", {1400, 400}, {-20, 30, 1400, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(c.least);
        window.resize(1280, 900);
        ui::keep_restored_on_screen(window);
        window.showMaximized();
        // The platform's own report of the maximised state, then the window
        // manager's refusal and where it put the window: all before any
        // event posted to the program is handled.
        QWindowSystemInterface::flushWindowSystemEvents();
        QWindow* native = window.windowHandle();
        ASSERT_NE(native, nullptr);
        QWindowSystemInterface::handleGeometryChange<Sync>(native, c.shown);
        QWindowSystemInterface::handleWindowStateChanged<Sync>(native, Qt::WindowNoState);
        ASSERT_FALSE(window.isMaximized());
        const bool fitted = QTest::qWaitFor(
            [&] { return as_far_on_screen_as_it_goes(window) && !ui::restoring(window); }, 20000);
        EXPECT_TRUE(fitted) << "framed " << text_of(window.frameGeometry()).toStdString()
                            << " in the free screen "
                            << text_of(window.screen()->availableGeometry()).toStdString();
        // Fitted from 1280 by 900, as far as the free area holds it.
        const QSize room = window.screen()->availableGeometry().size().shrunkBy(frame_of(window));
        EXPECT_EQ(window.size(), QSize(1280, 900).boundedTo(room).expandedTo(c.least));
    }
}

}  // namespace
}  // namespace vaspen::test

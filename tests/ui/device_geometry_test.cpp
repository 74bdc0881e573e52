// A top-level window's geometry in device pixels as Qt maps it, and as it is
// asked of the X server: scaled from the corner of the screen Qt has the
// window on, which, with screens of different scales, is not the origin.
#include <gtest/gtest.h>

#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformwindow.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>

#include "support/qt_printers.h"
#include "ui/window_system_state.h"

namespace vaspen::ui {
namespace {

TEST(DevicePixelsTest, AGeometryIsScaledFromItsScreensCorner) {
    struct Case {
        const char* name;
        QRect logical;
        qreal factor;
        QPoint origin;
        QRect device;
    };
    const Case cases[] = {
        {"a whole scale", QRect(1283, 205, 401, 303), 1, QPoint(1280, 200),
         QRect(1283, 205, 401, 303)},
        {"halves, on a screen at the origin", QRect(3, 5, 401, 303), 1.5, QPoint(0, 0),
         QRect(5, 8, 602, 455)},
        {"halves, on a screen away from the origin", QRect(1283, 205, 401, 303), 1.5,
         QPoint(1280, 200), QRect(1285, 208, 602, 455)},
        {"halves above and left of the screen's corner, away from zero", QRect(1277, 197, 11, 7),
         1.5, QPoint(1280, 200), QRect(1275, 195, 17, 11)},
        {"quarters", QRect(1, 2, 101, 7), 1.25, QPoint(0, 0), QRect(1, 3, 126, 9)},
        {"a screen above and left of the origin", QRect(-1019, -597, 200, 100), 1.25,
         QPoint(-1024, -600), QRect(-1018, -596, 250, 125)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_device_pixels(c.logical, c.factor, c.origin), c.device);
    }
}

// Run apart, on two screens (tests/support/two_screens.json): the second to
// the right of the first and lower, at a scale of its own
// (QT_SCREEN_SCALE_FACTORS).
class TwoScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QList<QScreen*> screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "run with tests/support/two_screens.json";
        second = screens[1];
        ASSERT_NE(second->geometry().topLeft(), QPoint(0, 0));
        ASSERT_NE(second->devicePixelRatio(), screens[0]->devicePixelRatio())
            << "run with QT_SCREEN_SCALE_FACTORS giving the second screen a scale of its own";
    }

    // Shows `window` at `from_corner`, in Qt's pixels from the second
    // screen's top left corner, and lets Qt give it to the platform.
    void show_from_second_corner(QWidget& window, const QRect& from_corner) const {
        window.setScreen(second);
        window.setGeometry(from_corner.translated(second->geometry().topLeft()));
        window.show();
        QCoreApplication::processEvents();
    }

    QScreen* second = nullptr;
};

// A window put on the second screen, whole or reaching onto the first, is
// given to the platform where the mapping puts it, and Qt's own mapping
// agrees. Qt moves a window to the screen that holds its middle: where that
// is not the one that holds its top left corner, the middle's decides.
TEST_F(TwoScreensTest, AWindowsGeometryInDevicePixelsIsWhereQtGivesIt) {
    struct Case {
        const char* name;
        // In Qt's pixels, from the second screen's top left corner.
        QRect from_corner;
    };
    const Case cases[] = {
        {"on the second screen, at odd places and sizes", QRect(3, 5, 401, 303)},
        {"far inside the second screen", QRect(620, 350, 333, 201)},
        {"its top left corner on the first screen, its middle on the second",
         QRect(-280, 100, 600, 300)},
        {"its middle on the first screen", QRect(-480, 100, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        show_from_second_corner(window, c.from_corner);
        const QWindow* native = window.windowHandle();
        ASSERT_TRUE(native != nullptr && native->handle() != nullptr);
        const QRect device = device_geometry(window, window.geometry());
        EXPECT_EQ(device, native->handle()->geometry()) << "not where Qt gave it to the platform";
        EXPECT_EQ(device, QHighDpi::toNativeWindowGeometry(window.geometry(), native));
    }
}

// A window that Qt already has where it is asked to be is asked of the X
// server anew: the request's values, read back as X reads them, are Qt's own
// mapping of its geometry on the second screen, also where its top left
// corner lies on the first.
TEST_F(TwoScreensTest, TheGeometryAskedOfTheXServerIsWhereQtHasTheWindow) {
    struct Case {
        const char* name;
        // In Qt's pixels, from the second screen's top left corner.
        QRect from_corner;
    };
    const Case cases[] = {
        {"on the second screen, at odd places and sizes", QRect(3, 5, 401, 303)},
        {"its top left corner on the first screen, its middle on the second",
         QRect(-280, 100, 600, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        show_from_second_corner(window, c.from_corner);
        ASSERT_EQ(window.screen(), second);
        const QWindow* native = window.windowHandle();
        ASSERT_TRUE(native != nullptr && native->handle() != nullptr);
        const std::array<std::uint32_t, 4> sent =
            requested_geometry_values(window, window.geometry());
        const auto read = [&sent](std::size_t i) { return static_cast<std::int32_t>(sent.at(i)); };
        EXPECT_EQ(QRect(read(0), read(1), read(2), read(3)),
                  QHighDpi::toNativeWindowGeometry(window.geometry(), native));
    }
}

}  // namespace
}  // namespace vaspen::ui

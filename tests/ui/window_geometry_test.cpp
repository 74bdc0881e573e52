// Where a window and its frame may stand on a screen's free area.
#include <gtest/gtest.h>

#include "ui/window_geometry.h"

namespace vaspen::ui {
namespace {

const QRect FREE(0, 0, 1280, 680);
const QMargins FRAME(1, 20, 1, 5);

TEST(WindowGeometry, AFrameIsKeptWithinTheFreeAreaByTheLeastMove) {
    struct Case {
        QRect frame;
        QRect kept;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // within: left alone
        {{1100, 100, 400, 300}, {880, 100, 400, 300}},  // past the right edge
        {{-50, -30, 400, 300}, {0, 0, 400, 300}},       // past the top left
        {{100, 500, 400, 300}, {100, 380, 400, 300}},   // past the foot
        // Larger than the area: its title bar stays within reach.
        {{-100, -200, 1400, 900}, {0, 0, 1400, 900}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_within(c.frame, FREE), c.kept);
}

TEST(WindowGeometry, TheFittingSizeLeavesRoomForTheFrame) {
    EXPECT_EQ(fitting_size({1280, 900}, {0, 0}, FRAME, FREE), QSize(1278, 655));
    EXPECT_EQ(fitting_size({900, 600}, {0, 0}, FRAME, FREE), QSize(900, 600));
    // Never below the least size.
    EXPECT_EQ(fitting_size({1280, 900}, {760, 700}, FRAME, FREE), QSize(1278, 700));
    // Whether even the least size fits, frame and all.
    EXPECT_TRUE(fits({1278, 655}, FRAME, FREE));
    EXPECT_FALSE(fits({1279, 655}, FRAME, FREE));
    EXPECT_FALSE(fits({1278, 656}, FRAME, FREE));
}

TEST(WindowGeometry, ADialogIsCentredOverItsOwnerAsFarAsTheFreeAreaAllows) {
    const QRect owner(0, 0, 1280, 680);
    const QRect centred = centred_frame({900, 600}, FRAME, owner, FREE);
    EXPECT_EQ(centred.size(), QSize(902, 625));
    EXPECT_EQ(centred.center(), owner.center());
    const QRect past_the_edge(900, 100, 760, 400);
    EXPECT_EQ(centred_frame({900, 600}, FRAME, past_the_edge, FREE), QRect(378, 0, 902, 625));
}

TEST(WindowGeometry, AMaximisedFrameFillsTheAreaGiveOrTakeRounding) {
    struct Case {
        const char* name;
        QRect frame;
        QRect window;
        bool fills;
    };
    const Case cases[] = {
        {"exactly", {0, 0, 1280, 680}, {0, 20, 1280, 660}, true},
        {"a pixel lost to rounding", {0, -1, 1280, 681}, {0, 19, 1280, 661}, true},
        // As IceWM keeps them.
        {"borders beyond the edges", {-5, -5, 1290, 690}, {0, 15, 1280, 665}, true},
        {"short of the foot", {0, 0, 1280, 677}, {0, 20, 1280, 657}, false},
        {"short of the left edge", {100, 0, 1180, 680}, {100, 20, 1180, 660}, false},
        {"a normal window larger than the screen",
         {0, -150, 1282, 925},
         {1, -130, 1280, 900},
         false},
        // As fluxbox shows a window before it maximises it: its normal size
        // fitted to the area without its frame, its title bar over a panel.
        {"a normal window a title bar lower", {-1, -11, 1282, 703}, {0, 11, 1280, 680}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(fills(c.frame, c.window, FREE), c.fills) << c.name;
}

TEST(WindowGeometry, AFrameAtAFractionalScaleMayBeAPixelLargerOnEachEdge) {
    EXPECT_EQ(at_most(FRAME, 1), FRAME);
    EXPECT_EQ(at_most(FRAME, 2), FRAME);
    EXPECT_EQ(at_most(FRAME, 1.5), QMargins(2, 21, 2, 6));
}

// The free area as Qt has it, rounded from the window manager's device
// pixels: an edge inside a device pixel goes one pixel of Qt's inwards.
TEST(WindowGeometry, TheFreeAreaKeepsToWholeDevicePixels) {
    const struct {
        QRect area;
        qreal scale;
        QRect within;
    } cases[] = {
        // 1366 by 741 device pixels at 125 per cent: 1093 by 593 of Qt's
        // reach 1366.25 by 741.25.
        {{0, 0, 1093, 593}, 1.25, {0, 0, 1092, 592}},
        // 1600 by 1000 at 125 and 1920 by 1020 at 150 per cent fall on whole pixels.
        {{0, 0, 1280, 800}, 1.25, {0, 0, 1280, 800}},
        {{0, 0, 1280, 680}, 1.5, {0, 0, 1280, 680}},
        // A panel at the top, 29 device pixels high at 125 per cent.
        {{0, 23, 1093, 591}, 1.25, {0, 24, 1092, 589}},
        // At a whole scale, nothing changes.
        {{0, 23, 1093, 591}, 1, {0, 23, 1093, 591}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(within_whole_pixels(c.area, c.scale), c.within)
            << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x" << c.area.height()
            << " at " << c.scale;
    }
}

}  // namespace
}  // namespace vaspen::ui

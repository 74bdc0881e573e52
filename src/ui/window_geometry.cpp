#include "ui/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vaspen::ui {
namespace {

// Pixels that rounding at a fractional scale may move an edge by.
constexpr int ROUNDING = 1;

// How far a maximised window's borders may reach past the area it fills:
// some window managers keep them, beyond the screen's edge.
constexpr int BORDER_BEYOND = 12;

// `start` moved so that a length of `length` from it lies within `low` to
// `high` (inclusive) where it fits, else so that it starts at `low`.
int kept_between(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high + 1 - length));
}

}  // namespace

QRect kept_within(QRect frame, const QRect& area) {
    frame.moveLeft(kept_between(frame.left(), frame.width(), area.left(), area.right()));
    frame.moveTop(kept_between(frame.top(), frame.height(), area.top(), area.bottom()));
    return frame;
}

QSize fitting_size(QSize wanted, QSize least, const QMargins& margins, const QRect& area) {
    const QSize room = area.size().shrunkBy(margins);
    return wanted.boundedTo(room).expandedTo(least);
}

bool fits(QSize size, const QMargins& margins, const QRect& area) {
    const QSize framed = size.grownBy(margins);
    return framed.width() <= area.width() && framed.height() <= area.height();
}

QRect centred_frame(QSize size, const QMargins& margins, const QRect& owner_frame,
                    const QRect& area) {
    QRect frame(QPoint(0, 0), size.grownBy(margins));
    frame.moveCenter(owner_frame.center());
    return kept_within(frame, area);
}

bool fills(const QRect& frame, const QRect& window, const QRect& area) {
    // `edge` at most ROUNDING inside `limit`, and at most BORDER_BEYOND beyond it,
    // `outward` being the direction away from the area's centre.
    const auto covers = [](int edge, int limit, int outward) {
        const int beyond = (edge - limit) * outward;
        return beyond >= -ROUNDING && beyond <= BORDER_BEYOND;
    };
    const QRect within = area.adjusted(-ROUNDING, -ROUNDING, ROUNDING, ROUNDING);
    return covers(frame.left(), area.left(), -1) && covers(frame.top(), area.top(), -1) &&
           covers(frame.right(), area.right(), 1) && covers(frame.bottom(), area.bottom(), 1) &&
           within.contains(window);
}

QRect within_whole_pixels(const QRect& area, qreal scale) {
    // Whether the edge at `position` falls on a device pixel's edge.
    const auto whole = [scale](int position) {
        const qreal device = position * scale;
        return device == std::floor(device);
    };
    QRect within = area;
    if (!whole(area.left())) within.setLeft(area.left() + 1);
    if (!whole(area.top())) within.setTop(area.top() + 1);
    if (!whole(area.left() + area.width())) within.setRight(area.right() - 1);
    if (!whole(area.top() + area.height())) within.setBottom(area.bottom() - 1);
    return within;
}

QMargins at_most(const QMargins& margins, qreal scale) {
    if (scale == std::floor(scale)) return margins;
    return margins + QMargins(ROUNDING, ROUNDING, ROUNDING, ROUNDING);
}

}  // namespace vaspen::ui

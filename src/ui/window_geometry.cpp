#include "ui/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vaspen::ui {
namespace {

// Pixels that rounding at a fractional scale may move an edge by.
constexpr int ROUNDING = 1;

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

QRect centred_frame(QSize size, const QMargins& margins, const QRect& owner_frame,
                    const QRect& area) {
    QRect frame(QPoint(0, 0), size.grownBy(margins));
    frame.moveCenter(owner_frame.center());
    return kept_within(frame, area);
}

bool fills(const QRect& frame, const QRect& area) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= ROUNDING; };
    return near(frame.left(), area.left()) && near(frame.top(), area.top()) &&
           near(frame.right(), area.right()) && near(frame.bottom(), area.bottom());
}

QMargins at_most(const QMargins& margins, qreal scale) {
    if (scale == std::floor(scale)) return margins;
    return margins + QMargins(ROUNDING, ROUNDING, ROUNDING, ROUNDING);
}

}  // namespace vaspen::ui

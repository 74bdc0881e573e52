#pragma once

// Where a window and its frame may stand on a screen's free area: plain
// rectangle arithmetic in Qt's pixels, free of widgets, so that the rules
// are tested without a window manager.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace vaspen::ui {

// `frame` moved by as little as it takes to lie within `area`, where it fits;
// where it does not, its top left corner lies within `area`, so that its
// title bar stays within reach.
QRect kept_within(QRect frame, const QRect& area);

// The largest size, up to `wanted` and not below `least`, whose window with
// a frame of `margins` fits in `area`.
QSize fitting_size(QSize wanted, QSize least, const QMargins& margins, const QRect& area);

// Whether a window of `size` with a frame of `margins` fits in `area`.
bool fits(QSize size, const QMargins& margins, const QRect& area);

// The frame of a window of `size` with a frame of `margins`, centred over
// `owner_frame` and kept within `area`.
QRect centred_frame(QSize size, const QMargins& margins, const QRect& owner_frame,
                    const QRect& area);

// Whether a window at `window` in `frame` fills `area` as a maximised window
// does: its frame covers the area, give or take the pixel that rounding at a
// fractional scale loses on each edge, its borders perhaps beyond the
// area's edges, and the window itself lies within the area. A window at a
// normal size fitted to the area without its frame may reach past it, frame
// and all, by less than a title bar.
bool fills(const QRect& frame, const QRect& window, const QRect& area);

// `area`, a screen's free area in Qt's pixels at a scale of `scale` device
// pixels per pixel of Qt's, less each edge pixel that may reach past the free
// area's whole device pixels: Qt rounds an edge that falls inside one of its
// own pixels to the nearer, perhaps beyond the edge.
QRect within_whole_pixels(const QRect& area, qreal scale);

// `margins` as a frame is sure to be at most, at a scale of `scale` device
// pixels per pixel of Qt's: a frame of whole device pixels, rounded to Qt's
// pixels, may be up to a pixel larger on each edge than Qt reports.
QMargins at_most(const QMargins& margins, qreal scale);

}  // namespace vaspen::ui

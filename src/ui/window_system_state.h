#pragma once

// A top-level window's state and size as the window system has them, and a
// geometry asked of it where Qt would not ask. Qt's own record can miss a
// change: on X11, a window manager that deletes _NET_WM_STATE when it takes a
// window out of its maximised state (by its title bar's button, a double
// click or a key of its own) leaves Qt believing the window maximised, and
// one that knows no such states leaves Qt's own request on the window for
// ever.

#include <qnamespace.h>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace vaspen::ui {

// What the window system changes for a window without Qt telling of it.
enum class WindowSystemChange {
    // A window manager framed the window anew, or left it with no frame.
    NewFrame,
    // The window manager ended, or another took over.
    NewWindowManager,
};

// From now on, runs `changed` from the event loop at each such change of
// `window`, and reads the running window manager's announcement for it
// once for each window manager rather than at each check. The window owns
// what watches it. Nothing where the platform tells nothing of it.
void watch_window_system(QWidget& window, std::function<void(WindowSystemChange)> changed);

// Whether the window manager maximises windows at all: on X11, whether one
// runs that announces the maximised states among those it supports. True
// where the platform cannot tell.
bool window_manager_maximises(const QWidget& window);

// Maximised and full screen, as the window system has `window` now (neither
// where its window manager announces no such states); nothing where only
// Qt's record can be had (another platform, no native window).
std::optional<Qt::WindowStates> system_window_states(const QWidget& window);

// Maximised and full screen by the window system's record where there is
// one, else by Qt's; minimised by Qt's, which follows it faithfully.
Qt::WindowStates window_states(const QWidget& window);

// `logical`, in Qt's pixels, in device pixels as Qt maps a top-level
// window's geometry on a screen whose top left corner is `origin` (the same
// in both) and whose scale is `factor`: the place scaled from that corner,
// so that each screen of several, whatever its scale, keeps its own place;
// the size scaled; each rounded half away from zero.
QRect to_device_pixels(const QRect& logical, qreal factor, QPoint origin);

// `logical`, a geometry of the top-level `window`, in device pixels as Qt
// maps it: on the screen Qt has the window on. Qt keeps that screen the one
// that holds the middle of the geometry it gives the window or learns of it,
// not the one that holds its top left corner.
QRect device_geometry(const QWidget& window, const QRect& logical);

// Whether the window system has `window` at the size Qt has it, give or take
// the pixel that rounding to device pixels may move an edge by: no new size
// is on its way to Qt. True where the platform cannot tell.
bool system_has_size(const QWidget& window);

// The same of the window's place on the screen and its size together.
bool system_has_geometry(const QWidget& window);

// Whether `window` is maximised, full screen or minimised, by the window
// system's record where there is one, else by Qt's.
bool larger_than_normal(const QWidget& window);

// The frame of `window` as its native window has it: the widget's own record
// of its frame is brought up to date only when the window moves, and a
// window manager may frame it anew, or tell its frame late, without a move.
QRect native_frame(const QWidget& window);

// The values that `ask_for_geometry` sends the X server to ask for
// `geometry` of `window` where Qt already has the window there: its x, y,
// width and height in device pixels as Qt would send them, the place the
// window's own (static gravity), each as the request's 32-bit value.
std::array<std::uint32_t, 4> requested_geometry_values(const QWidget& window,
                                                       const QRect& geometry);

// Gives `window` `geometry` (its own area, in Qt's pixels), asking the window
// system for it also where Qt already has it there and alone would send
// nothing: a request sent before, for a frame the window no longer has, may
// still be on its way to the window manager, and would have the last word.
void ask_for_geometry(QWidget& window, const QRect& geometry);

}  // namespace vaspen::ui

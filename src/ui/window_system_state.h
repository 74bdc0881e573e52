#pragma once

// A top-level window's state and size as the window system has them. Qt's
// own record can miss a change: on X11, a window manager that deletes
// _NET_WM_STATE when it takes a window out of its maximised state (by its
// title bar's button, a double click or a key of its own) leaves Qt
// believing the window maximised.

#include <QtCore/qnamespace.h>
#include <optional>

class QWidget;

namespace vaspen::ui {

// Maximised and full screen, as the window system has `window` now; nothing
// where only Qt's record can be had (another platform, no native window).
std::optional<Qt::WindowStates> system_window_states(const QWidget& window);

// Whether the window system has `window` at the size Qt has it, give or take
// the pixel that rounding to device pixels may move an edge by: no new size
// is on its way to Qt. True where the platform cannot tell.
bool system_has_size(const QWidget& window);

// Whether `window` is maximised, full screen or minimised, by the window
// system's record where there is one, else by Qt's.
bool larger_than_normal(const QWidget& window);

}  // namespace vaspen::ui

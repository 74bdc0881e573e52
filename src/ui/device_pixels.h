#pragma once

// Window sizes that a window manager can give whole at a fractional scale
// (150 per cent, say). Qt tells an X11 window manager to size a window in
// steps of one of Qt's pixels, rounded to device pixels, from a base of minus
// one such pixel, and rounds every size it asks; a size between two steps is
// given a device pixel smaller, and the window's last pixel row or column,
// the foot of its last line of text, is lost.

#include <QSize>

class QWidget;

namespace vaspen::ui {

// The least length, not below `length`, whose device length at `scale` is
// one of those steps and maps back to that length. At a whole scale it is
// `length` itself.
int whole_device_length(int length, qreal scale);

// The least size, not below `size`, that a window of `window`'s scale is
// given whole.
QSize whole_device_size(const QWidget& window, QSize size);

}  // namespace vaspen::ui

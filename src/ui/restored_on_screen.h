#pragma once

// The main window's normal size on a small screen. The window returns from
// its maximised state to the size it was given before it was first shown,
// which on a laptop screen at 125 or 150 per cent is larger than the screen:
// its footer, or its title bar, would lie beyond the screen's edge. A window
// manager may also never maximise it: set so by the user, taking the state
// away at once, or knowing no such state.

#include <QEvent>

class QWidget;

namespace vaspen::ui {

// Gives `window` now, before it is first shown, the largest size up to the
// one it has (its normal size) that fits its screen's free area: where
// nothing maximises it, it stands so. Each time it returns to its normal
// state from a maximised, full screen or minimised one, by the program or by
// the window manager's own command, or is left in it where it was to be
// made larger, and stands then not wholly on the free area with its frame,
// gives it the largest size up to its normal size that fits there, placed
// wholly on it, until it has stood a while. A window
// whose least size does not fit is fitted once in each frame the window
// manager gives it, as far onto the free area as it goes. A new frame from a
// window manager (another one taking over, say), or none where one ended,
// counts as a return to the normal state. A window that fits is left as it
// is, and so is one the user moves once it stands. The window owns what
// watches it.
void keep_restored_on_screen(QWidget& window);

// Whether `window` is still being restored: the window manager has not yet
// given it all of its normal state, or it has not yet stood on the screen. A
// move now would be undone.
bool restoring(const QWidget& window);

// Whether `window` stands as the window system has it: larger than normal
// there, or in its normal state with no answer of the window manager
// awaited and done being restored. True for a window not kept on screen.
bool standing(const QWidget& window);

// The event that `window` is sent once it is done being restored: nothing
// else about it then changes.
QEvent::Type restored_event();

}  // namespace vaspen::ui

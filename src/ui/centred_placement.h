#pragma once

// Where a dialog or box opens: centred over the window that owns it, as that
// window stands and is framed when the dialog opens, wholly on that window's
// screen and no larger than its free area. Qt's own centring guesses a frame far larger than a
// window manager gives, and sets a dialog tens of pixels above centre.

#include <QSize>
#include <functional>

class QWidget;

namespace vaspen::ui {

// Moves `window` there now, framed as the largest of its owner's frame and
// the frames its owner's dialogs had; once the window manager has framed it,
// and its own frame does not lie within the free area, places it again by
// that frame. A window without an owner, or whose owner has no native window
// yet, is left where it is.
void centre_over_owner(QWidget& window);

// The largest size `window` may take to open wholly on the free area where
// centre_over_owner puts it, framed as it is framed there; on its own
// screen's free area where it has no owner.
QSize largest_on_screen(const QWidget& window);

// Moves `dialog` there each time it is about to be shown, after Qt placed
// it. The dialog owns what watches it.
void open_centred(QWidget& dialog);

// Whether `window` stands as the window system has it: in its normal state,
// done being restored; or maximised or full screen there, its frame filling
// its screen's free area (or the whole screen) as Qt has it once no new size
// or place is on its way to Qt. A window manager may show a window before it
// maximises it, or never maximise it; and Qt's record of a window not yet
// framed, at a normal size fitted to the free area, fills that area too.
bool stands_as_asked(const QWidget& window);

// Runs `action` from the event loop, once, when `window` is on the screen and
// stands as the window system has it (maximised there: filling its screen's
// free area, whatever order the window manager maps, exposes, moves and
// maximises it in; not maximised: done being fitted onto the screen), or at
// once when it is not shown or already stands so: a dialog it opens is then
// centred over the window as the user sees it. A window that the window
// system has maximised but that never fills the free area counts as
// standing once it has kept still for a few seconds on the screen; nothing
// else is waited for by the clock.
void once_on_screen(QWidget& window, std::function<void()> action);

}  // namespace vaspen::ui

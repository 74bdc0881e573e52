#pragma once

// The main window's normal size on a small screen. The window returns from
// its maximised state to the size it was given before it was first shown,
// which on a laptop screen at 125 or 150 per cent is larger than the screen:
// its footer, or its title bar, would lie beyond the screen's edge.

class QWidget;

namespace vaspen::ui {

// Each time `window` returns to its normal state from a maximised, full
// screen or minimised one, and stands then not wholly on its screen's free
// area with its frame, gives it the largest size up to its own that fits
// there, placed wholly on it. A window that fits is left as it is. The
// window owns what watches it.
void keep_restored_on_screen(QWidget& window);

}  // namespace vaspen::ui

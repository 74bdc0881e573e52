#pragma once

// How wide a window must be for the title bar a window manager draws to show
// its whole title. Qt cannot ask the window manager for its title font or its
// buttons, so this is a fair measure taken from a font Qt knows.

#include <QFont>
#include <QString>

namespace vaspen::ui {

// The least width of a window whose title bar shows `title` whole, in the
// bold, somewhat larger font that title bars often use, measured from
// `font`, beside three buttons (close, maximise, minimise) and the frame's
// margins.
int title_bar_width(const QString& title, QFont font);

}  // namespace vaspen::ui

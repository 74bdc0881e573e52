#pragma once

// The light-theme test that the panels ask once, when they choose between
// fixed light colours and colours from the palette.

class QWidget;

namespace vaspen::ui {

// True when the HSL lightness (0 to 255) of the widget palette's Window
// colour is 128 or more.
bool is_light_theme(const QWidget* widget);

}  // namespace vaspen::ui

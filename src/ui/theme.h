#pragma once

class QWidget;

namespace vaspen::ui {

// True when the HSL lightness (0 to 255) of the window colour of the widget's
// palette is 128 or more. Panels built under a light palette use fixed light
// colours; callers ask once, while the new widget has no parent yet, so that
// the application palette decides.
bool is_light_theme(const QWidget& widget);

}  // namespace vaspen::ui

#pragma once

// The mouse wheel over a field that does not have the keyboard focus scrolls
// the page around it instead of changing the field.

#include <QWidget>

namespace vaspen::ui {

// For every combo box and spin box (date editors among them) that `content`
// holds when called, popups aside: a wheel turned over one without the
// keyboard focus leaves its value and the focus alone and goes on to the
// widgets around it, so a page that scrolls moves; a field that has the
// focus takes the wheel. `content` owns what watches its fields.
void pass_wheel_on_unfocused_fields(QWidget& content);

}  // namespace vaspen::ui

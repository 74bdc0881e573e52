#pragma once

// Least sizes of widgets that never undercut what the widget itself needs.

#include <QWidget>

namespace vaspen::ui {

// Keeps the minimum height of `widget` at `least`, or at what the widget
// needs where that is more (for a widget with a layout, what its layout
// needs), now and whenever that changes with a font, a style or, through the
// layout, a text or a child. An explicit minimum replaces the widget's own,
// and a smaller one lets a layout squeeze its widgets on top of each other.
// With `least` 0 the need alone decides. Asked again, it takes the new least
// and measures the widget anew. The widget owns what watches it.
void keep_least_height(QWidget& widget, int least);

// The same across: keeps the minimum width of `widget` at `least`, or at what
// it needs where that is more.
void keep_least_width(QWidget& widget, int least);

}  // namespace vaspen::ui

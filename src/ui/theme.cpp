/*
 * Splits themes at 128, the middle of lightness's 0–255 range.
 */
#include "ui/theme.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace vaspen::ui {

bool is_light_theme(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() >= 128;
}

}  // namespace vaspen::ui

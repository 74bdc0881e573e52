#include "ui/title_bar.h"

#include <QFontMetricsF>
#include <cmath>

namespace vaspen::ui {
namespace {

// A title bar's font is often a little larger than the application's; its
// buttons and margins grow with it.
constexpr qreal TITLE_FONT_SCALE = 1.2;
constexpr int BUTTONS = 3;
// A button and its gap, and the frame's margin and the window's icon on
// either side, in lines of the title's font.
constexpr qreal BUTTON_LINES = 1.5;
constexpr qreal MARGIN_LINES = 1;

}  // namespace

int title_bar_width(const QString& title, QFont font) {
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const qreal line = metrics.height();
    const qreal width =
        metrics.horizontalAdvance(title) + (BUTTONS * BUTTON_LINES + 2 * MARGIN_LINES) * line;
    return static_cast<int>(std::ceil(TITLE_FONT_SCALE * width));
}

}  // namespace vaspen::ui

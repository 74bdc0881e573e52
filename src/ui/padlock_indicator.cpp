/*
 * Paints a padlock whose colour and shackle show whether the store is unlocked, scaled from a
 * fixed 220 by 250 canvas. set_unlocked records the state, refreshes the tooltip and accessible
 * name through _update_description, and schedules a repaint. paintEvent then draws the shackle,
 * the body and the keyhole in that order, so the body hides the ends of the shackle's legs.
 */
#include "ui/padlock_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vaspen::ui {
namespace {

constexpr qreal CANVAS_WIDTH = 220;
constexpr qreal CANVAS_HEIGHT = 250;

// Both shapes start at the left leg's foot (62, 124), inside the body. The locked arch is
// symmetric and ends at (158, 124). The unlocked right leg stops at UNLOCKED_SHACKLE_END_Y (78),
// above the body's top at 112, so the shackle looks lifted.
QPainterPath shackle_path(bool unlocked) {
    QPainterPath path;
    path.moveTo(62, 124);
    if (unlocked) {
        path.lineTo(62, UNLOCKED_SHACKLE_SHOULDER_Y);
        path.cubicTo(62, UNLOCKED_SHACKLE_TOP_Y, 158, UNLOCKED_SHACKLE_TOP_Y, 158,
                     UNLOCKED_SHACKLE_SHOULDER_Y);
        path.lineTo(158, UNLOCKED_SHACKLE_END_Y);
    } else {
        path.lineTo(62, 82);
        path.cubicTo(62, 35, 158, 35, 158, 82);
        path.lineTo(158, 124);
    }
    return path;
}

}  // namespace

PadlockIndicator::PadlockIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("padlockIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    _update_description();
}

QSize PadlockIndicator::sizeHint() const { return {220, 250}; }

void PadlockIndicator::set_unlocked(bool unlocked) {
    if (unlocked == _unlocked) return;
    _unlocked = unlocked;
    _update_description();
    update();
}

void PadlockIndicator::_update_description() {
    const QString description =
        _unlocked ? QStringLiteral("Database unlocked") : QStringLiteral("Database locked");
    setAccessibleName(description);
    setToolTip(description);
}

void PadlockIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The canvas as large as the widget allows, undistorted and centred.
    const qreal scale = std::min(width() / CANVAS_WIDTH, height() / CANVAS_HEIGHT);
    // For a 110 by 250 widget the scale is min(0.5, 1.0) = 0.5, so the 110 by 125 drawing gets no
    // horizontal offset and sits 62.5 down.
    painter.translate((width() - CANVAS_WIDTH * scale) / 2, (height() - CANVAS_HEIGHT * scale) / 2);
    painter.scale(scale, scale);

    const QColor body_color(_unlocked ? QStringLiteral("#198754") : QStringLiteral("#DC3545"));
    const QColor outline_color = body_color.darker(155);
    const QColor highlight_color = body_color.lighter(125);

    // A dark band with a light core; the body then covers the legs' lower ends.
    const QPainterPath shackle = shackle_path(_unlocked);
    painter.setPen(QPen(outline_color, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shackle);
    painter.setPen(QPen(highlight_color, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shackle);

    painter.setPen(QPen(outline_color, 4));
    painter.setBrush(QBrush(body_color));
    // The body spans y 112 to 224 and is drawn after the shackle, so it covers both locked legs'
    // feet at 124.
    painter.drawRoundedRect(QRectF(35, 112, 150, 112), 18, 18);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(QColor(QString::fromLatin1(KEYHOLE_COLOR))));
    painter.drawEllipse(QPointF(110, 158), 14, 14);
    QPainterPath keyhole;
    keyhole.moveTo(102, 166);
    keyhole.lineTo(118, 166);
    keyhole.lineTo(123, 197);
    keyhole.lineTo(97, 197);
    keyhole.closeSubpath();
    painter.drawPath(keyhole);
}

}  // namespace vaspen::ui

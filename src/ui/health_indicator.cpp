/*
 * Paints a borderless, filled circle 8 pixels across, centred in a widget that is 12 pixels wide
 * and as tall as its layout allows. set_color changes the fill and schedules a repaint.
 */
#include "ui/health_indicator.h"

#include <QPainter>

namespace vaspen::ui {

HealthIndicator::HealthIndicator(QWidget* parent)
    : QWidget(parent), _color(QStringLiteral("#6C757D")), _diameter(8) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(12);
}

QSize HealthIndicator::sizeHint() const { return {12, 16}; }

void HealthIndicator::set_color(const QString& color) {
    _color = QColor(color);
    // Schedules a paint so that the new colour shows without waiting for another event.
    update();
}

void HealthIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(_color));
    // Real division: an odd height puts the centre on a half pixel.
    const qreal radius = _diameter / 2.0;
    painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), radius, radius);
}

}  // namespace vaspen::ui

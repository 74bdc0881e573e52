#pragma once

#include <QColor>
#include <QWidget>

namespace vaspen::ui {

// The small dot at the start of the status footer; its colour tells the
// outcome of the last health check (grey until the first one).
class HealthIndicator : public QWidget {
    Q_OBJECT

public:
    explicit HealthIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Any colour text that QColor reads; repaints on every call.
    void set_color(const QString& color);
    // A copy of the dot's colour.
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    int _diameter;
};

}  // namespace vaspen::ui

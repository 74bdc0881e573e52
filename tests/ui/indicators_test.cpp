// The painted health dot and padlock, checked pixel by pixel, and the
// light-theme test.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QWidget>

#include "ui/health_indicator.h"
#include "ui/padlock_indicator.h"
#include "ui/theme.h"

namespace vaspen::ui {
namespace {

// The widget painted alone on a transparent image: no background, no style.
QImage paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels compared as 8-bit ARGB values.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y); }
QRgb argb(const QColor& color) { return color.rgba(); }
QRgb argb(const char* color) { return QColor(QString::fromLatin1(color)).rgba(); }

const QRgb TRANSPARENT = 0;
const QRgb BLACK = qRgb(0, 0, 0);

TEST(HealthIndicator, GreyDotOfDiameterEightCentredWithoutOutline) {
    HealthIndicator dot;
    EXPECT_EQ(argb(dot.color()), argb("#6C757D"));
    EXPECT_EQ(dot.sizeHint(), QSize(12, 16));
    EXPECT_EQ(dot.minimumWidth(), 12);
    EXPECT_EQ(dot.maximumWidth(), 12);
    EXPECT_EQ(dot.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    dot.resize(12, 17);  // an odd height: the centre lies at (6.0, 8.5)
    const QImage image = paint(dot);
    EXPECT_EQ(at(image, 6, 8), argb("#6C757D"));
    EXPECT_EQ(at(image, 3, 8), argb("#6C757D"));  // radius 4: x 2 to 10
    EXPECT_EQ(at(image, 8, 6), argb("#6C757D"));
    EXPECT_EQ(at(image, 0, 8), TRANSPARENT);
    EXPECT_EQ(at(image, 11, 8), TRANSPARENT);
    EXPECT_EQ(at(image, 6, 2), TRANSPARENT);
    EXPECT_EQ(at(image, 6, 14), TRANSPARENT);
    EXPECT_EQ(at(image, 0, 0), TRANSPARENT);  // no background
    // y 4.5 to 12.5: rows 4 and 12 are half covered, rows 5 to 11 whole.
    for (const int y : {4, 12}) {
        EXPECT_GT(qAlpha(at(image, 6, y)), 0) << y;
        EXPECT_LT(qAlpha(at(image, 6, y)), 255) << y;
    }
    EXPECT_EQ(at(image, 6, 5), argb("#6C757D"));
    EXPECT_EQ(at(image, 6, 11), argb("#6C757D"));
    EXPECT_EQ(at(image, 6, 3), TRANSPARENT);
    EXPECT_EQ(at(image, 6, 13), TRANSPARENT);
}

TEST(HealthIndicator, SetColorRepaintsEveryTimeAndColorIsACopy) {
    HealthIndicator dot;
    dot.resize(12, 16);
    dot.set_color(QStringLiteral("#00C853"));
    EXPECT_EQ(at(paint(dot), 6, 8), argb("#00C853"));
    dot.set_color(QStringLiteral("#DC3545"));
    EXPECT_EQ(at(paint(dot), 6, 8), argb("#DC3545"));

    QColor copy = dot.color();
    copy.setRgb(1, 2, 3);
    EXPECT_EQ(argb(dot.color()), argb("#DC3545"));
}

struct PadlockColors {
    QRgb body;
    QRgb outline;
    QRgb highlight;
};

PadlockColors colors(bool unlocked) {
    const QColor body(unlocked ? QStringLiteral("#198754") : QStringLiteral("#DC3545"));
    return {argb(body), argb(body.darker(155)), argb(body.lighter(125))};
}

TEST(PadlockIndicator, NewPadlockIsClosedRedAndFixedInSize) {
    PadlockIndicator padlock;
    EXPECT_FALSE(padlock.is_unlocked());
    EXPECT_EQ(padlock.objectName(), QStringLiteral("padlockIndicator"));
    EXPECT_EQ(padlock.size(), QSize(220, 250));
    EXPECT_EQ(padlock.minimumSize(), QSize(220, 250));
    EXPECT_EQ(padlock.maximumSize(), QSize(220, 250));
    EXPECT_EQ(padlock.toolTip(), QStringLiteral("Database locked"));
    EXPECT_EQ(padlock.accessibleName(), QStringLiteral("Database locked"));
}

// Body, outline, keyhole and the shackle's dark band and light core, in both
// states; the open shackle's right leg stops clear of the body.
TEST(PadlockIndicator, PaintsBodyKeyholeAndShackleInBothStates) {
    for (const bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked ? "unlocked" : "locked");
        PadlockIndicator padlock;
        padlock.set_unlocked(unlocked);
        const QImage image = paint(padlock);
        const PadlockColors c = colors(unlocked);

        EXPECT_EQ(at(image, 60, 200), c.body);
        EXPECT_EQ(at(image, 160, 130), c.body);
        EXPECT_EQ(at(image, 34, 168), c.outline);   // left edge, pen 4 wide at x 35
        EXPECT_EQ(at(image, 110, 223), c.outline);  // bottom edge at y 224
        EXPECT_EQ(at(image, 110, 158), BLACK);      // keyhole circle
        EXPECT_EQ(at(image, 110, 190), BLACK);      // keyhole foot
        EXPECT_EQ(at(image, 100, 190), BLACK);
        EXPECT_EQ(at(image, 92, 190), c.body);
        EXPECT_EQ(at(image, 2, 2), TRANSPARENT);
        EXPECT_EQ(at(image, 20, 240), TRANSPARENT);

        EXPECT_EQ(at(image, 62, 100), c.highlight);  // left leg, both states
        EXPECT_EQ(at(image, 53, 100), c.outline);
        EXPECT_EQ(at(image, 45, 100), TRANSPARENT);
        if (unlocked) {
            EXPECT_EQ(at(image, 110, 23), c.highlight);  // arch top at y 23.5
            EXPECT_EQ(at(image, 110, 15), c.outline);
            EXPECT_EQ(at(image, 110, 8), TRANSPARENT);
            EXPECT_EQ(at(image, 110, 46), TRANSPARENT);   // inside the lifted arch
            EXPECT_EQ(at(image, 158, 78), c.highlight);   // free end of the right leg
            EXPECT_EQ(at(image, 158, 100), TRANSPARENT);  // gap above the body
            EXPECT_EQ(at(image, 158, 108), TRANSPARENT);
        } else {
            EXPECT_EQ(at(image, 110, 46), c.highlight);  // arch top at y 46.75
            EXPECT_EQ(at(image, 110, 38), c.outline);
            EXPECT_EQ(at(image, 110, 30), TRANSPARENT);
            EXPECT_EQ(at(image, 110, 70), TRANSPARENT);
            EXPECT_EQ(at(image, 158, 100), c.highlight);  // right leg into the body
            EXPECT_EQ(at(image, 158, 124), c.body);       // its end lies under the body
        }
    }
}

TEST(PadlockIndicator, CanvasIsFittedAndCentred) {
    PadlockIndicator padlock;
    padlock.setFixedSize(110, 250);  // scale 0.5, shifted 62.5 down
    QImage image = paint(padlock);
    EXPECT_EQ(at(image, 55, 141), BLACK);               // keyhole centre (110, 158) halved
    EXPECT_EQ(at(image, 30, 162), colors(false).body);  // canvas (60, 200)
    EXPECT_EQ(at(image, 55, 50), TRANSPARENT);

    padlock.setFixedSize(440, 250);  // scale 1, shifted 110 right
    image = paint(padlock);
    EXPECT_EQ(at(image, 220, 158), BLACK);
    EXPECT_EQ(at(image, 110, 158), TRANSPARENT);
}

TEST(PadlockIndicator, SetUnlockedActsOnlyOnAChange) {
    PadlockIndicator padlock;
    padlock.show();
    QCoreApplication::processEvents();
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&paints);
    padlock.installEventFilter(&counter);

    padlock.set_unlocked(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(padlock.is_unlocked());
    EXPECT_EQ(padlock.toolTip(), QStringLiteral("Database unlocked"));
    EXPECT_EQ(padlock.accessibleName(), QStringLiteral("Database unlocked"));
    EXPECT_EQ(paints, 1);

    padlock.setToolTip(QStringLiteral("marker"));
    padlock.set_unlocked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(padlock.toolTip(), QStringLiteral("marker"));

    padlock.set_unlocked(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 2);
    EXPECT_FALSE(padlock.is_unlocked());
    EXPECT_EQ(padlock.toolTip(), QStringLiteral("Database locked"));
}

TEST(Theme, LightFromWindowLightness128) {
    const struct {
        QColor window;
        bool light;
    } cases[] = {
        {QColor(128, 128, 128), true}, {QColor(127, 127, 127), false},
        {QColor(Qt::white), true},     {BLACK, false},
        {QColor(255, 0, 0), true},  // (255 + 0) / 2 rounds to 128
        {QColor(253, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.name().toStdString());
        QWidget widget;
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, c.window);
        widget.setPalette(palette);
        EXPECT_EQ(is_light_theme(widget), c.light);
    }
}

}  // namespace
}  // namespace vaspen::ui

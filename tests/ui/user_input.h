#pragma once

// Input as a user gives it: typed text, one key event per character (a
// character outside the Basic Multilingual Plane arrives whole, as a
// keyboard or input method delivers it), clicks on dialog buttons, and the
// mouse wheel turned over a widget.

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace vaspen::test {

inline void type_text(QWidget* widget, const QString& text) {
    for (const char32_t code_point : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code_point, 1);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

// Clicks the standard button `which` of the dialog's button box.
inline void click(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    QAbstractButton* button = box != nullptr ? box->button(which) : nullptr;
    if (button == nullptr) {
        ADD_FAILURE() << "no such standard button";
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// Turns the wheel `notches` notches (positive away from the user, "up") over
// the middle of `widget`, as the system sends it: to the innermost widget
// under the pointer, spontaneous, so Qt passes it on to the parents while
// none takes it.
inline void turn_wheel(QWidget* widget, int notches) {
    const QPoint middle = widget->rect().center();
    QWidget* under = widget->childAt(middle);
    QWidget* target = under != nullptr ? under : widget;
    QWheelEvent wheel(target->mapFrom(widget, QPointF(middle)),
                      widget->mapToGlobal(QPointF(middle)), QPoint(),
                      QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

}  // namespace vaspen::test

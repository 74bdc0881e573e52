#pragma once

// Input as a user gives it: typed text, one key event per character (a
// character outside the Basic Multilingual Plane arrives whole, as a
// keyboard or input method delivers it), and clicks on dialog buttons.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QTest>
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

}  // namespace vaspen::test

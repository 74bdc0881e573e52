#pragma once

// Whether a selectable label shows its whole text as a user sees it: every
// line of its laid-out text inside the label, and a selection made with the
// mouse over all of it copying the text exactly.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

namespace vaspen::test {

inline void expect_shown_whole(QLabel& label) {
    const auto* document = label.findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr) << "the label's text is not selectable";
    QApplication::processEvents();
    const QSizeF laid_out = document->documentLayout()->documentSize();
    const QRect room = label.contentsRect();
    EXPECT_LE(laid_out.width(), room.width()) << label.text().toStdString();
    EXPECT_LE(laid_out.height(), room.height()) << label.text().toStdString();
    EXPECT_LE(label.mapTo(label.window(), QPoint(label.width(), label.height())).x(),
              label.window()->width());

    // Dragged over from its first character to past its last, then copied.
    QApplication::clipboard()->clear();
    QTest::mousePress(&label, Qt::LeftButton, {}, room.topLeft() + QPoint(1, 1));
    QTest::mouseMove(&label, room.bottomRight() - QPoint(1, 1));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, room.bottomRight() - QPoint(1, 1));
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), label.text());
}

}  // namespace vaspen::test

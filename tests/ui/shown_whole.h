#pragma once

// Whether a selectable label shows its whole text as a user sees it: every
// line of its laid-out text inside the label and its window, a word broken
// only where it is wider than a line, and a copy (a mouse drag or Ctrl+A,
// then Ctrl+C) giving the text exactly.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <vector>

#include "common/bidi.h"

namespace vaspen::test {

// The lines of the label's text as it lays them out, paragraph by paragraph;
// empty when its text is not selectable.
inline std::vector<QStringList> laid_out_lines(QLabel& label) {
    (void)label.grab();  // laid out as painted
    std::vector<QStringList> paragraphs;
    const auto* document = label.findChild<QTextDocument*>();
    if (document == nullptr) return paragraphs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QStringList lines;
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength());
        }
        paragraphs.push_back(lines);
    }
    return paragraphs;
}

// Where a line may end inside a text: after a blank, a slash or a hyphen.
inline bool may_break_after(QChar c) { return c.isSpace() || c == u'/' || c == u'-'; }
// What ends a word for sure: a hyphen before a digit is no place for a break.
inline bool ends_word(QChar c) { return c.isSpace() || c == u'/'; }

// A line ends inside a word only where the word is wider than the line: a
// path breaks after a "/", a sentence between its words.
inline void expect_words_whole(QLabel& label) {
    const QFontMetrics metrics = label.fontMetrics();
    const int line_width = label.contentsRect().width();
    for (const QStringList& lines : laid_out_lines(label)) {
        const QString paragraph = lines.join(QString());
        qsizetype at = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            at += lines.at(i).size();
            // The marks round a name show nothing and stay with the character before them.
            qsizetype shown_end = at;
            while (shown_end > 0 && text::is_direction_mark(paragraph.at(shown_end - 1).unicode()))
                --shown_end;
            if (shown_end == 0 || may_break_after(paragraph.at(shown_end - 1))) continue;
            qsizetype start = at;
            while (start > 0 && !ends_word(paragraph.at(start - 1))) --start;
            qsizetype end = at;
            while (end < paragraph.size() && !ends_word(paragraph.at(end))) ++end;
            // A slash stays with the word before it.
            if (end < paragraph.size() && paragraph.at(end) == u'/') ++end;
            const QString word = paragraph.mid(start, end - start);
            EXPECT_GT(metrics.horizontalAdvance(word), line_width)
                << "broken inside \"" << word.toStdString() << "\" after \""
                << lines.at(i).toStdString() << "\"";
        }
    }
}

// A mouse drag over all of the label, then Ctrl+C; then Ctrl+A and Ctrl+C.
// Each copies `expected` exactly; on a system with a selection clipboard, so
// does the selection itself.
inline void expect_copies_exactly(QLabel& label, const QString& expected) {
    QClipboard* clipboard = QApplication::clipboard();
    const QRect room = label.contentsRect();
    const bool has_selection = clipboard->supportsSelection();
    clipboard->clear();
    QTest::mousePress(&label, Qt::LeftButton, {}, room.topLeft() + QPoint(1, 1));
    QTest::mouseMove(&label, room.bottomRight() - QPoint(1, 1));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, room.bottomRight() - QPoint(1, 1));
    if (has_selection) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), expected) << "mouse selection";
    }
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), expected) << "mouse drag, then Ctrl+C";

    QTest::mouseClick(&label, Qt::LeftButton, {}, room.topLeft() + QPoint(1, 1));
    clipboard->clear();
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    if (has_selection) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), expected) << "Ctrl+A's selection";
    }
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), expected) << "Ctrl+A, then Ctrl+C";
}

// The same, the label's own text being what a copy gives.
inline void expect_copies_exactly(QLabel& label) { expect_copies_exactly(label, label.text()); }

inline void expect_shown_whole(QLabel& label) {
    const auto* document = label.findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr) << "the label's text is not selectable";
    QApplication::processEvents();
    const QSizeF laid_out = document->documentLayout()->documentSize();
    const QRect room = label.contentsRect();
    EXPECT_LE(laid_out.width(), room.width()) << label.text().toStdString();
    EXPECT_LE(laid_out.height(), room.height()) << label.text().toStdString();
    const QRect in_window(label.mapTo(label.window(), QPoint(0, 0)), label.size());
    EXPECT_TRUE(label.window()->rect().contains(in_window)) << label.text().toStdString();
    expect_words_whole(label);
    expect_copies_exactly(label);
}

}  // namespace vaspen::test

// Copies out of selectable texts give the text's own characters: a carriage
// return, a CR LF, U+2028 and a no-break space stay as they are, whether the
// whole text or a part of it is copied.
#include "ui/exact_copy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "ui/shown_whole.h"
#include "ui/wrapping_label.h"

namespace vaspen::ui {
namespace {

QString path_with_breaks() {
    return QStringLiteral(
        "/home/user/Line\rBreak/Crlf\r\nBreak/Line\u2028Separator/No\u00a0Break/Records.db");
}

TEST(ExactCopy, TheWholeTextCopiesExactly) {
    WrappingLabel label(path_with_breaks());
    label.resize(400, 200);
    label.show();
    QApplication::processEvents();
    test::expect_copies_exactly(label);
}

// A part selected across each kind of break copies as that part of the text.
TEST(ExactCopy, APartCopiesAsThatPartOfTheText) {
    const QString text = path_with_breaks();
    WrappingLabel label(text);
    label.resize(400, 200);
    label.show();
    QApplication::processEvents();
    const struct {
        QString from;
        QString to;
    } parts[] = {
        {QStringLiteral("Line"), QStringLiteral("Break/Crlf")},
        {QStringLiteral("Crlf"), QStringLiteral("Break/Line")},
        {QStringLiteral("\r\nBreak"), QStringLiteral("Separator")},
        {QStringLiteral("No"), QStringLiteral("Records.db")},
    };
    for (const auto& part : parts) {
        const qsizetype from = text.indexOf(part.from);
        const qsizetype to = text.indexOf(part.to, from) + part.to.size();
        ASSERT_GE(from, 0);
        const QString expected = text.mid(from, to - from);
        SCOPED_TRACE(expected.toStdString());
        // The label's document counts a CR LF as one position.
        const int start = static_cast<int>(text.left(from).count(QStringLiteral("\r\n")));
        const int inside = static_cast<int>(expected.count(QStringLiteral("\r\n")));
        label.setSelection(static_cast<int>(from) - start,
                           static_cast<int>(expected.size()) - inside);
        EXPECT_EQ(exact_selected_text(label), expected);
        QApplication::clipboard()->clear();
        QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), expected);
    }
}

// A label that shows a text with its names isolated copies the text itself:
// without the marks added round the names, with those the isolation left
// out, across a CR LF before them.
TEST(ExactCopy, ANamedTextCopiesAsTheTextItself) {
    const text::NamedText named =
        QStringLiteral("Saved to:\r\n") +
        text::NamedText::path(QStringLiteral("/home/Fam\u2069\u202Eily/keys.csv"));
    const text::ShownText shown(named);
    WrappingLabel label(shown.text());
    copy_exactly(label, shown);
    label.resize(400, 200);
    label.show();
    QApplication::processEvents();
    test::expect_copies_exactly(label, named.text);
    // From the "m" before the left-out pop to the "i" after the override.
    const qsizetype from = shown.text().indexOf(QStringLiteral("Fam")) + 2;
    const qsizetype to = shown.text().indexOf(u'i', from) + 1;
    label.setSelection(static_cast<int>(from) - 1, static_cast<int>(to - from));
    QApplication::clipboard()->clear();
    QTest::keyClick(&label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("m\u2069\u202Ei"));
}

}  // namespace
}  // namespace vaspen::ui

#pragma once

// The pieces of the main window's status footer that a plain QLabel and
// QHBoxLayout do not give: lines that give way with an ellipsis, a row that
// keeps the operation message readable before the database line, and
// tooltips shown as the plain text they hold.

#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "common/named_text.h"

namespace vaspen::ui {

using text::TextSpan;

// A one-line label that, when it is too narrow for its text, shows the text
// cut with an ellipsis (its tooltip carries the whole), so that a long name or
// path never pushes the widgets beside it out of the window. A line break in
// the text is shown as a mark on the one line rather than as a second line.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(Qt::TextElideMode mode);
    // The first `start_length` and the last `end_length` characters of the
    // text are never cut: only the text between them gives way. Set after
    // each setText that needs it.
    void set_whole_parts(qsizetype start_length, qsizetype end_length);
    // Spans of the text (apart, in any order) that are painted each in its own
    // direction, so that a right-to-left character in a name cannot turn the
    // words after it round. Set after each setText that needs it.
    void set_isolated_spans(QList<TextSpan> spans);
    // The least width that shows the whole parts beside an ellipsis.
    int least_width() const;
    // The same with `end` in place of the whole end.
    int least_width_with_end(const QString& end) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as shown: whole, or cut with an ellipsis to the label's width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text with each line break shown as a mark, and its whole parts and
    // isolated spans at their places in it.
    struct OneLine {
        QString text;
        qsizetype whole_start = 0;
        qsizetype whole_end = 0;
        QList<TextSpan> isolated;
    };
    // The one line as shown: the first `kept_start` and the last `kept_end`
    // characters, with an ellipsis between them where the line is cut.
    struct Shown {
        OneLine line;
        qsizetype kept_start = 0;
        qsizetype kept_end = 0;
        bool cut = false;
    };

    // The painted width of a line shown whole, and what it was measured for.
    struct Measured {
        QString text;
        QFontMetrics metrics;
        int width = 0;
    };

    OneLine _one_line() const;
    // The painted width of `line` shown whole: laid out again only when the
    // text or the font changed.
    int _whole_width(const OneLine& line) const;
    int _height_hint() const;
    Shown _shown() const;
    // The shown line with its isolated spans marked for the text layout.
    QString _painted_text() const;
    int _horizontal_extra() const;

    Qt::TextElideMode _mode;
    qsizetype _whole_start = 0;
    qsizetype _whole_end = 0;
    QList<TextSpan> _isolated;
    mutable std::optional<Measured> _measured;
};

// The footer's row. Where the width does not hold every text whole, the
// database line gives way first (down to a quarter of the width the two
// lines share, and never below its whole end), so that the operation message
// stays whole and readable; only a message longer than the rest is cut. Every
// other widget keeps its size.
class StatusFooterRow : public QWidget {
public:
    StatusFooterRow() = default;
    // The two lines that share the width; both must be in this row's layout.
    void set_shared_lines(ElidingLabel* database_line, QLabel* message);
    // Every end that the database line can keep whole: the least width holds
    // the widest of them beside the line's whole start, whichever it shows.
    void set_database_line_ends(QStringList ends);
    // Every text that `part`, a plain label of this row, can show, where a
    // digit stands for any digit (so that every time of a form is held): the
    // least width holds the widest of them, whichever the part shows.
    void set_part_texts(QLabel* part, QStringList texts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the database line the width it may take now.
    void _share_width();
    // The least width of the row's whole parts, in any state they can show.
    int _least_width() const;
    // Keeps the row, and the window, at least as wide as the row's whole
    // parts need.
    void _keep_least_width(int least);
    // Watches the status bar the row has just been put in.
    void _join_bar();
    // Gives the status bar the least width its layout needs.
    void _keep_bar_least_width();

    // The texts a plain label of the row can show.
    struct PartTexts {
        QLabel* part = nullptr;
        QStringList texts;
    };

    ElidingLabel* _database_line = nullptr;
    QLabel* _message = nullptr;
    QStringList _database_line_ends;
    QList<PartTexts> _part_texts;
};

// The HTML of a tooltip that shows `plain` as the text it is: no markup, line
// breaks kept, and each line that fits in `available_width` kept whole on one
// line (a path is never broken in the middle of a folder name); a longer
// line wraps.
QString plain_tooltip_html(const QString& plain, const QFontMetrics& metrics, int available_width);

// Shows the tooltips of the widgets it watches as plain text (see
// plain_tooltip_html): names, paths and error texts in which Qt would
// otherwise guess markup.
class PlainToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vaspen::ui

#include "ui/status_footer.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <limits>

namespace vaspen::ui {
namespace {

// Room that a tooltip's frame and margins take beside its text.
constexpr int TOOLTIP_FRAME_ALLOWANCE = 16;

constexpr QChar ELLIPSIS(0x2026);

// How a line break in a one-line label's text is shown.
constexpr QChar LINE_BREAK_MARK(0x21B5);

// The characters that would start a new line of a label's text.
bool is_line_break(QChar c) {
    switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// One block of consecutive tooltip lines: kept whole ("pre") or wrapping.
QString tooltip_block(const QStringList& lines, bool whole) {
    return QStringLiteral("<div style=\"white-space:%1\">%2</div>")
        .arg(whole ? QStringLiteral("pre") : QStringLiteral("pre-wrap"),
             lines.join(u'\n').toHtmlEscaped());
}

}  // namespace

ElidingLabel::ElidingLabel(Qt::TextElideMode mode) : _mode(mode) {}

void ElidingLabel::set_whole_parts(qsizetype start_length, qsizetype end_length) {
    if (_whole_start == start_length && _whole_end == end_length) return;
    _whole_start = start_length;
    _whole_end = end_length;
    updateGeometry();
    update();
}

QString ElidingLabel::_one_line() const {
    QString line = text();
    for (QChar& c : line)
        if (is_line_break(c)) c = LINE_BREAK_MARK;
    return line;
}

int ElidingLabel::_horizontal_extra() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

int ElidingLabel::least_width() const {
    if (_whole_start <= 0 && _whole_end <= 0) return 0;
    const QString line = _one_line();
    return fontMetrics().horizontalAdvance(line.left(_whole_start) + ELLIPSIS +
                                           line.right(_whole_end)) +
           _horizontal_extra();
}

QSize ElidingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(_one_line()) + _horizontal_extra(),
            fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize ElidingLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

QString ElidingLabel::shown_text() const {
    const QString line = _one_line();
    const int width = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(line) <= width) return line;
    const qsizetype start = std::clamp<qsizetype>(_whole_start, 0, line.size());
    const qsizetype end = std::clamp<qsizetype>(_whole_end, 0, line.size() - start);
    const QString kept_start = line.left(start);
    const QString kept_end = line.right(end);
    const int room =
        width - metrics.horizontalAdvance(kept_start) - metrics.horizontalAdvance(kept_end);
    if (start + end == 0 || room < metrics.horizontalAdvance(ELLIPSIS))
        return metrics.elidedText(line, _mode, width);
    return kept_start +
           metrics.elidedText(line.mid(start, line.size() - start - end), _mode, room) + kept_end;
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(
        &painter, contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())),
        QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(), shown,
        foregroundRole());
}

void StatusFooterRow::set_shared_lines(ElidingLabel* database_line, QLabel* message) {
    _database_line = database_line;
    _message = message;
    // Seen before the layout acts on a resize or a changed text.
    installEventFilter(this);
}

bool StatusFooterRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        _share_width();
    return QWidget::eventFilter(watched, event);
}

void StatusFooterRow::_share_width() {
    QLayout* row = layout();
    if (row == nullptr || _database_line == nullptr || _message == nullptr) return;
    int others = 0;
    int items = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (item->isEmpty()) continue;
        ++items;
        if (item->widget() != _database_line && item->widget() != _message)
            others += item->sizeHint().width();
    }
    const QMargins margins = row->contentsMargins();
    const int shared = width() - margins.left() - margins.right() - others -
                       row->spacing() * std::max(0, items - 1);
    const int database_need = _database_line->sizeHint().width();
    const int message_need = _message->text().isEmpty() ? 0 : _message->sizeHint().width();
    const int floor = std::min(database_need, std::max(shared / 4, _database_line->least_width()));
    const int database_width = std::max(0, std::clamp(shared - message_need, floor, database_need));
    if (_database_line->minimumWidth() == database_width &&
        _database_line->maximumWidth() == database_width)
        return;
    _database_line->setFixedWidth(database_width);
    // Placed at once: a resize that is already under way would otherwise be
    // laid out with the line's old width until the next pass.
    row->activate();
}

QString plain_tooltip_html(const QString& plain, const QFontMetrics& metrics, int available_width) {
    QString html;
    QStringList block;
    bool whole = true;
    for (const QString& line : plain.split(u'\n')) {
        // An empty line joins the block it stands in: alone it would collapse.
        const bool fits =
            line.isEmpty() ? whole : metrics.horizontalAdvance(line) <= available_width;
        if (fits != whole && !block.isEmpty()) {
            html += tooltip_block(block, whole);
            block.clear();
        }
        whole = fits;
        block << line;
    }
    return html + tooltip_block(block, whole);
}

bool PlainToolTips::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::ToolTip || widget == nullptr || widget->toolTip().isEmpty())
        return false;
    const QScreen* screen = widget->screen();
    const int available = screen != nullptr
                              ? screen->availableGeometry().width() - TOOLTIP_FRAME_ALLOWANCE
                              : std::numeric_limits<int>::max();
    QToolTip::showText(
        static_cast<QHelpEvent*>(event)->globalPos(),
        plain_tooltip_html(widget->toolTip(), QFontMetrics(QToolTip::font()), available), widget);
    return true;
}

}  // namespace vaspen::ui

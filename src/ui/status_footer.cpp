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

// One block of consecutive tooltip lines: kept whole ("pre") or wrapping.
QString tooltip_block(const QStringList& lines, bool whole) {
    return QStringLiteral("<div style=\"white-space:%1\">%2</div>")
        .arg(whole ? QStringLiteral("pre") : QStringLiteral("pre-wrap"),
             lines.join(u'\n').toHtmlEscaped());
}

}  // namespace

ElidingLabel::ElidingLabel(Qt::TextElideMode mode) : _mode(mode) {}

QSize ElidingLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString ElidingLabel::shown_text() const {
    const int width = contentsRect().width();
    if (fontMetrics().horizontalAdvance(text()) <= width) return text();
    return fontMetrics().elidedText(text(), _mode, width);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

void StatusFooterRow::set_shared_lines(QLabel* database_line, QLabel* message) {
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
    const int floor = std::min(database_need, shared / 4);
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

#include "ui/status_footer.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStringList>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <utility>

#include "common/bidi.h"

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

// Appends the characters `from` to `to` of `line`, each part of them that lies
// in one of the sorted `isolated` spans isolated: the text layout orders it on
// its own, and its directional characters reach neither into nor out of it.
void append_isolated(QString& out, const QString& line, qsizetype from, qsizetype to,
                     const QList<TextSpan>& isolated) {
    qsizetype at = from;
    for (const TextSpan& span : isolated) {
        const qsizetype start = std::clamp(span.start, at, to);
        const qsizetype end = std::clamp(span.start + span.length, start, to);
        if (start == end) continue;
        out += line.mid(at, start - at) +
               text::isolated_run(QStringView(line).mid(start, end - start));
        at = end;
    }
    out += line.mid(at, to - at);
}

// The line as painted: its first `kept_start` and last `kept_end` characters,
// with an ellipsis between them where it is cut, and its spans isolated.
QString painted(const QString& line, const QList<TextSpan>& isolated, qsizetype kept_start,
                qsizetype kept_end, bool cut) {
    QString out;
    append_isolated(out, line, 0, kept_start, isolated);
    if (cut) out += ELLIPSIS;
    append_isolated(out, line, line.size() - kept_end, line.size(), isolated);
    return out;
}

// The width a text takes when painted: its advance, or more where the last
// glyph reaches past it, which a width of the advance alone would clip.
int painted_width(const QFontMetrics& metrics, const QString& text) {
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// The width a plain one-line label asks for to show `text` (measured as
// QLabel measures it), or more where the text's last glyph reaches past its
// advance.
int plain_label_width(const QLabel& label, const QString& text) {
    const QFontMetrics metrics = label.fontMetrics();
    const QMargins margins = label.contentsMargins();
    const int text_width =
        std::max(metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).width(),
                 painted_width(metrics, text));
    return text_width + margins.left() + margins.right() + 2 * label.margin();
}

// `text` with each digit replaced by the digit that is widest in `font`.
QString with_widest_digits(QString text, const QFont& font) {
    const QFontMetricsF metrics(font);
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    for (QChar& c : text) {
        if (c >= u'0' && c <= u'9') c = widest;
    }
    return text;
}

// The width `row` takes with each of its shown items as wide as `width_of`
// says, beside its margins and spacing.
template <typename WidthOf>
int row_width(const QLayout& row, const WidthOf& width_of) {
    int width = 0;
    int items = 0;
    for (int i = 0; i < row.count(); ++i) {
        const QLayoutItem* item = row.itemAt(i);
        if (item->isEmpty()) continue;
        ++items;
        width += width_of(*item);
    }
    const QMargins margins = row.contentsMargins();
    return width + margins.left() + margins.right() + row.spacing() * std::max(0, items - 1);
}

// How much of a line's start and of its end is kept.
struct Kept {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Beyond the first `start` and the last `end` characters of `line`, which are
// always kept, the most whole characters that `fits` allows (at least one
// left out), taken from the start, the end or both alike as `mode` says.
// The count is sought by `fits_roughly`, which holds wherever `fits` does and
// costs less; it grows from a few characters, so that a long line is never
// laid out whole.
template <typename Fits, typename FitsRoughly>
Kept keep_most(const QString& line, qsizetype start, qsizetype end, Qt::TextElideMode mode,
               const Fits& fits, const FitsRoughly& fits_roughly) {
    const QString middle = line.mid(start, line.size() - start - end);
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, middle);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) bounds.append(at);
    const qsizetype characters = bounds.size() - 1;
    const auto kept = [&](qsizetype count) {
        const qsizetype from_start = mode == Qt::ElideLeft     ? 0
                                     : mode == Qt::ElideMiddle ? (count + 1) / 2
                                                               : count;
        return Kept{start + bounds[from_start],
                    end + middle.size() - bounds[characters - (count - from_start)]};
    };
    const auto fits_count = [&](qsizetype count) {
        const Kept candidate = kept(count);
        return fits_roughly(candidate.start, candidate.end);
    };
    qsizetype low = 0;
    qsizetype high = std::max<qsizetype>(0, characters - 1);
    // Doubling steps up to the first count that does not fit, then halving.
    for (qsizetype step = 1; low < high; step *= 2) {
        const qsizetype count = std::min(low + step, high);
        if (!fits_count(count)) {
            high = count - 1;
            break;
        }
        low = count;
    }
    while (low < high) {
        const qsizetype count = (low + high + 1) / 2;
        if (fits_count(count))
            low = count;
        else
            high = count - 1;
    }
    for (; low > 0; --low) {
        const Kept candidate = kept(low);
        if (fits(candidate.start, candidate.end)) return candidate;
    }
    return kept(low);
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

void ElidingLabel::set_isolated_spans(QList<TextSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
    _isolated = std::move(spans);
    updateGeometry();
    update();
}

ElidingLabel::OneLine ElidingLabel::_one_line() const {
    const QString source = text();
    OneLine line;
    // Where each character of the text, and its end, lands in the line.
    QList<qsizetype> place(source.size() + 1);
    for (qsizetype i = 0; i < source.size(); ++i) {
        place[i] = line.text.size();
        // A carriage return and line feed together are one break.
        if (source[i] == u'\n' && i > 0 && source[i - 1] == u'\r') continue;
        line.text += is_line_break(source[i]) ? LINE_BREAK_MARK : source[i];
    }
    place[source.size()] = line.text.size();
    const auto at = [&](qsizetype index) {
        return place[std::clamp<qsizetype>(index, 0, source.size())];
    };
    line.whole_start = at(_whole_start);
    line.whole_end = line.text.size() - at(source.size() - std::max<qsizetype>(_whole_end, 0));
    for (const TextSpan& span : _isolated)
        line.isolated.append({at(span.start), at(span.start + span.length) - at(span.start)});
    return line;
}

ElidingLabel::Shown ElidingLabel::_shown() const {
    OneLine line = _one_line();
    const qsizetype size = line.text.size();
    const int width = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    const auto fits = [&](qsizetype kept_start, qsizetype kept_end) {
        return painted_width(
                   metrics, painted(line.text, line.isolated, kept_start, kept_end, true)) <= width;
    };
    // A width by advance alone is never more than the painted width.
    const auto fits_roughly = [&](qsizetype kept_start, qsizetype kept_end) {
        return metrics.horizontalAdvance(
                   painted(line.text, line.isolated, kept_start, kept_end, true)) <= width;
    };
    if (_whole_width(line) <= width) return {std::move(line), size, 0, false};
    const qsizetype start = std::clamp<qsizetype>(line.whole_start, 0, size);
    const qsizetype end = std::clamp<qsizetype>(line.whole_end, 0, size - start);
    // Only the text between the whole parts gives way, when they fit beside an ellipsis.
    const bool keep_whole_parts = start + end > 0 && fits(start, end);
    const Kept kept = keep_most(line.text, keep_whole_parts ? start : 0, keep_whole_parts ? end : 0,
                                _mode, fits, fits_roughly);
    // Too narrow even for the ellipsis: nothing is shown.
    if (!fits(kept.start, kept.end)) return {std::move(line), 0, 0, false};
    return {std::move(line), kept.start, kept.end, true};
}

QString ElidingLabel::_painted_text() const {
    const Shown shown = _shown();
    return painted(shown.line.text, shown.line.isolated, shown.kept_start, shown.kept_end,
                   shown.cut);
}

int ElidingLabel::_horizontal_extra() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

int ElidingLabel::least_width() const {
    if (_whole_start <= 0 && _whole_end <= 0) return 0;
    const OneLine line = _one_line();
    const qsizetype start = std::clamp<qsizetype>(line.whole_start, 0, line.text.size());
    const qsizetype end = std::clamp<qsizetype>(line.whole_end, 0, line.text.size() - start);
    return painted_width(fontMetrics(), painted(line.text, line.isolated, start, end, true)) +
           _horizontal_extra();
}

int ElidingLabel::least_width_with_end(const QString& end) const {
    const OneLine line = _one_line();
    const qsizetype start = std::clamp<qsizetype>(line.whole_start, 0, line.text.size());
    return painted_width(fontMetrics(), line.text.left(start) + ELLIPSIS + end) +
           _horizontal_extra();
}

int ElidingLabel::_whole_width(const OneLine& line) const {
    const QString whole = painted(line.text, line.isolated, line.text.size(), 0, false);
    const QFontMetrics metrics = fontMetrics();
    if (!_measured || _measured->metrics != metrics || _measured->text != whole)
        _measured = Measured{whole, metrics, painted_width(metrics, whole)};
    return _measured->width;
}

int ElidingLabel::_height_hint() const {
    const QMargins margins = contentsMargins();
    return fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin();
}

QSize ElidingLabel::sizeHint() const {
    return {_whole_width(_one_line()) + _horizontal_extra(), _height_hint()};
}

QSize ElidingLabel::minimumSizeHint() const { return {0, _height_hint()}; }

QString ElidingLabel::shown_text() const {
    const Shown shown = _shown();
    return shown.line.text.left(shown.kept_start) + (shown.cut ? QString(ELLIPSIS) : QString()) +
           shown.line.text.right(shown.kept_end);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = _painted_text();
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

void StatusFooterRow::set_database_line_ends(QStringList ends) {
    _database_line_ends = std::move(ends);
    _share_width();
}

void StatusFooterRow::set_part_texts(QLabel* part, QStringList texts) {
    _part_texts.append({part, std::move(texts)});
    _share_width();
}

bool StatusFooterRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        _share_width();
    if (watched == this && event->type() == QEvent::ParentChange) _join_bar();
    // Seen once the bar's layout has acted on the request: its least size
    // is up to date.
    if (watched == parentWidget() && event->type() == QEvent::LayoutRequest)
        _keep_bar_least_width();
    return QWidget::eventFilter(watched, event);
}

void StatusFooterRow::_share_width() {
    QLayout* row = layout();
    if (row == nullptr || _database_line == nullptr || _message == nullptr) return;
    const int beside_shared = row_width(*row, [&](const QLayoutItem& item) {
        const QWidget* widget = item.widget();
        return widget == _database_line || widget == _message ? 0 : item.sizeHint().width();
    });
    _keep_least_width(_least_width());
    const int shared = width() - beside_shared;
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

int StatusFooterRow::_least_width() const {
    return row_width(*layout(), [&](const QLayoutItem& item) {
        const QWidget* widget = item.widget();
        // The message may give way altogether.
        if (widget == _message) return 0;
        // What the part shows now, and every other text it can show.
        int part = item.sizeHint().width();
        if (widget == _database_line) {
            part = _database_line->least_width();
            for (const QString& end : _database_line_ends)
                part = std::max(part, _database_line->least_width_with_end(end));
        }
        for (const PartTexts& texts : _part_texts) {
            if (texts.part != widget) continue;
            for (const QString& text : texts.texts)
                part = std::max(
                    part,
                    plain_label_width(*texts.part, with_widest_digits(text, texts.part->font())));
        }
        return part;
    });
}

void StatusFooterRow::_keep_least_width(int least) {
    if (minimumWidth() == least) return;
    setMinimumWidth(least);
    _keep_bar_least_width();
}

void StatusFooterRow::_join_bar() {
    QWidget* bar = parentWidget();
    if (bar == nullptr) return;
    bar->installEventFilter(this);
    // The bar's size grip hides while the window is maximised; its room is
    // kept, so that the bar's least width, and the window's, is the same in
    // every state.
    for (QSizeGrip* grip : bar->findChildren<QSizeGrip*>(Qt::FindDirectChildrenOnly)) {
        QSizePolicy policy = grip->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        grip->setSizePolicy(policy);
    }
    _keep_bar_least_width();
}

void StatusFooterRow::_keep_bar_least_width() {
    // The window's least width follows the status bar's own minimum, which
    // Qt leaves at nothing: a narrower window would squeeze every text here.
    // It is what the bar's layout needs with this row at its least width,
    // however wide the bar stands now.
    QWidget* bar = parentWidget();
    if (bar == nullptr || bar->layout() == nullptr) return;
    const int least = bar->layout()->totalMinimumSize().width();
    if (bar->minimumWidth() != least) bar->setMinimumWidth(least);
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

#include "ui/wrapping_label.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>

namespace vaspen::ui {

bool break_long_words(QLabel& label) {
    if (!label.wordWrap()) return false;
    // The document of the label's own text control, which a selectable text has.
    auto* document = label.findChild<QTextDocument*>();
    if (document == nullptr) return false;
    // Lets the label lay its text out as it does after every change; that is
    // where it sets its own wrap mode again.
    (void)label.QLabel::heightForWidth(label.width());
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return false;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    return true;
}

WrappingLabel::WrappingLabel(const QString& text) : QLabel(text) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(true);
}

void WrappingLabel::_settle() const { break_long_words(const_cast<WrappingLabel&>(*this)); }

int WrappingLabel::_horizontal_extra() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    // As wide as its longest line; given less, it wraps.
    int widest = 0;
    for (const QString& line : text().split(u'\n'))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const int width = widest + _horizontal_extra();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    _settle();
    // It breaks anywhere, so one character's width is all it needs.
    QSize hint(fontMetrics().maxWidth() + _horizontal_extra(), QLabel::minimumSizeHint().height());
    // A window does not grow by itself for a text that takes more lines than
    // before; asking for the height the text takes at this width makes it.
    if (isVisible()) hint.setHeight(std::max(hint.height(), QLabel::heightForWidth(width())));
    return hint;
}

int WrappingLabel::heightForWidth(int width) const {
    _settle();
    return QLabel::heightForWidth(width);
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The height the text takes follows the width.
    if (event->size().width() != event->oldSize().width()) updateGeometry();
}

bool WrappingLabel::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            _settle();
            break;
        default:
            break;
    }
    return QLabel::event(event);
}

}  // namespace vaspen::ui

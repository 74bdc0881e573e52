#include "ui/wrapping_label.h"

#include "ui/device_pixels.h"
#include "ui/exact_copy.h"

#include <QEvent>
#include <QLayout>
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
    copy_exactly(*this);
    keep_long_words_breaking(*this);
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
    return {fontMetrics().maxWidth() + _horizontal_extra(), QLabel::minimumSizeHint().height()};
}

int WrappingLabel::heightForWidth(int width) const {
    _settle();
    return QLabel::heightForWidth(width);
}

namespace {

class LongWordsBreaking : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                if (auto* label = qobject_cast<QLabel*>(watched)) break_long_words(*label);
                break;
            default:
                break;
        }
        return false;
    }
};

class WholeTextsHeight : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        const bool resized = event->type() == QEvent::Resize &&
                             static_cast<QResizeEvent*>(event)->size().width() !=
                                 static_cast<QResizeEvent*>(event)->oldSize().width();
        // The window's layout has acted on its request before this is seen.
        if (window != nullptr && (resized || event->type() == QEvent::LayoutRequest)) _fit(*window);
        return false;
    }

private:
    static void _fit(QWidget& window) {
        QLayout* layout = window.layout();
        if (layout == nullptr || !layout->hasHeightForWidth()) return;
        const int needed =
            whole_device_size(window, QSize(0, layout->totalHeightForWidth(window.width())))
                .height();
        if (needed > 0 && needed != window.minimumHeight()) window.setMinimumHeight(needed);
    }
};

}  // namespace

void keep_long_words_breaking(QLabel& label) {
    label.installEventFilter(new LongWordsBreaking(&label));
}

void keep_texts_whole(QWidget& window) { window.installEventFilter(new WholeTextsHeight(&window)); }

}  // namespace vaspen::ui

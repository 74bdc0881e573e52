#include "ui/exact_copy.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <optional>
#include <utility>

namespace vaspen::ui {
namespace {

// The index in `text` of `position` in the label's document, where a CR LF
// pair is one paragraph break and every other UTF-16 unit one position.
qsizetype text_index(const QString& text, int position) {
    qsizetype index = 0;
    for (int at = 0; at < position && index < text.size(); ++at) {
        const bool pair =
            text.at(index) == u'\r' && index + 1 < text.size() && text.at(index + 1) == u'\n';
        index += pair ? 2 : 1;
    }
    return index;
}

bool may_copy(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return false;
    }
}

// The selected part of the label's text, as indices from and to in it.
std::optional<std::pair<qsizetype, qsizetype>> selected_range(const QLabel& label) {
    const int start = label.selectionStart();
    if (start < 0) return std::nullopt;
    const QString text = label.text();
    return std::pair{text_index(text, start),
                     text_index(text, start + static_cast<int>(label.selectedText().size()))};
}

// Lets the label handle each event that may copy, then puts the exact text
// where the label's copy went (the clipboard, or the selection on X11).
class ExactCopy : public QObject {
public:
    ExactCopy(QLabel* label, std::optional<text::ShownText> shown)
        : QObject(label), _shown(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label == nullptr || !may_copy(event->type())) return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        bool copied = false;
        bool selected = false;
        const QMetaObject::Connection watch =
            connect(clipboard, &QClipboard::changed, this, [&](QClipboard::Mode mode) {
                (mode == QClipboard::Selection ? selected : copied) = true;
            });
        {
            const auto stop_watching = qScopeGuard([&] { disconnect(watch); });
            // QObject::event is public; the label handles the event as it would
            // have, and whether it accepted it still decides its way on.
            static_cast<QObject*>(label)->event(event);
        }
        if (copied || selected) {
            const QString exact =
                _shown ? exact_selected_text(*label, *_shown) : exact_selected_text(*label);
            if (copied) clipboard->setText(exact, QClipboard::Clipboard);
            if (selected) clipboard->setText(exact, QClipboard::Selection);
        }
        return true;
    }

private:
    std::optional<text::ShownText> _shown;
};

}  // namespace

QString exact_selected_text(const QLabel& label) {
    const auto range = selected_range(label);
    if (!range) return {};
    return label.text().mid(range->first, range->second - range->first);
}

QString exact_selected_text(const QLabel& label, const text::ShownText& shown) {
    if (label.text() != shown.text()) return exact_selected_text(label);
    const auto range = selected_range(label);
    if (!range) return {};
    return shown.source_of(range->first, range->second);
}

void copy_exactly(QLabel& label) { label.installEventFilter(new ExactCopy(&label, std::nullopt)); }

void copy_exactly(QLabel& label, text::ShownText shown) {
    label.installEventFilter(new ExactCopy(&label, std::move(shown)));
}

}  // namespace vaspen::ui

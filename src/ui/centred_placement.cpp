#include "ui/centred_placement.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace vaspen::ui {
namespace {

// `placed` moved by as little as it takes to lie within `area`, where it fits.
QRect kept_within(QRect placed, const QRect& area) {
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

class CentredWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Seen before the native window is mapped, so it opens where it is put.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (auto* window = qobject_cast<QWidget*>(watched)) centre_over_owner(*window);
        }
        return false;
    }
};

// Hands `action` to the event loop at the first exposure of the window it
// watches, then goes.
class FirstExposure : public QObject {
public:
    FirstExposure(QWindow* window, std::function<void()> action)
        : QObject(window), _action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || window == nullptr || !window->isExposed())
            return false;
        window->removeEventFilter(this);
        // After the exposure has been handled; the action may open a modal dialog.
        QTimer::singleShot(0, window, std::move(_action));
        deleteLater();
        return false;
    }

private:
    std::function<void()> _action;
};

}  // namespace

void centre_over_owner(QWidget& window) {
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    if (owner == nullptr || owner->windowHandle() == nullptr) return;
    const QMargins frame = owner->windowHandle()->frameMargins();
    QRect placed(QPoint(0, 0), window.size().grownBy(frame));
    placed.moveCenter(owner->frameGeometry().center());
    placed = kept_within(placed, owner->screen()->availableGeometry());
    // The window's own area, inside the frame it is about to be given.
    window.setGeometry(QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), window.size()));
}

void open_centred(QWidget& dialog) { dialog.installEventFilter(new CentredWhenShown(&dialog)); }

void once_on_screen(QWidget& window, std::function<void()> action) {
    QWindow* native = window.windowHandle();
    if (!window.isVisible() || native == nullptr || native->isExposed()) {
        action();
        return;
    }
    native->installEventFilter(new FirstExposure(native, std::move(action)));
}

}  // namespace vaspen::ui

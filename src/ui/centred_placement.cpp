#include "ui/centred_placement.h"

#include "ui/window_geometry.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace vaspen::ui {
namespace {

// How long a window shown maximised may keep still, once on the screen,
// before it counts as standing where it stays although it never filled its
// screen's free area: a window manager that does not maximise it, or a
// screen of another size. Only such cases wait for it.
constexpr int SETTLING_FALLBACK_MS = 3000;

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

// Whether `window` stands as its state asks: shown maximised, it fills its
// screen's free area with its frame. A window manager may show a window
// before it maximises it, and Qt may learn its place after its size.
bool stands_as_asked(const QWidget& window) {
    if (!window.isMaximized() && !window.isFullScreen()) return true;
    const QScreen* screen = window.screen();
    if (screen == nullptr) return true;
    const QRect area = window.isFullScreen() ? screen->geometry() : screen->availableGeometry();
    return fills(window.frameGeometry(), area);
}

// Hands `action` to the event loop, once, when the window it watches is on
// the screen and stands as its state asks, then goes.
class FirstSettled : public QObject {
public:
    FirstSettled(QWidget& window, std::function<void()> action)
        : QObject(&window), _window(window), _action(std::move(action)) {
        _fallback.setSingleShot(true);
        _fallback.setInterval(SETTLING_FALLBACK_MS);
        connect(&_fallback, &QTimer::timeout, this, [this] { _run(); });
    }

    // Checks once the events already posted have been handled.
    void check_soon() {
        QTimer::singleShot(0, this, [this] { _check(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Expose:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                // Queued: the event is handled, and the window's geometry and
                // frame brought up to date, before the check.
                check_soon();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void _check() {
        const QWindow* native = _window.windowHandle();
        if (_done || native == nullptr || !native->isExposed()) return;
        if (stands_as_asked(_window)) return _run();
        _fallback.start();
    }
    void _run() {
        if (_done) return;
        _done = true;
        _fallback.stop();
        // After the event that settled it; the action may open a modal dialog.
        QTimer::singleShot(0, &_window, std::move(_action));
        deleteLater();
    }

    QWidget& _window;
    std::function<void()> _action;
    QTimer _fallback;
    bool _done = false;
};

}  // namespace

void centre_over_owner(QWidget& window) {
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    if (owner == nullptr || owner->windowHandle() == nullptr) return;
    const QMargins frame =
        at_most(owner->windowHandle()->frameMargins(), owner->devicePixelRatio());
    const QRect area = owner->screen()->availableGeometry();
    // No larger than the free area: what the window holds scrolls instead.
    const QSize size = fitting_size(window.size(), window.minimumSize(), frame, area);
    const QRect placed = centred_frame(size, frame, owner->frameGeometry(), area);
    // The window's own area, inside the frame it is about to be given.
    window.setGeometry(QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), size));
}

void open_centred(QWidget& dialog) { dialog.installEventFilter(new CentredWhenShown(&dialog)); }

void once_on_screen(QWidget& window, std::function<void()> action) {
    QWindow* native = window.windowHandle();
    if (!window.isVisible() || native == nullptr ||
        (native->isExposed() && stands_as_asked(window))) {
        action();
        return;
    }
    auto* watcher = new FirstSettled(window, std::move(action));
    window.installEventFilter(watcher);
    native->installEventFilter(watcher);
    watcher->check_soon();
}

}  // namespace vaspen::ui

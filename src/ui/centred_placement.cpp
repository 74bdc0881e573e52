#include "ui/centred_placement.h"

#include "ui/restored_on_screen.h"
#include "ui/window_geometry.h"
#include "ui/window_system_state.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace vaspen::ui {
namespace {

// How long a window that the window system has maximised may keep still,
// once on the screen, before it counts as standing where it stays although
// it never filled its screen: on a screen smaller than its least size, say.
// Only such cases wait for it.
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

// The window that `window` opens over, where it has a native window.
QWidget* owner_of(const QWidget& window) {
    QWidget* owner = window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    return owner != nullptr && owner->windowHandle() != nullptr ? owner : nullptr;
}

// The free area of the screen of `window`, in whole device pixels.
QRect free_area(const QWidget& window) {
    return within_whole_pixels(window.screen()->availableGeometry(), window.devicePixelRatio());
}

// The frame a dialog over `owner` is taken to have until the window manager
// frames it: its owner's, which is known.
QMargins opening_frame(const QWidget& owner) {
    return at_most(owner.windowHandle()->frameMargins(), owner.devicePixelRatio());
}

// The geometry of `window` at `wanted` size, or the largest that fits the
// free area with a frame of `frame`, centred over `owner`. What it holds
// scrolls where it is smaller.
QRect placement(const QWidget& window, const QWidget& owner, QSize wanted, const QMargins& frame) {
    const QRect area = free_area(owner);
    const QSize size = fitting_size(wanted, window.minimumSize(), frame, area);
    const QRect placed = centred_frame(size, frame, native_frame(owner), area);
    // The window's own area, inside the frame it is about to be given.
    return {placed.topLeft() + QPoint(frame.left(), frame.top()), size};
}

// Places its window once more, by its own frame, as soon as the window
// manager has framed it, where that frame does not lie within the free area:
// the frame it opened by was a guess. Goes then, or when the window is hidden
// unframed.
class PlacedAgainWhenFramed : public QObject {
public:
    static constexpr const char* NAME = "placed_again_when_framed";

    PlacedAgainWhenFramed(QWidget& window, QSize wanted)
        : QObject(&window), _window(window), _wanted(wanted) {
        setObjectName(QString::fromLatin1(NAME));
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Expose:
            case QEvent::Move:
            case QEvent::Resize:
                _check();
                break;
            case QEvent::Hide:
                _finish();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void _check() {
        const QWindow* native = _window.windowHandle();
        QWidget* owner = owner_of(_window);
        // Not before it is exposed: while the window manager frames a window,
        // Qt may read a frame that is not yet, or never was, the window's.
        if (_finished || native == nullptr || owner == nullptr || !native->isExposed()) return;
        const QMargins frame = native->frameMargins();
        if (frame.isNull() || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 ||
            frame.bottom() < 0)
            return;
        _finish();
        // Where it lies within the free area, it stays: a few pixels off
        // centre do not warrant moving it under the user's eyes.
        const QMargins margins = at_most(frame, _window.devicePixelRatio());
        if (free_area(*owner).contains(_window.geometry().marginsAdded(margins))) return;
        // As large as it was meant to be, or has grown to since.
        _window.setGeometry(
            placement(_window, *owner, _window.size().expandedTo(_wanted), margins));
    }
    void _finish() {
        _finished = true;
        deleteLater();
    }

    QWidget& _window;
    QSize _wanted;
    bool _finished = false;
};

}  // namespace

bool stands_as_asked(const QWidget& window) {
    if (!standing(window)) return false;
    const Qt::WindowStates states = window_states(window);
    const QScreen* screen = window.screen();
    if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen)) || screen == nullptr) return true;
    const QRect area =
        (states & Qt::WindowFullScreen) ? screen->geometry() : screen->availableGeometry();
    return system_has_geometry(window) && fills(window.frameGeometry(), window.geometry(), area);
}

namespace {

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
                if (event->type() == restored_event()) check_soon();
                break;
        }
        return false;
    }

private:
    void _check() {
        const QWindow* native = _window.windowHandle();
        if (_done || native == nullptr || !native->isExposed()) return;
        if (stands_as_asked(_window)) return _run();
        // Only a window that the window system has as it is, but that does
        // not fill its screen, waits for the fallback: one whose window
        // manager has still to answer, or that is being fitted onto the
        // screen, stands once that is done, and an event says so.
        if (standing(_window))
            _fallback.start();
        else
            _fallback.stop();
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
    QWidget* owner = owner_of(window);
    if (owner == nullptr) return;
    // The dialog's own frame is not known before it is shown: its owner's
    // stands in for it, and the dialog is placed again once framed.
    const QMargins frame = opening_frame(*owner);
    const QSize wanted = window.size();
    window.setGeometry(placement(window, *owner, wanted, frame));
    if (window.windowHandle() != nullptr &&
        window.findChild<QObject*>(PlacedAgainWhenFramed::NAME, Qt::FindDirectChildrenOnly) ==
            nullptr)
        new PlacedAgainWhenFramed(window, wanted);
}

QSize largest_on_screen(const QWidget& window) {
    const QWidget* owner = owner_of(window);
    if (owner == nullptr) return free_area(window).size();
    return free_area(*owner).size().shrunkBy(opening_frame(*owner));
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

#include "ui/restored_on_screen.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "ui/window_geometry.h"

namespace vaspen::ui {
namespace {

constexpr Qt::WindowStates LARGER_STATES =
    Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

// How often, and how long, a fitted window's frame is looked at again: the
// window manager tells the larger frame of the normal state on its own time,
// with nothing to wake the window.
constexpr int FRAME_LOOK_MS = 50;
constexpr int FRAME_LOOKS = 60;

class RestoredOnScreen : public QObject {
public:
    explicit RestoredOnScreen(QWidget& window) : QObject(&window), _window(window) {
        _frame_look.setInterval(FRAME_LOOK_MS);
        connect(&_frame_look, &QTimer::timeout, this, [this] { _look_at_frame(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::WindowStateChange: {
                const auto* change = static_cast<QWindowStateChangeEvent*>(event);
                if ((change->oldState() & LARGER_STATES) &&
                    !(_window.windowState() & LARGER_STATES)) {
                    _stage = Stage::Restoring;
                    _frame_when_asked = _window.frameGeometry();
                    _check_soon();
                }
                break;
            }
            // Not a move alone while restoring: Qt may learn the window's new
            // place before its new size, and the two together would make a
            // frame that never was.
            case QEvent::Resize:
                if (_stage == Stage::Restoring) _check_soon();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // Restoring: the window manager is giving the normal size back.
    enum class Stage { Idle, Restoring };

    // Queued: Qt brings the window's geometry and frame up to date first.
    void _check_soon() {
        QTimer::singleShot(0, this, [this] { _check(); });
    }

    void _check() {
        const QWindow* native = _window.windowHandle();
        const QScreen* screen = _window.screen();
        if (_stage == Stage::Idle || native == nullptr || screen == nullptr) return;
        if (_window.windowState() & LARGER_STATES) return;
        const QRect area = screen->availableGeometry();
        const QRect frame = _window.frameGeometry();
        // Still maximised: the window manager may tell the state first.
        if (frame == _frame_when_asked && fills(frame, area)) return;
        _stage = Stage::Idle;
        if (area.contains(frame)) return;
        _fit();
        // The frame Qt knew may still be the maximised one, which lacks the
        // borders the normal state brings: fitted again when it grows.
        _looks_left = FRAME_LOOKS;
        _frame_look.start();
    }

    void _look_at_frame() {
        const QWindow* native = _window.windowHandle();
        if (--_looks_left <= 0 || native == nullptr || (_window.windowState() & LARGER_STATES)) {
            _frame_look.stop();
            return;
        }
        if (native->frameMargins() == _fitted_margins) return;
        _frame_look.stop();
        const QScreen* screen = _window.screen();
        if (screen != nullptr && !screen->availableGeometry().contains(_window.frameGeometry()))
            _fit();
    }

    void _fit() {
        const QRect area = _window.screen()->availableGeometry();
        _fitted_margins = _window.windowHandle()->frameMargins();
        const QMargins margins = at_most(_fitted_margins, _window.devicePixelRatio());
        const QSize size = fitting_size(_window.size(), _window.minimumSize(), margins, area);
        const QRect frame(_window.frameGeometry().topLeft(), size.grownBy(margins));
        const QRect placed = kept_within(frame, area);
        _window.setGeometry(QRect(placed.topLeft() + QPoint(margins.left(), margins.top()), size));
    }

    QWidget& _window;
    Stage _stage = Stage::Idle;
    QRect _frame_when_asked;
    QMargins _fitted_margins;
    QTimer _frame_look;
    int _looks_left = 0;
};

}  // namespace

void keep_restored_on_screen(QWidget& window) {
    window.installEventFilter(new RestoredOnScreen(window));
}

}  // namespace vaspen::ui

#include "ui/restored_on_screen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <optional>

#include "ui/window_geometry.h"
#include "ui/window_system_state.h"

namespace vaspen::ui {
namespace {

constexpr Qt::WindowStates LARGER =
    Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

// How long a window just restored must stand on the screen, nothing about it
// changing, before it counts as restored: a window manager gives the normal
// state's geometry and frame in a few steps, at once, or not at all.
constexpr int RESTORING_QUIET_MS = 1000;

class RestoredOnScreen : public QObject {
public:
    explicit RestoredOnScreen(QWidget& window)
        : QObject(&window), _window(window), _normal_size(window.size()) {
        setObjectName(OBJECT_NAME);
        _restoring_quiet.setSingleShot(true);
        _restoring_quiet.setInterval(RESTORING_QUIET_MS);
        connect(&_restoring_quiet, &QTimer::timeout, this, [this] { _end_restoring(); });
        watch_window_system(window, [this](WindowSystemChange change) { _changed(change); });
        _fit_before_shown();
    }

    bool restoring() const {
        return _stage == Stage::Restoring ||
               (_stage == Stage::Larger && !larger_than_normal(_window) && !_awaiting_answer());
    }

    bool standing() const {
        return _stage == Stage::Idle || (_stage == Stage::Larger && larger_than_normal(_window));
    }

    static constexpr char OBJECT_NAME[] = "vaspen_restored_on_screen";

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange)
            _state_changed(static_cast<const QWindowStateChangeEvent*>(event)->oldState());
        // Not a move alone: Qt may learn the window's new place before its
        // new size, and the two together would make a frame that never was.
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize)
            _check_soon();
        return false;
    }

private:
    // Told of what Qt does not tell. A new frame from a window manager, or
    // none where one ended, is no move of the user's: the window is fitted in
    // it as a restored one is. A window manager that ended may have left the
    // window larger than normal in Qt's record alone.
    void _changed(WindowSystemChange change) {
        if (change == WindowSystemChange::NewFrame) {
            if (_stage == Stage::Idle) _stage = Stage::Restoring;
            _fitted_in.reset();
        }
        _check_soon();
    }

    // Larger: maximised, full screen or minimised. Restoring: out of it,
    // until the window has stood wholly on the screen a while.
    enum class Stage { Idle, Larger, Restoring };

    // Queued: Qt brings the window's geometry and frame up to date first.
    void _check_soon() {
        QTimer::singleShot(0, this, [this] { _check(); });
    }

    // The screen's free area, in whole device pixels.
    QRect _free_area() const {
        return within_whole_pixels(_window.screen()->availableGeometry(),
                                   _window.devicePixelRatio());
    }

    bool _on_screen() const { return _free_area().contains(native_frame(_window)); }

    // Qt's record of the window's state changed from `before`. Made larger
    // through Qt (by the program, or as the window system told Qt), the
    // window is not resized while the window manager has still to answer.
    // Back in its normal state there, nothing is awaited: the window manager
    // refused, took the state away at once, or restored the window, and the
    // window is fitted as a restored one is, whether or not a check ran
    // while it was larger.
    void _state_changed(Qt::WindowStates before) {
        const bool larger = (_window.windowState() & LARGER) != 0;
        if (larger == ((before & LARGER) != 0)) return;
        _asked_larger = larger;
        if (larger) _enter_larger();
    }

    void _enter_larger() {
        _stage = Stage::Larger;
        _restoring_quiet.stop();
    }

    // Made larger through Qt, the window waits for the window system to say
    // so; a window manager that does not maximise windows never answers.
    bool _awaiting_answer() const {
        return _asked_larger && !larger_than_normal(_window) && window_manager_maximises(_window);
    }

    void _check() {
        if (_window.windowHandle() == nullptr || _window.screen() == nullptr) return;
        _asked_larger = _awaiting_answer();
        if (_asked_larger || larger_than_normal(_window)) return _enter_larger();
        if (_stage == Stage::Larger) {
            _stage = Stage::Restoring;
            _fitted_in.reset();
        }
        if (_stage != Stage::Restoring) return;
        // Each change the window manager makes starts the wait anew.
        _restoring_quiet.start();
        if (_to_be_fitted()) _fit();
    }

    // A window off the free area is fitted. One that does not fit even at
    // its least size is fitted once in each frame it is given: fitted again
    // at each change, it would fight the window manager for a place it
    // cannot have.
    bool _to_be_fitted() const { return !_on_screen() && (_fits() || _fitted_in != _margins()); }

    void _end_restoring() {
        if (_stage != Stage::Restoring) return;
        // A new size on its way, still unhandled after a long stall, counts
        // as a change too.
        if (_asked_larger || larger_than_normal(_window) || !system_has_size(_window))
            return _check();
        // A window that does not fit has been fitted as far onto the screen
        // as it goes in its frame (a frame told late changes nothing Qt
        // sends an event for): from now on it is the user's.
        if (_to_be_fitted()) return _check();
        _stage = Stage::Idle;
        QCoreApplication::postEvent(&_window, new QEvent(restored_event()));
    }

    // Whether the window fits the free area at its least size.
    bool _fits() const { return fits(_window.minimumSize(), _margins(), _free_area()); }

    // Shown maximised, the window may never be: where no window manager
    // maximises it, it stands at its normal size, which must fit the screen.
    // Its frame is not known yet. Before it is shown: a new size then would
    // undo the maximised state Qt is about to ask for.
    void _fit_before_shown() {
        if (_window.screen() == nullptr) return;
        _window.resize(fitting_size(_normal_size, _window.minimumSize(), {}, _free_area()));
    }

    QMargins _margins() const {
        return at_most(_window.windowHandle()->frameMargins(), _window.devicePixelRatio());
    }

    void _fit() {
        const QRect area = _free_area();
        const QMargins margins = _margins();
        const QSize size = fitting_size(_normal_size, _window.minimumSize(), margins, area);
        const QRect frame(native_frame(_window).topLeft(), size.grownBy(margins));
        const QRect placed = kept_within(frame, area);
        _fitted_in = margins;
        ask_for_geometry(_window,
                         QRect(placed.topLeft() + QPoint(margins.left(), margins.top()), size));
    }

    QWidget& _window;
    // The size the window was given for its normal state.
    const QSize _normal_size;
    Stage _stage = Stage::Idle;
    // Made larger through Qt; the window system has not answered yet.
    bool _asked_larger = false;
    // The frame the window was last fitted in while being restored.
    std::optional<QMargins> _fitted_in;
    QTimer _restoring_quiet;
};

}  // namespace

void keep_restored_on_screen(QWidget& window) {
    window.installEventFilter(new RestoredOnScreen(window));
}

namespace {

const RestoredOnScreen* watcher_of(const QWidget& window) {
    return dynamic_cast<const RestoredOnScreen*>(window.findChild<QObject*>(
        QLatin1String(RestoredOnScreen::OBJECT_NAME), Qt::FindDirectChildrenOnly));
}

}  // namespace

bool restoring(const QWidget& window) {
    const RestoredOnScreen* watcher = watcher_of(window);
    return watcher != nullptr && watcher->restoring();
}

bool standing(const QWidget& window) {
    const RestoredOnScreen* watcher = watcher_of(window);
    return watcher == nullptr || watcher->standing();
}

QEvent::Type restored_event() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace vaspen::ui

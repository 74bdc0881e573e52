#include "ui/restored_on_screen.h"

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
        : QObject(&window),
          _window(window),
          _normal_size(window.size()),
          _watch(window, *this, [this] { _check(); }) {
        setObjectName(OBJECT_NAME);
        _restoring_quiet.setSingleShot(true);
        _restoring_quiet.setInterval(RESTORING_QUIET_MS);
        connect(&_restoring_quiet, &QTimer::timeout, this, [this] { _end_restoring(); });
        _fit_before_shown();
    }

    bool restoring() const {
        return _stage == Stage::Restoring ||
               (_stage == Stage::Larger && !_asked_larger && !larger_than_normal(_window));
    }

    static constexpr char OBJECT_NAME[] = "vaspen_restored_on_screen";

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<const QWindowStateChangeEvent*>(event);
            if (!(change->oldState() & LARGER) && (_window.windowState() & LARGER))
                _asked_larger = true;
        }
        // Not a move alone: Qt may learn the window's new place before its
        // new size, and the two together would make a frame that never was.
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize)
            _check_soon();
        return false;
    }

private:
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

    bool _on_screen() const { return _free_area().contains(_window.frameGeometry()); }

    void _check() {
        if (_window.windowHandle() == nullptr || _window.screen() == nullptr) return;
        const bool larger = larger_than_normal(_window);
        // Maximised by the program, the window is not resized while the
        // window manager has still to hear of it.
        if (larger) _asked_larger = false;
        if (larger || _asked_larger) {
            _stage = Stage::Larger;
            _restoring_quiet.stop();
            return;
        }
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
        const QRect frame(_window.frameGeometry().topLeft(), size.grownBy(margins));
        const QRect placed = kept_within(frame, area);
        _fitted_in = margins;
        _window.setGeometry(QRect(placed.topLeft() + QPoint(margins.left(), margins.top()), size));
    }

    QWidget& _window;
    // The size the window was given for its normal state.
    const QSize _normal_size;
    Stage _stage = Stage::Idle;
    // Asked to be larger through Qt; the window system has not said so yet.
    bool _asked_larger = false;
    // The frame the window was last fitted in while being restored.
    std::optional<QMargins> _fitted_in;
    QTimer _restoring_quiet;
    // A window manager may take the maximised state away, or frame the
    // window anew, without resizing it: Qt then sends no event.
    WindowSystemWatch _watch;
};

}  // namespace

void keep_restored_on_screen(QWidget& window) {
    window.installEventFilter(new RestoredOnScreen(window));
}

bool restoring(const QWidget& window) {
    const auto* watcher = dynamic_cast<const RestoredOnScreen*>(window.findChild<QObject*>(
        QLatin1String(RestoredOnScreen::OBJECT_NAME), Qt::FindDirectChildrenOnly));
    return watcher != nullptr && watcher->restoring();
}

}  // namespace vaspen::ui

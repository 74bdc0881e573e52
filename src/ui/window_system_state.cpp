#include "ui/window_system_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#if !defined(_WIN32) && __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#define VASPEN_X11 1
#endif

namespace vaspen::ui {
namespace {

#ifdef VASPEN_X11

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* x_connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The properties and states read here.
struct StateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t vertical = XCB_ATOM_NONE;
    xcb_atom_t horizontal = XCB_ATOM_NONE;
    xcb_atom_t full_screen = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t supporting_check = XCB_ATOM_NONE;
};

StateAtoms intern_state_atoms(xcb_connection_t* connection) {
    constexpr std::array<std::string_view, 6> NAMES = {"_NET_WM_STATE",
                                                       "_NET_WM_STATE_MAXIMIZED_VERT",
                                                       "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                       "_NET_WM_STATE_FULLSCREEN",
                                                       "_NET_SUPPORTED",
                                                       "_NET_SUPPORTING_WM_CHECK"};
    // All asked for before any answer is awaited: one round trip.
    std::array<xcb_intern_atom_cookie_t, NAMES.size()> cookies{};
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(NAMES[i].size()),
                                     NAMES[i].data());
    std::array<xcb_atom_t, NAMES.size()> atoms{};
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

// An atom stands for as long as the X server runs, and a program keeps one
// connection to it: interned once, not on every check of a window.
const StateAtoms& state_atoms(xcb_connection_t* connection) {
    static const StateAtoms atoms = intern_state_atoms(connection);
    return atoms;
}

// A property read without a word to Qt's error handler where the window is
// gone: nothing then.
Reply<xcb_get_property_reply_t> read_property(xcb_connection_t* c,
                                              xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    return reply;
}

template <typename T>
std::span<const T> values(const Reply<xcb_get_property_reply_t>& property) {
    if (!property) return {};
    return {static_cast<const T*>(xcb_get_property_value(property.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(property.get())) / sizeof(T)};
}

xcb_get_property_cookie_t ask_for_check_window(xcb_connection_t* c, xcb_window_t window) {
    return xcb_get_property(c, 0, window, state_atoms(c).supporting_check, XCB_ATOM_WINDOW, 0, 1);
}

// Whether a window manager runs that announces the maximised states: its
// check window names itself (one that ended may leave the root's list
// behind), and the root lists the states. Where `watched` is given, the check
// window is watched for its end before it is read, and named there.
bool announces_maximised_states(xcb_connection_t* c, xcb_window_t* watched = nullptr) {
    const StateAtoms& atom = state_atoms(c);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Both asked for before either answer is awaited.
    const xcb_get_property_cookie_t check_cookie = ask_for_check_window(c, root);
    const xcb_get_property_cookie_t supported_cookie =
        xcb_get_property(c, 0, root, atom.supported, XCB_ATOM_ATOM, 0, 4096);
    const Reply<xcb_get_property_reply_t> check = read_property(c, check_cookie);
    const Reply<xcb_get_property_reply_t> supported = read_property(c, supported_cookie);
    const std::span<const xcb_window_t> manager = values<xcb_window_t>(check);
    if (manager.size() != 1) return false;
    xcb_void_cookie_t watch{};
    if (watched != nullptr) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        watch = xcb_change_window_attributes_checked(c, manager[0], XCB_CW_EVENT_MASK, &mask);
        *watched = manager[0];
    }
    const Reply<xcb_get_property_reply_t> own =
        read_property(c, ask_for_check_window(c, manager[0]));
    // A check window already gone cannot be watched; its property tells so.
    if (watched != nullptr) std::free(xcb_request_check(c, watch));
    const std::span<const xcb_window_t> itself = values<xcb_window_t>(own);
    if (itself.size() != 1 || itself[0] != manager[0]) return false;
    const std::span<const xcb_atom_t> listed = values<xcb_atom_t>(supported);
    const auto lists = [&](xcb_atom_t wanted) {
        return std::find(listed.begin(), listed.end(), wanted) != listed.end();
    };
    return lists(atom.state) && lists(atom.vertical) && lists(atom.horizontal);
}

// The native window of `window`, where it has one on X11.
std::optional<xcb_window_t> x_window(const QWidget& window) {
    if (x_connection() == nullptr || window.windowHandle() == nullptr ||
        !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    return static_cast<xcb_window_t>(window.winId());
}

// Tells of what the window system changes for a window and Qt does not, and
// keeps the window manager's announcement, read once for each window
// manager: until the root names another check window, or the one it names
// goes.
class WindowSystemWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    static constexpr char NAME[] = "vaspen_window_system_watch";

    WindowSystemWatch(QWidget& window, std::function<void(WindowSystemChange)> changed)
        : QObject(&window), _window(window), _changed(std::move(changed)) {
        setObjectName(QLatin1String(NAME));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowSystemWatch() override {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    WindowSystemWatch(const WindowSystemWatch&) = delete;
    WindowSystemWatch& operator=(const WindowSystemWatch&) = delete;

    bool maximises(xcb_connection_t* c) {
        if (!_maximises) _maximises = announces_maximised_states(c, &_check_window);
        return *_maximises;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY:
                if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window ==
                    _window.internalWinId())
                    _tell(WindowSystemChange::NewFrame);
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                xcb_connection_t* c = x_connection();
                const StateAtoms& atom = state_atoms(c);
                if (change->window == xcb_setup_roots_iterator(xcb_get_setup(c)).data->root &&
                    (change->atom == atom.supporting_check || change->atom == atom.supported))
                    _forget();
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (_check_window != XCB_WINDOW_NONE &&
                    reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window ==
                        _check_window)
                    _forget();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void _forget() {
        _maximises.reset();
        _check_window = XCB_WINDOW_NONE;
        _tell(WindowSystemChange::NewWindowManager);
    }

    // From the event loop, once Qt has taken in what came with it.
    void _tell(WindowSystemChange change) {
        QTimer::singleShot(0, this, [this, change] { _changed(change); });
    }

    const QWidget& _window;
    const std::function<void(WindowSystemChange)> _changed;
    // The running window manager's announcement, once read, and its check
    // window, watched.
    std::optional<bool> _maximises;
    xcb_window_t _check_window = XCB_WINDOW_NONE;
};

WindowSystemWatch* watch_of(const QWidget& window) {
    return dynamic_cast<WindowSystemWatch*>(window.findChild<QObject*>(
        QLatin1String(WindowSystemWatch::NAME), Qt::FindDirectChildrenOnly));
}

#endif

}  // namespace

void watch_window_system(QWidget& window, std::function<void(WindowSystemChange)> changed) {
#ifdef VASPEN_X11
    if (x_connection() != nullptr) new WindowSystemWatch(window, std::move(changed));
#else
    Q_UNUSED(window);
    Q_UNUSED(changed);
#endif
}

bool window_manager_maximises(const QWidget& window) {
#ifdef VASPEN_X11
    if (!x_window(window)) return true;
    WindowSystemWatch* watch = watch_of(window);
    return watch != nullptr ? watch->maximises(x_connection())
                            : announces_maximised_states(x_connection());
#else
    Q_UNUSED(window);
    return true;
#endif
}

std::optional<Qt::WindowStates> system_window_states(const QWidget& window) {
#ifdef VASPEN_X11
    const std::optional<xcb_window_t> id = x_window(window);
    if (!id) return std::nullopt;
    xcb_connection_t* c = x_connection();
    const StateAtoms& atom = state_atoms(c);
    const Reply<xcb_get_property_reply_t> property =
        read_property(c, xcb_get_property(c, 0, *id, atom.state, XCB_ATOM_ATOM, 0, 32));
    if (!property) return std::nullopt;
    // A window manager may delete the property rather than empty it.
    const std::span<const xcb_atom_t> atoms = values<xcb_atom_t>(property);
    const auto holds = [&](xcb_atom_t wanted) {
        return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    };
    Qt::WindowStates states = Qt::WindowNoState;
    if (holds(atom.full_screen)) states |= Qt::WindowFullScreen;
    if (holds(atom.vertical) && holds(atom.horizontal)) states |= Qt::WindowMaximized;
    // Where no window manager takes them, they are only what Qt asked for.
    if (states != Qt::WindowNoState && !window_manager_maximises(window)) return Qt::WindowNoState;
    return states;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

#ifdef VASPEN_X11
namespace {

// Where and how large the X server has `window`, in device pixels.
std::optional<QRect> server_geometry(const QWidget& window) {
    const std::optional<xcb_window_t> id = x_window(window);
    if (!id) return std::nullopt;
    xcb_connection_t* c = x_connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Both asked for before either answer is awaited.
    const xcb_get_geometry_cookie_t size_cookie = xcb_get_geometry(c, *id);
    const xcb_translate_coordinates_cookie_t place_cookie =
        xcb_translate_coordinates(c, *id, root, 0, 0);
    const Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, size_cookie, nullptr));
    const Reply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(c, place_cookie, nullptr));
    if (!size || !place) return std::nullopt;
    return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

// Whether two lengths or places in device pixels are the same, give or take
// the pixel that rounding may move an edge by.
bool near(int server, int qt) { return std::abs(server - qt) <= 1; }

}  // namespace
#endif

QRect to_device_pixels(const QRect& logical, qreal factor, QPoint origin) {
    // Qt's own products with a scale round each coordinate as qRound does.
    return {(logical.topLeft() - origin) * factor + origin, logical.size() * factor};
}

QRect device_geometry(const QWidget& window, const QRect& logical) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return to_device_pixels(logical, window.devicePixelRatio(), {});
    // On X11 the platform's own ratio is 1: the screen's is Qt's scale.
    return to_device_pixels(logical, screen->devicePixelRatio(), screen->geometry().topLeft());
}

bool system_has_size(const QWidget& window) {
#ifdef VASPEN_X11
    const std::optional<QRect> server = server_geometry(window);
    if (!server) return true;
    const QRect qt = device_geometry(window, window.geometry());
    return near(server->width(), qt.width()) && near(server->height(), qt.height());
#else
    Q_UNUSED(window);
    return true;
#endif
}

bool system_has_geometry(const QWidget& window) {
#ifdef VASPEN_X11
    const std::optional<QRect> server = server_geometry(window);
    if (!server) return true;
    // The window's own area: a top-level widget's x() and y() are its frame's.
    const QRect qt = device_geometry(window, window.geometry());
    return near(server->x(), qt.x()) && near(server->y(), qt.y()) &&
           near(server->width(), qt.width()) && near(server->height(), qt.height());
#else
    Q_UNUSED(window);
    return true;
#endif
}

Qt::WindowStates window_states(const QWidget& window) {
    constexpr Qt::WindowStates LARGER = Qt::WindowMaximized | Qt::WindowFullScreen;
    const std::optional<Qt::WindowStates> system = system_window_states(window);
    return ((system ? *system : window.windowState()) & LARGER) |
           (window.windowState() & Qt::WindowMinimized);
}

bool larger_than_normal(const QWidget& window) {
    return window_states(window) != Qt::WindowNoState;
}

QRect native_frame(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    if (native == nullptr) return window.frameGeometry();
    return window.geometry().marginsAdded(native->frameMargins());
}

std::array<std::uint32_t, 4> requested_geometry_values(const QWidget& window,
                                                       const QRect& geometry) {
    // As Qt would send it; the place is the window's own, as Qt asks for it
    // (static gravity). Qt already has the window there, on its screen.
    const QRect device = device_geometry(window, geometry);
    const auto card = [](int value) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    };
    return {card(device.x()), card(device.y()), card(device.width()), card(device.height())};
}

void ask_for_geometry(QWidget& window, const QRect& geometry) {
    if (geometry != window.geometry()) return window.setGeometry(geometry);
#ifdef VASPEN_X11
    const std::optional<xcb_window_t> id = x_window(window);
    if (!id) return;
    const std::array<std::uint32_t, 4> values = requested_geometry_values(window, geometry);
    xcb_connection_t* c = x_connection();
    xcb_configure_window(c, *id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values.data());
    xcb_flush(c);
#endif
}

}  // namespace vaspen::ui

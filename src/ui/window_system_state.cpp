#include "ui/window_system_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string_view>
#include <utility>

#if !defined(_WIN32) && __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <array>
#include <cmath>
#include <cstdlib>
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

// The properties and states read and watched here.
struct StateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t vertical = XCB_ATOM_NONE;
    xcb_atom_t horizontal = XCB_ATOM_NONE;
    xcb_atom_t full_screen = XCB_ATOM_NONE;
    xcb_atom_t frame_extents = XCB_ATOM_NONE;
};

StateAtoms intern_state_atoms(xcb_connection_t* connection) {
    constexpr std::array<std::string_view, 5> NAMES = {
        "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS"};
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
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
}

// An atom stands for as long as the X server runs, and a program keeps one
// connection to it: interned once, not on every check of a window.
const StateAtoms& state_atoms(xcb_connection_t* connection) {
    static const StateAtoms atoms = intern_state_atoms(connection);
    return atoms;
}

// The native window of `window`, where it has one on X11.
std::optional<xcb_window_t> x_window(const QWidget& window) {
    if (x_connection() == nullptr || window.windowHandle() == nullptr ||
        !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    return static_cast<xcb_window_t>(window.winId());
}

#endif

}  // namespace

std::optional<Qt::WindowStates> system_window_states(const QWidget& window) {
#ifdef VASPEN_X11
    const std::optional<xcb_window_t> id = x_window(window);
    if (!id) return std::nullopt;
    xcb_connection_t* c = x_connection();
    const StateAtoms& atom = state_atoms(c);
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, *id, atom.state, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!property) return std::nullopt;
    // A window manager may delete the property rather than empty it.
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / 4;
    bool maximised_vertically = false;
    bool maximised_horizontally = false;
    Qt::WindowStates states = Qt::WindowNoState;
    for (int i = 0; i < count; ++i) {
        maximised_vertically = maximised_vertically || atoms[i] == atom.vertical;
        maximised_horizontally = maximised_horizontally || atoms[i] == atom.horizontal;
        if (atoms[i] == atom.full_screen) states |= Qt::WindowFullScreen;
    }
    if (maximised_vertically && maximised_horizontally) states |= Qt::WindowMaximized;
    return states;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

bool system_has_size(const QWidget& window) {
#ifdef VASPEN_X11
    const std::optional<xcb_window_t> id = x_window(window);
    if (!id) return true;
    xcb_connection_t* c = x_connection();
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, *id), nullptr));
    if (!geometry) return true;
    const qreal scale = window.devicePixelRatio();
    const auto near = [scale](int device, int logical) {
        return std::abs(device - std::lround(logical * scale)) <= 1;
    };
    return near(geometry->width, window.width()) && near(geometry->height, window.height());
#else
    Q_UNUSED(window);
    return true;
#endif
}

bool larger_than_normal(const QWidget& window) {
    constexpr Qt::WindowStates LARGER = Qt::WindowMaximized | Qt::WindowFullScreen;
    // Qt follows minimising faithfully.
    if (window.windowState() & Qt::WindowMinimized) return true;
    const std::optional<Qt::WindowStates> system = system_window_states(window);
    return ((system ? *system : window.windowState()) & LARGER) != 0;
}

WindowSystemWatch::WindowSystemWatch(const QWidget& window, QObject& context, Changed changed)
    : _window(window), _context(context), _changed(std::move(changed)) {
#ifdef VASPEN_X11
    xcb_connection_t* c = x_connection();
    if (c == nullptr) return;
    _state_atom = state_atoms(c).state;
    _frame_atom = state_atoms(c).frame_extents;
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

WindowSystemWatch::~WindowSystemWatch() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowSystemWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
#ifdef VASPEN_X11
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    const std::optional<xcb_window_t> id = x_window(_window);
    if (!id || property->window != *id ||
        (property->atom != _state_atom && property->atom != _frame_atom))
        return false;
    // Queued: Qt handles the event first (it learns the new frame extents).
    QMetaObject::invokeMethod(&_context, _changed, Qt::QueuedConnection);
#else
    Q_UNUSED(type);
    Q_UNUSED(message);
#endif
    return false;
}

}  // namespace vaspen::ui

#pragma once

// Where the X server has a top-level window and its window manager's frame,
// read from the server itself rather than from what Qt last learned of them,
// in device pixels; a strip of the screen kept free as a panel keeps it;
// and a key pressed as the keyboard presses it.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wm/announcement_reads.h"

namespace vaspen::test {

struct XPlacement {
    QRect client;      // the window's own area, in screen coordinates
    QMargins extents;  // the frame around it (_NET_FRAME_EXTENTS)

    QRect frame() const { return client.marginsAdded(extents); }
};

namespace x_detail {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

inline xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

inline xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace x_detail

// Where the X server shows `window`'s own area, in screen coordinates;
// nothing while it is not shown.
inline std::optional<QRect> x_client(const QWidget& window) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
    if (!geometry || !origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

namespace x_detail {

// Whether a window manager runs that announces `name` among what it
// supports (_NET_SUPPORTED): its check window names itself, as one that was
// killed, leaving the root's list behind, no longer does. Read past the
// count of the program's own reads of it.
inline bool supported(xcb_connection_t* c, std::string_view name) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check_atom = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto check_of = [&](xcb_window_t window) -> std::optional<xcb_window_t> {
        const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
            c, uncounted_get_property(c, 0, window, check_atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4) return std::nullopt;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    };
    const std::optional<xcb_window_t> check = check_of(root);
    if (!check || check_of(*check) != check) return false;
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, uncounted_get_property(c, 0, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!property) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / 4;
    const xcb_atom_t wanted = atom(c, name);
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// The frame around `client` (screen coordinates) of the window `id`, as the
// window tree has it: the outer edge, border included, of its ancestor that
// is a child of the root; no frame where the window is that child itself.
inline std::optional<QMargins> tree_extents(xcb_connection_t* c, xcb_window_t id,
                                            const QRect& client) {
    xcb_window_t top = id;
    for (;;) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        top = tree->parent;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, top, root, 0, 0), nullptr));
    if (!geometry || !origin) return std::nullopt;
    const int border = geometry->border_width;
    const QRect outer(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                      geometry->height + 2 * border);
    return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                    outer.right() - client.right(), outer.bottom() - client.bottom());
}

}  // namespace x_detail

// The atom named `name`.
inline xcb_atom_t x_atom(std::string_view name) {
    return x_detail::atom(x_detail::connection(), name);
}

// Waits until the X server has carried out every request the program has
// sent so far.
inline void x_sync() {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr) return;
    const ReplyPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Nothing while the window manager has not yet framed and shown the window.
// Where the window manager announces no frame extents (twm, or none at
// all), the frame is read from the window tree.
inline std::optional<XPlacement> x_placement(const QWidget& window) {
    using namespace x_detail;
    const std::optional<QRect> client = x_client(window);
    if (!client) return std::nullopt;
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!supported(c, "_NET_FRAME_EXTENTS")) {
        const std::optional<QMargins> extents = tree_extents(c, id, *client);
        if (!extents) return std::nullopt;
        return XPlacement{*client, *extents};
    }
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 16) return std::nullopt;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return XPlacement{*client,
                      QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                               static_cast<int>(extents[1]), static_cast<int>(extents[3]))};
}

// Whether the window manager has `window` maximised both ways (_NET_WM_STATE).
// One that announces no such state never has: the property then holds only
// what Qt asked for.
inline bool x_maximised(const QWidget& window) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr ||
        !supported(c, "_NET_WM_STATE_MAXIMIZED_VERT"))
        return false;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t vertical = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()),
                                                state, XCB_ATOM_ATOM, 0, 32),
                               nullptr));
    if (!property) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / 4;
    bool vertically = false;
    bool horizontally = false;
    for (int i = 0; i < count; ++i) {
        vertically = vertically || atoms[i] == vertical;
        horizontally = horizontally || atoms[i] == horizontal;
    }
    return vertically && horizontally;
}

// The free area of the screen as the window manager has worked it out
// (_NET_WORKAREA of the first desktop), or nothing where it has not.
inline std::optional<QRect> x_work_area() {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t work_area = atom(c, "_NET_WORKAREA");
    if (work_area == XCB_ATOM_NONE) return std::nullopt;
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, work_area, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) < 16) return std::nullopt;
    const auto* area = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

// The window the window manager holds active (_NET_ACTIVE_WINDOW), where it
// names one.
inline std::optional<xcb_window_t> x_active_window() {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
}

// Whether the window manager has `window` as the active one: its own
// commands act on that window.
inline bool x_active(const QWidget& window) {
    return window.windowHandle() != nullptr &&
           x_active_window() == static_cast<xcb_window_t>(window.winId());
}

// Which window has the keyboard and which one the window manager holds
// active, beside `window`, for a failure's message.
inline std::string x_focus_text(const QWidget& window) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) return {};
    const ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto hex = [](std::uint32_t id) { return QString::number(id, 16).toStdString(); };
    std::string text = "window " + hex(static_cast<std::uint32_t>(window.winId()));
    if (focus) text += ", keyboard focus " + hex(focus->focus);
    if (const std::optional<xcb_window_t> active = x_active_window())
        text += ", active " + hex(*active);
    return text;
}

// Asks the window manager, once, to maximise `window` both ways or to take
// it out of that state, through _NET_WM_STATE as a taskbar or pager asks.
// (Qt's own showMaximized and showNormal send each request twice, which a
// window manager may take in steps of its own.)
inline void x_ask_maximised(const QWidget& window, bool maximised) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom(c, "_NET_WM_STATE");
    constexpr std::uint32_t REMOVE = 0;
    constexpr std::uint32_t ADD = 1;
    constexpr std::uint32_t FROM_A_PAGER = 2;
    message.data.data32[0] = maximised ? ADD : REMOVE;
    message.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[3] = FROM_A_PAGER;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Moves `window`'s own area so that its top left corner lies at `to`
// (screen coordinates, device pixels), as a tool of the user's asks the X
// server; where a window manager runs, it decides.
inline void x_move(const QWidget& window, QPoint to) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) return;
    const std::uint32_t place[] = {static_cast<std::uint32_t>(to.x()),
                                   static_cast<std::uint32_t>(to.y())};
    xcb_configure_window(c, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(c);
}

// The key that the run's window manager is told to take its own
// maximise-and-restore command from, as its title bar's button runs it
// (tests/support/under_window_manager.sh binds it).
inline constexpr xcb_keysym_t WINDOW_MANAGER_MAXIMISE_KEY = 0xffc9;  // F12

// Presses and releases the key that gives `keysym`, as the keyboard does:
// the X server hands it to whoever grabbed it, the window manager its own
// keys. Returns whether the keyboard has such a key.
inline bool press_key_on_keyboard(xcb_keysym_t keysym) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    const ReplyPtr<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first),
                                 static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping) return false;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int per_key = mapping->keysyms_per_keycode;
    for (int key = 0; key < count; ++key) {
        for (int column = 0; column < per_key; ++column) {
            if (keysyms[key * per_key + column] != keysym) continue;
            const auto code = static_cast<std::uint8_t>(first + key);
            xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            return true;
        }
    }
    return false;
}

// Drags with the first mouse button from `from` to `to` (screen
// coordinates, device pixels), as a user moves a window by its title bar:
// the X server hands the pointer's events to whoever they fall on. Each
// step waits `pause` for the window manager to take the one before.
inline void drag_with_the_mouse(QPoint from, QPoint to, const std::function<void()>& pause) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto send = [&](std::uint8_t type, std::uint8_t detail, QPoint point) {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(point.x()),
                            static_cast<std::int16_t>(point.y()), 0);
        xcb_flush(c);
        pause();
    };
    constexpr std::uint8_t ABSOLUTE = 0;
    constexpr std::uint8_t FIRST_BUTTON = 1;
    send(XCB_MOTION_NOTIFY, ABSOLUTE, from);
    send(XCB_BUTTON_PRESS, FIRST_BUTTON, from);
    // In steps, as a hand moves it: a window manager starts a move only
    // once the pointer has gone a few pixels.
    constexpr int STEPS = 10;
    for (int step = 1; step <= STEPS; ++step)
        send(XCB_MOTION_NOTIFY, ABSOLUTE, from + (to - from) * step / STEPS);
    send(XCB_BUTTON_RELEASE, FIRST_BUTTON, to);
}

// A strip along the top or the foot of the screen, `height` device pixels
// high, that the window manager keeps windows off: a dock window with a
// strut, as a desktop's panel or taskbar is.
class ReservedStrip {
public:
    enum class Edge { Top, Foot };

    ReservedStrip(Edge edge, int height) : _connection(x_detail::connection()) {
        using namespace x_detail;
        if (_connection == nullptr || height <= 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const auto width = screen->width_in_pixels;
        const auto top =
            static_cast<std::int16_t>(edge == Edge::Top ? 0 : screen->height_in_pixels - height);
        _window = xcb_generate_id(_connection);
        // Dark grey, as a taskbar is.
        const std::uint32_t background = 0x303030;
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _window, screen->root, 0, top, width,
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        // Where it asks to be, not where the window manager would place it.
        constexpr std::uint32_t GIVEN_POSITION_AND_SIZE = 1 | 2 | 4 | 8;
        std::vector<std::uint32_t> size_hints(18, 0);
        size_hints[0] = GIVEN_POSITION_AND_SIZE;
        size_hints[2] = static_cast<std::uint32_t>(top);
        size_hints[3] = width;
        size_hints[4] = static_cast<std::uint32_t>(height);
        _set(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, size_hints);
        const xcb_atom_t dock = atom(_connection, "_NET_WM_WINDOW_TYPE_DOCK");
        _set(atom(_connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, {dock});
        const auto h = static_cast<std::uint32_t>(height);
        const auto last = static_cast<std::uint32_t>(width - 1);
        // Left, right, top, foot; then each edge's start and end.
        const bool at_top = edge == Edge::Top;
        _set(atom(_connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL,
             {0, 0, at_top ? h : 0, at_top ? 0 : h});
        _set(atom(_connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
             {0, 0, at_top ? h : 0, at_top ? 0 : h, 0, 0, 0, 0, 0, at_top ? last : 0, 0,
              at_top ? 0 : last});
        xcb_map_window(_connection, _window);
        xcb_flush(_connection);
    }
    ~ReservedStrip() {
        if (_window == 0) return;
        xcb_destroy_window(_connection, _window);
        xcb_flush(_connection);
    }
    ReservedStrip(const ReservedStrip&) = delete;
    ReservedStrip& operator=(const ReservedStrip&) = delete;

private:
    void _set(xcb_atom_t property, xcb_atom_t type, const std::vector<std::uint32_t>& values) {
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _window, property, type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    }

    xcb_connection_t* _connection = nullptr;
    xcb_window_t _window = 0;
};

}  // namespace vaspen::test

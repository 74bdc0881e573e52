#pragma once

// A window manager held at the moment that matters, played by the test on a
// bare X server over a connection of its own: it announces the maximised
// states and frames a window before the program shows it, telling the
// program where the frame stands or not yet, as a window manager busy
// between showing a window and maximising it; then maximises the window
// and tells the program, as a window manager must, when the test says so.

#include <xcb/xcb.h>

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wm/x_placement.h"

namespace vaspen::test {

class HeldWindowManager {
public:
    // Announces itself as running, its check window naming itself.
    HeldWindowManager() : _c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(_c) != 0) return;
        _root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
        _check = xcb_generate_id(_c);
        xcb_create_window(_c, XCB_COPY_FROM_PARENT, _check, _root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const std::array<xcb_atom_t, 4> supported = {atom("_NET_WM_STATE"),
                                                     atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                                     atom("_NET_WM_STATE_MAXIMIZED_HORZ"), check};
        for (const xcb_window_t on : {_check, _root})
            xcb_change_property(_c, XCB_PROP_MODE_REPLACE, on, check, XCB_ATOM_WINDOW, 32, 1,
                                &_check);
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, _root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                            32, supported.size(), supported.data());
        _sync();
    }

    // Withdraws its announcement. Its windows go with its connection; the
    // window it framed goes back to the root, as it does when a window
    // manager ends.
    ~HeldWindowManager() {
        if (!running()) {
            xcb_disconnect(_c);
            return;
        }
        xcb_delete_property(_c, _root, atom("_NET_SUPPORTED"));
        xcb_delete_property(_c, _root, atom("_NET_SUPPORTING_WM_CHECK"));
        _sync();
        xcb_disconnect(_c);
    }

    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

    bool running() const { return xcb_connection_has_error(_c) == 0 && _check != 0; }

    // Frames the native window of `window`, not yet shown, at its size
    // below a title bar `title` high, the frame's top left corner at
    // `place` (device pixels), and shows the frame; tells the program where
    // the window now stands only where `told`, else the program still has
    // it where it made it. A frame shown before goes.
    void frame(const QWidget& window, QPoint place, int title, bool told) {
        if (_frame != 0) xcb_destroy_window(_c, _frame);
        _client = static_cast<xcb_window_t>(window.winId());
        const x_detail::ReplyPtr<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(_c, xcb_get_geometry(_c, _client), nullptr));
        if (!size) return;
        _frame = xcb_generate_id(_c);
        // Dark grey, as a frame is.
        const std::uint32_t background = 0x303030;
        xcb_create_window(
            _c, XCB_COPY_FROM_PARENT, _frame, _root, static_cast<std::int16_t>(place.x()),
            static_cast<std::int16_t>(place.y()), size->width,
            static_cast<std::uint16_t>(size->height + title), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
        xcb_change_save_set(_c, XCB_SET_MODE_INSERT, _client);
        xcb_reparent_window(_c, _client, _frame, 0, static_cast<std::int16_t>(title));
        xcb_map_window(_c, _frame);
        if (told) _tell(QRect(place + QPoint(0, title), QSize(size->width, size->height)));
        _sync();
    }

    // Maximises the framed window: its frame fills `area` (device pixels),
    // with a title bar `title` high above the window; the program is told
    // where the window now stands.
    void maximise(const QRect& area, int title) {
        const std::array<std::uint32_t, 4> frame = {
            static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y()),
            static_cast<std::uint32_t>(area.width()), static_cast<std::uint32_t>(area.height())};
        xcb_configure_window(_c, _frame,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             frame.data());
        const QRect client(area.x(), area.y() + title, area.width(), area.height() - title);
        const std::array<std::uint32_t, 4> inside = {0, static_cast<std::uint32_t>(title),
                                                     static_cast<std::uint32_t>(client.width()),
                                                     static_cast<std::uint32_t>(client.height())};
        xcb_configure_window(_c, _client,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             inside.data());
        _tell(client);
        _sync();
    }

private:
    // Tells the program that its window stands at `client` (screen
    // coordinates), as a window manager must when it moves a frame.
    void _tell(const QRect& client) {
        xcb_configure_notify_event_t told{};
        told.response_type = XCB_CONFIGURE_NOTIFY;
        told.event = _client;
        told.window = _client;
        told.x = static_cast<std::int16_t>(client.x());
        told.y = static_cast<std::int16_t>(client.y());
        told.width = static_cast<std::uint16_t>(client.width());
        told.height = static_cast<std::uint16_t>(client.height());
        xcb_send_event(_c, 0, _client, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&told));
    }

    xcb_atom_t atom(std::string_view name) const { return x_detail::atom(_c, name); }

    // Waits until the X server has handled every request sent.
    void _sync() { std::free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr)); }

    xcb_connection_t* _c;
    xcb_window_t _root = 0;
    xcb_window_t _check = 0;
    xcb_window_t _frame = 0;
    xcb_window_t _client = 0;
};

}  // namespace vaspen::test

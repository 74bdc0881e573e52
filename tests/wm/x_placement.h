#pragma once

// Where the X server has a top-level window and its window manager's frame,
// read from the server itself rather than from what Qt last learned of them.

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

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

}  // namespace x_detail

// Nothing while the window manager has not yet framed the window.
inline std::optional<XPlacement> x_placement(const QWidget& window) {
    using namespace x_detail;
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
    static constexpr char NAME[] = "_NET_FRAME_EXTENTS";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof NAME - 1, NAME), nullptr));
    if (!geometry || !origin || !atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 16) return std::nullopt;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return XPlacement{QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                      QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                               static_cast<int>(extents[1]), static_cast<int>(extents[3]))};
}

}  // namespace vaspen::test

#pragma once

// How many times the program asks the X server for the running window
// manager's announcement (the root's _NET_SUPPORTING_WM_CHECK and
// _NET_SUPPORTED, and the check window's own _NET_SUPPORTING_WM_CHECK), and
// how many times the announcement changed meanwhile. The requests are
// counted as the program's code sends them on Qt's connection: the test
// program is linked with --wrap=xcb_get_property, so that each call of its
// own code passes through the count, while Qt's own calls (its platform
// plugin, loaded at run time) go to libxcb directly.

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <array>
#include <cstdint>
#include <set>

namespace vaspen::test {

class AnnouncementReads final : public QObject, public QAbstractNativeEventFilter {
public:
    // What was counted up to a moment, or between two.
    struct Tally {
        // Requests for the root's check, the root's list and a check
        // window's own check.
        std::array<int, 3> asked{};
        // Each a cause to read the announcement again: the root named
        // another check window or listed anew what it supports, or a check
        // window it named went.
        int changes = 0;

        // The most times any one part of the announcement was asked for.
        int reads() const;
        Tally operator-(const Tally& before) const;
    };

    // Counts from now on, for as long as it lives, on Qt's X connection.
    AnnouncementReads();
    ~AnnouncementReads() override;
    AnnouncementReads(const AnnouncementReads&) = delete;
    AnnouncementReads& operator=(const AnnouncementReads&) = delete;

    const Tally& tally() const { return _tally; }

    // The count that lives now, where one does.
    static AnnouncementReads* running();
    // A request for `property` of `window`, sent on `connection`.
    void asked(const xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    void _learn_check_window();

    xcb_connection_t* const _connection;
    const xcb_window_t _root;
    const xcb_atom_t _check;
    const xcb_atom_t _supported;
    Tally _tally;
    // Every check window the root has named while counting.
    std::set<xcb_window_t> _check_windows;
};

// A property asked for past the count: the tests' own looks at the
// announcement are no reads of the program's.
xcb_get_property_cookie_t uncounted_get_property(xcb_connection_t* c, std::uint8_t remove,
                                                 xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type, std::uint32_t offset,
                                                 std::uint32_t length);

}  // namespace vaspen::test

/*
 * Counts the program's requests for the window manager's announcement, and the announcement's
 * changes, for tests that check how often it is read. Each xcb_get_property call from code linked
 * with the wrap lands in __wrap_xcb_get_property. That function finds the live counter as a named
 * direct child of the application, reports the window and property to it, then forwards to libxcb.
 * The same counter, as a native event filter, counts changes to the root's two announcement
 * properties and the destruction of each check window it has learned. Its own reads go through
 * uncounted_get_property and stay out of the tally.
 */
#include "wm/announcement_reads.h"

#include <QCoreApplication>
#include <algorithm>

#include "wm/x_placement.h"

// The linker's names (--wrap=xcb_get_property) for libxcb's own function and
// for the one that every call of this program's code reaches instead.
extern "C" {
xcb_get_property_cookie_t __real_xcb_get_property(xcb_connection_t*, std::uint8_t, xcb_window_t,
                                                  xcb_atom_t, xcb_atom_t, std::uint32_t,
                                                  std::uint32_t);

xcb_get_property_cookie_t __wrap_xcb_get_property(xcb_connection_t* c, std::uint8_t remove,
                                                  xcb_window_t window, xcb_atom_t property,
                                                  xcb_atom_t type, std::uint32_t offset,
                                                  std::uint32_t length) {
    // Looked up on every call rather than stored, so while no counter lives a request is only
    // forwarded.
    if (vaspen::test::AnnouncementReads* count = vaspen::test::AnnouncementReads::running())
        count->asked(c, window, property);
    return __real_xcb_get_property(c, remove, window, property, type, offset, length);
}
}

namespace vaspen::test {
namespace {

// The count is found as the program finds what watches its window: a child
// of the application, by name.
constexpr char NAME[] = "vaspen_test_announcement_reads";

enum Part { ROOT_CHECK, ROOT_LIST, OWN_CHECK };

}  // namespace

xcb_get_property_cookie_t uncounted_get_property(xcb_connection_t* c, std::uint8_t remove,
                                                 xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type, std::uint32_t offset,
                                                 std::uint32_t length) {
    return __real_xcb_get_property(c, remove, window, property, type, offset, length);
}

// asked always has three elements, so max_element never returns end here; for {2, 3, 1} the result
// is 3.
int AnnouncementReads::Tally::reads() const {
    return *std::max_element(asked.begin(), asked.end());
}

// Subtracts part by part, changes included: {3, 3, 2} with 1 change less {1, 1, 1} with 0 leaves
// {2, 2, 1} with 1, whose reads() is 2.
AnnouncementReads::Tally AnnouncementReads::Tally::operator-(const Tally& before) const {
    Tally since = *this;
    for (std::size_t part = 0; part < asked.size(); ++part) since.asked[part] -= before.asked[part];
    since.changes -= before.changes;
    return since;
}

// Needs a running QCoreApplication, which becomes the parent, since running() looks there. The
// root is that of the first screen in the connection's setup.
AnnouncementReads::AnnouncementReads()
    : QObject(QCoreApplication::instance()),
      _connection(x_detail::connection()),
      _root(xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root),
      _check(x_atom("_NET_SUPPORTING_WM_CHECK")),
      _supported(x_atom("_NET_SUPPORTED")) {
    setObjectName(QLatin1String(NAME));
    // The check window named now is learned at once, so its later destruction counts as a change.
    _learn_check_window();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

AnnouncementReads::~AnnouncementReads() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

AnnouncementReads* AnnouncementReads::running() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr ? application->findChild<AnnouncementReads*>(
                                        QLatin1String(NAME), Qt::FindDirectChildrenOnly)
                                  : nullptr;
}

void AnnouncementReads::asked(const xcb_connection_t* connection, xcb_window_t window,
                              xcb_atom_t property) {
    // Requests on any other connection are ignored.
    if (connection != _connection) return;
    // A check asked of any window but the root counts as a check window's own, whether or not that
    // window was learned.
    if (property == _check) ++_tally.asked[window == _root ? ROOT_CHECK : OWN_CHECK];
    if (property == _supported && window == _root) ++_tally.asked[ROOT_LIST];
}

bool AnnouncementReads::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client; masking it lets such events count too.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window != _root || (change->atom != _check && change->atom != _supported))
                break;
            ++_tally.changes;
            // Earlier windows stay in the set, so a check window that was replaced and then
            // destroyed still counts.
            if (change->atom == _check) _learn_check_window();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (_check_windows.count(
                    reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window) != 0)
                ++_tally.changes;
            break;
        default:
            break;
    }
    // Always false, so Qt still handles every event itself.
    return false;
}

void AnnouncementReads::_learn_check_window() {
    const x_detail::ReplyPtr<xcb_get_property_reply_t> named(xcb_get_property_reply(
        _connection, uncounted_get_property(_connection, 0, _root, _check, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // A missing property, or any length but the four bytes of one window id, leaves the set
    // unchanged.
    if (named && xcb_get_property_value_length(named.get()) == 4)
        _check_windows.insert(
            *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get())));
}

}  // namespace vaspen::test

/*
 * Sets X11 window state and input shape that Qt does not expose, using the xcb connection from
 * Qt's X11 native interface. pinToAllDesktops interns the EWMH atoms, then both writes the window
 * properties and sends client messages to the root window, so the request takes effect whether or
 * not the window manager already manages the window. setInputRegion replaces the window's input
 * shape through the SHAPE extension. Both return without effect when Qt is not on xcb, and both
 * flush so the requests leave at once instead of at Qt's next flush.
 */
#include "shell/platform/x11_window.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace trellan::shell::platform {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    // Waits for the server's reply. With only_if_exists set to 0 the atom is created when missing;
    // a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

// A mapped window's state is changed by a message to the root window, not by its properties.
void tellWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                       xcb_atom_t type, std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::size_t i = 0;
    // A client message holds at most five 32-bit values; the callers here pass two or four.
    for (const std::uint32_t value : data) event.data.data32[i++] = value;
    // The window manager selects substructure redirect on the root window, so an event sent with
    // these masks reaches it.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void pinToAllDesktops(QWindow* window) {
    // A hidden window returns here, as the header states.
    if (!window || !window->isVisible()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // Only the first screen's root window is used.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    // A window just shown may not be managed yet: the window manager then reads these
    // properties when it takes the window; once it manages it, only the messages count.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    const xcb_atom_t states[] = {sticky, above};
    // Append mode adds to the states Qt may already have set instead of replacing them.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, states);
    // The data is the desktop number, then the source indication 1, meaning a normal application.
    tellWindowManager(connection, screen->root, id, desktop, {kAllDesktops, kFromApplication});
    // The data is the action (add), the two states, then the source indication.
    tellWindowManager(connection, screen->root, id, state, {kAdd, sticky, above, kFromApplication});
    xcb_flush(connection);
}

void setInputRegion(QWindow* window, const QRect& input) {
    if (!window) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!shape || !shape->present) return;
    // X rectangles use 16-bit fields, so the position must fit int16 and the size must fit uint16.
    const xcb_rectangle_t rect{
        static_cast<std::int16_t>(input.x()), static_cast<std::int16_t>(input.y()),
        static_cast<std::uint16_t>(input.width()), static_cast<std::uint16_t>(input.height())};
    // SO_SET replaces any earlier input shape with this single rectangle, at no offset.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                         XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(window->winId()), 0,
                         0, 1, &rect);
    xcb_flush(connection);
}

}  // namespace trellan::shell::platform

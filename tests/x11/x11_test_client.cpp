/*
 * Acts as a second X client over its own xcb connection, so that a test sees what the server
 * reports. Requests that change something are queued by xcb and then followed by a round trip, so
 * the server has handled them by the time the method returns. Queries wait for a reply and turn a
 * missing one into false, -1, an empty list or no window. Everything runs on the connection and
 * root window that the constructor stores, so Ok() has to hold before the other calls.
 */
#include "tests/x11/x11_test_client.h"

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>

#include <cstring>

#include "platform/x11/xcb_reply.h"

namespace giftfx::test {

using platform::x11::XcbReply;

TestClient::TestClient(const std::string& display) {
    // xcb_connect reports failure through an error state on the object it returns, not through
    // null. That object still has to be disconnected, and m_root stays 0.
    m_conn = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_conn)) return;
    // The iterator starts at screen 0; a screen number in the display string is ignored, as the
    // nullptr above discards it.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
}

TestClient::~TestClient() {
    if (m_conn) xcb_disconnect(m_conn);
}

void TestClient::Sync() {
    // The focus itself is of no interest. The server handles one client's requests in order, so
    // this reply proves that everything queued before it has been processed, and waiting for it
    // also flushes the output buffer. Errors from earlier unchecked requests are not reported
    // here.
    XcbReply r(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

xcb_window_t TestClient::CreateSolidWindow(int x, int y, int w, int h, std::uint32_t rgb) {
    const xcb_window_t win = xcb_generate_id(m_conn);
    const std::uint32_t values[] = {rgb};
    // rgb goes in as a raw pixel value, so it means 0xRRGGBB only where the root's visual lays its
    // channels out that way.
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, win, m_root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(m_conn, win);
    Sync();
    return win;
}

void TestClient::ScribbleAndExpose(xcb_window_t w, int x, int y, int width, int height, std::uint32_t pixel) {
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, gc, w, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(height)};
    // The server runs requests in order, so the context can be freed right after the fill is
    // queued.
    xcb_poly_fill_rectangle(m_conn, w, gc, 1, &r);
    xcb_free_gc(m_conn, gc);
    // The 1 asks for Expose events. Clearing also paints the window's background where it has one,
    // so the scribble stays visible only in a window without a background. A width or height of 0
    // would reach to the window's far edge.
    xcb_clear_area(m_conn, 1, w, r.x, r.y, r.width, r.height);
    Sync();
}

void TestClient::Raise(xcb_window_t w) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // With no sibling named, the window goes above all its siblings.
    xcb_configure_window(m_conn, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Sync();
}

void TestClient::Destroy(xcb_window_t w) {
    xcb_destroy_window(m_conn, w);
    Sync();
}

std::vector<xcb_window_t> TestClient::Stack() {
    XcbReply r(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr));
    if (!r) return {};
    // The children lie inside the reply's own memory, so they are copied into the vector rather
    // than pointed at.
    const xcb_window_t* c = xcb_query_tree_children(r.get());
    return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(r.get()));
}

bool TestClient::Mapped(xcb_window_t w) {
    XcbReply r(xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr));
    // A window that is mapped under an unmapped ancestor (unviewable) counts as mapped too.
    return r && r->map_state != XCB_MAP_STATE_UNMAPPED;
}

bool TestClient::OverrideRedirect(xcb_window_t w) {
    XcbReply r(xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr));
    return r && r->override_redirect;
}

int TestClient::Depth(xcb_window_t w) {
    XcbReply r(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr));
    return r ? r->depth : -1;
}

bool TestClient::Geometry(xcb_window_t w, int* x, int* y, int* width, int* height) {
    // The server gives the position relative to the parent, which equals the root position only
    // for a direct child of the root. On failure the four outputs are left untouched.
    XcbReply r(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr));
    if (!r) return false;
    *x = r->x;
    *y = r->y;
    *width = r->width;
    *height = r->height;
    return true;
}

int TestClient::InputShapeRectangles(xcb_window_t w) {
    XcbReply r(xcb_shape_get_rectangles_reply(m_conn, xcb_shape_get_rectangles(m_conn, w, XCB_SHAPE_SK_INPUT), nullptr));
    // 0 is a valid answer and differs from -1: the input region is empty, so the window takes no
    // pointer input.
    return r ? static_cast<int>(r->rectangles_len) : -1;
}

int TestClient::InputHint(xcb_window_t w) {
    // The 0 keeps the property in place, and 9 is the length to read in 32-bit units, the full
    // size of WM_HINTS.
    XcbReply r(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    // Flags and input are the first two 32-bit values, so 8 bytes are enough.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 8) return -1;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // Bit 0 of the flags says whether the input field is set: flags 1 with input 0 gives 0, while
    // flags 2 gives -1 whatever the input field holds.
    return (v[0] & 1) ? static_cast<int>(v[1]) : -1;
}

xcb_window_t TestClient::ChildUnderPointer(int x, int y) {
    // No source window makes the move unconditional, and the root as destination makes x and y
    // absolute. The query follows on the same connection, so it sees the new position.
    xcb_warp_pointer(m_conn, XCB_WINDOW_NONE, m_root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    XcbReply r(xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr));
    return r ? r->child : xcb_window_t{XCB_WINDOW_NONE};
}

void TestClient::SetWorkArea(int x, int y, int w, int h) {
    static const char kName[] = "_NET_WORKAREA";
    XcbReply a(xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof kName - 1, kName), nullptr));
    if (!a) return;
    const std::uint32_t v[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    // Four values describe the work area of a single desktop.
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_root, a->atom, XCB_ATOM_CARDINAL, 32, 4, v);
    Sync();
}

bool TestClient::SetMonitors(const std::vector<std::array<int, 4>>& monitors, std::size_t primary) {
    // Monitors belong to RandR 1.5, so that version is announced first; the reply itself is not
    // used.
    std::free(xcb_randr_query_version_reply(m_conn, xcb_randr_query_version(m_conn, 1, 5), nullptr));
    XcbReply current(xcb_randr_get_monitors_reply(m_conn, xcb_randr_get_monitors(m_conn, m_root, 1), nullptr));
    if (!current || current->nMonitors < 1) return false;
    const auto first = xcb_randr_get_monitors_monitors_iterator(current.get());
    if (first.data->nOutput < 1) return false;
    const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(first.data)[0];
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        // Names depend only on the index, so a later call defines the same monitors anew.
        const std::string name = "GIFTFX-TEST-" + std::to_string(i);
        XcbReply atom(xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
        if (!atom) return false;
        // Sent by hand: libxcb's own SetMonitor request states a wrong length and loses the connection.
        struct {
            // major and length stay 0 because xcb_send_request fills them in, the length from the
            // iovec sizes. The field order must match the wire format, with the output list last.
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t window;
            xcb_randr_monitor_info_t info;
            std::uint32_t output;
        } req{};
        req.minor = XCB_RANDR_SET_MONITOR;
        req.window = m_root;
        req.info.name = atom->atom;
        // An index past the end of the list leaves no monitor primary.
        req.info.primary = i == primary;
        req.info.nOutput = i == 0 ? 1 : 0;
        req.info.x = static_cast<std::int16_t>(monitors[i][0]);
        req.info.y = static_cast<std::int16_t>(monitors[i][1]);
        req.info.width = static_cast<std::uint16_t>(monitors[i][2]);
        req.info.height = static_cast<std::uint16_t>(monitors[i][3]);
        // Four pixels per millimetre, about 102 dpi: 1280 pixels become 320 mm.
        req.info.width_in_millimeters = static_cast<std::uint32_t>(monitors[i][2]) / 4;
        req.info.height_in_millimeters = static_cast<std::uint32_t>(monitors[i][3]) / 4;
        req.output = output;
        // xcb_send_request uses the two entries before the pointer it is given, so the data sits
        // in the third.
        iovec parts[3];
        parts[2].iov_base = &req;
        // Only the first monitor lists an output; the others leave those last 4 bytes off, to
        // agree with nOutput 0.
        parts[2].iov_len = i == 0 ? sizeof req : sizeof req - sizeof req.output;
        xcb_protocol_request_t request{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{xcb_send_request(m_conn, XCB_REQUEST_CHECKED, parts + 2, &request)};
        // This waits for the server's verdict, so no Sync is needed. A refusal partway leaves the
        // earlier monitors defined.
        if (xcb_generic_error_t* err = xcb_request_check(m_conn, cookie)) {
            std::free(err);
            return false;
        }
    }
    // The check above also gives null when the connection broke, so that case is caught here.
    return xcb_connection_has_error(m_conn) == 0;
}

void TestClient::SetResources(const std::string& text) {
    // Replaces the whole database instead of merging, and the length is in bytes without a
    // terminator.
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    Sync();
}

}  // namespace giftfx::test

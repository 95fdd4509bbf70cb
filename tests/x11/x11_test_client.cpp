#include "tests/x11/x11_test_client.h"

#include <xcb/shape.h>

#include <cstring>

#include "platform/x11/xcb_reply.h"

namespace giftfx::test {

using platform::x11::XcbReply;

TestClient::TestClient(const std::string& display) {
    m_conn = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_conn)) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
}

TestClient::~TestClient() {
    if (m_conn) xcb_disconnect(m_conn);
}

void TestClient::Sync() {
    XcbReply r(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

xcb_window_t TestClient::CreateSolidWindow(int x, int y, int w, int h, std::uint32_t rgb) {
    const xcb_window_t win = xcb_generate_id(m_conn);
    const std::uint32_t values[] = {rgb};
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
    xcb_poly_fill_rectangle(m_conn, w, gc, 1, &r);
    xcb_free_gc(m_conn, gc);
    xcb_clear_area(m_conn, 1, w, r.x, r.y, r.width, r.height);
    Sync();
}

void TestClient::Raise(xcb_window_t w) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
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
    const xcb_window_t* c = xcb_query_tree_children(r.get());
    return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(r.get()));
}

bool TestClient::Mapped(xcb_window_t w) {
    XcbReply r(xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr));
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
    return r ? static_cast<int>(r->rectangles_len) : -1;
}

int TestClient::InputHint(xcb_window_t w) {
    XcbReply r(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 8) return -1;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return (v[0] & 1) ? static_cast<int>(v[1]) : -1;
}

xcb_window_t TestClient::ChildUnderPointer(int x, int y) {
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
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_root, a->atom, XCB_ATOM_CARDINAL, 32, 4, v);
    Sync();
}

void TestClient::SetResources(const std::string& text) {
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    Sync();
}

}  // namespace giftfx::test

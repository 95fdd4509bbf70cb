// Click-through (an empty input region) and the fallback for screens that do not blend:
// a 1-bit bounding mask cut from the frame's alpha, switched on and off as a compositor
// comes and goes.
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>

#include "platform/cost_meter.h"
#include "platform/log.h"
#include "platform/x11/x11_overlay.h"
#include "platform/x11/xcb_reply.h"

namespace platform::x11 {

void X11Backend::ClearInputShape(const Window& w) {
    if (!m_hasInputShape) return;
    xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w.xid, 0, 0, 0,
                         nullptr);
}

void X11Backend::SetShaped(Window& w, bool shaped) {
    w.shaped = shaped;
    w.maskPending.clear();
    // Shaped, the window shows nothing but pixels of ours, and each part the outline gains gets
    // them in the same flush: no background for the server to paint there first. Unshaped (a
    // compositor shows it), background 0 keeps a part not yet pushed transparent.
    const std::uint32_t background = shaped ? XCB_BACK_PIXMAP_NONE : 0;
    xcb_change_window_attributes(m_conn, w.xid, shaped ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL, &background);
    if (!shaped) {
        if (m_hasShape) xcb_shape_mask(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w.xid, 0, 0, XCB_PIXMAP_NONE);
        return;
    }
    if (!w.maskPixmap) {
        w.maskPixmap = xcb_generate_id(m_conn);
        xcb_create_pixmap(m_conn, 1, w.maskPixmap, w.xid, static_cast<std::uint16_t>(w.width),
                          static_cast<std::uint16_t>(w.height));
        w.maskGc = xcb_generate_id(m_conn);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(m_conn, w.maskGc, w.maskPixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        // The outline is edited on a child that is never mapped (editing exposes nothing there)
        // and copied to the window in one request.
        w.outline = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w.outline, w.xid, 0, 0, static_cast<std::uint16_t>(w.width),
                          static_cast<std::uint16_t>(w.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    PushMask(w);
}

void X11Backend::PutMaskRows(Window& w, xcb_pixmap_t pixmap, const Rect& r) {
    const std::size_t rowBytes = MaskRowBytes(m_bitmap, r.Width());
    const std::size_t avail = m_maxRequestBytes > sizeof(xcb_put_image_request_t)
                                  ? m_maxRequestBytes - sizeof(xcb_put_image_request_t)
                                  : 0;
    const int rowsPer = static_cast<int>(avail / rowBytes);
    if (rowsPer < 1) return;
    // Whole rows of r: the bit offsets start again at r's left edge.
    for (int y0 = r.top; y0 < r.bottom; y0 += rowsPer) {
        const int rows = std::min(rowsPer, r.bottom - y0);
        const std::size_t len = rowBytes * static_cast<std::size_t>(rows);
        if (m_scratch.size() < len) m_scratch.resize(len);
        BuildMaskRows(w.frame.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(w.width) +
                          static_cast<std::size_t>(r.left),
                      w.width, r.Width(), 0, rows, m_options.shapeThreshold, m_bitmap, m_scratch.data(), rowBytes);
        xcb_put_image(m_conn, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, w.maskGc, static_cast<std::uint16_t>(r.Width()),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y0 - r.top), 0, 1,
                      static_cast<std::uint32_t>(len), m_scratch.data());
    }
}

std::uint16_t X11Backend::PushMask(Window& w) {
    {
        CostScope cost(Cost::Mask);
        PutMaskRows(w, w.maskPixmap, Rect{0, 0, w.width, w.height});
        xcb_shape_mask(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w.outline, 0, 0, w.maskPixmap);
    }
    return ApplyOutline(w);
}

void X11Backend::PushMaskPart(Window& w, const Rect& r) {
    CostScope cost(Cost::Mask);
    // The server turns a mask into a region pixel by pixel: a pixmap of r only, put in place of
    // r's part of the outline, costs it what r costs rather than what the window does.
    const xcb_pixmap_t part = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, 1, part, w.xid, static_cast<std::uint16_t>(r.Width()),
                      static_cast<std::uint16_t>(r.Height()));
    PutMaskRows(w, part, r);
    const xcb_rectangle_t cut{static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                              static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height())};
    xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w.outline,
                         0, 0, 1, &cut);
    xcb_shape_mask(m_conn, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING, w.outline, static_cast<std::int16_t>(r.left),
                   static_cast<std::int16_t>(r.top), part);
    xcb_free_pixmap(m_conn, part);
}

std::uint16_t X11Backend::ApplyOutline(Window& w) {
    CostScope cost(Cost::Mask);
    ++m_stats.maskPushes;
    const xcb_void_cookie_t c = xcb_shape_combine(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                                  XCB_SHAPE_SK_BOUNDING, w.xid, 0, 0, w.outline);
    return static_cast<std::uint16_t>(c.sequence);
}

void X11Backend::WatchCompositor() {
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", m_screenNumber);
    m_cmSelection = InternAtom(m_conn, name);
    if (m_hasXfixes && m_cmSelection != XCB_ATOM_NONE) {
        xcb_xfixes_select_selection_input(m_conn, m_screen->root, m_cmSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
}

bool X11Backend::QueryCompositor() {
    if (m_cmSelection == XCB_ATOM_NONE) return false;
    XcbReply r(xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_cmSelection), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

void X11Backend::OnCompositorChanged() {
    const bool composited = QueryCompositor();
    if (composited == m_composited) return;
    m_composited = composited;
    Log("x11: compositor %s", composited ? "started" : "stopped");
    for (auto& [id, w] : m_windows) {
        // The colours change with the mode (premultiplied or straight): send everything again.
        SetShaped(w, ModeFor(w) == ColourMode::Opaque && m_hasShape);
        w.pending.assign(1, Rect{0, 0, w.width, w.height});
        Flush(w);
    }
}

}  // namespace platform::x11

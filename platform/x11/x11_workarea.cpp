// The work area of the primary monitor: RandR's primary monitor (the whole screen without
// RandR), less the panels a window manager announces in _NET_WORKAREA.
#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/x11/x11_overlay.h"
#include "platform/x11/xcb_reply.h"

namespace platform::x11 {

namespace {

Rect MakeRect(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

/// RandR 1.5: the monitor flagged primary, else the first one.
Rect MonitorFromList(xcb_connection_t* c, xcb_window_t root) {
    XcbReply r(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!r) return Rect{};
    Rect first;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const Rect m = MakeRect(it.data->x, it.data->y, it.data->width, it.data->height);
        if (it.data->primary && !m.Empty()) return m;
        if (first.Empty()) first = m;
    }
    return first;
}

Rect CrtcRect(xcb_connection_t* c, xcb_randr_crtc_t crtc) {
    if (crtc == XCB_NONE) return Rect{};
    XcbReply r(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtc, XCB_CURRENT_TIME), nullptr));
    return r ? MakeRect(r->x, r->y, r->width, r->height) : Rect{};
}

/// RandR 1.2 to 1.4: the primary output's CRTC, else the first lit CRTC.
Rect MonitorFromOutputs(xcb_connection_t* c, xcb_window_t root, int minor) {
    if (minor >= 3) {
        XcbReply p(xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
        if (p && p->output != XCB_NONE) {
            XcbReply o(xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, p->output, XCB_CURRENT_TIME),
                                                    nullptr));
            if (o) {
                const Rect m = CrtcRect(c, o->crtc);
                if (!m.Empty()) return m;
            }
        }
    }
    XcbReply res(xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                           nullptr));
    if (!res) return Rect{};
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int n = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    for (int i = 0; i < n; ++i) {
        const Rect m = CrtcRect(c, crtcs[i]);
        if (!m.Empty()) return m;
    }
    return Rect{};
}

}  // namespace

double ScaleFromResources(const std::string& resources) {
    // Lines "name:\tvalue"; the last Xft.dpi wins, as in Xlib's own reading.
    double dpi = 0;
    std::size_t at = 0;
    while (at < resources.size()) {
        std::size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        const std::string line = resources.substr(at, end - at);
        at = end + 1;
        static constexpr char kName[] = "Xft.dpi:";
        if (line.compare(0, sizeof kName - 1, kName) != 0) continue;
        const double v = std::strtod(line.c_str() + sizeof kName - 1, nullptr);
        if (v > 0) dpi = v;
    }
    return dpi > 0 ? RoundScale(dpi / 96.0) : 1.0;
}

std::string X11Backend::ResourceText() const {
    if (!m_conn || m_lost) return {};
    XcbReply r(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr));
    if (!r || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

Rect X11Backend::WorkArea() const {
    const Rect device = DeviceWorkArea();
    if (m_scale == 1.0) return device;
    // In logical units: what the window is placed and sized in.
    return Rect{static_cast<int>(std::ceil(device.left / m_scale)), static_cast<int>(std::ceil(device.top / m_scale)),
                static_cast<int>(std::floor(device.right / m_scale)),
                static_cast<int>(std::floor(device.bottom / m_scale))};
}

Rect X11Backend::DeviceWorkArea() const {
    if (!m_conn || m_lost) return Rect{};
    const xcb_window_t root = m_screen->root;
    const Rect screen = MakeRect(0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels);
    Rect monitor;
    if (m_hasRandr) {
        monitor = m_randrMinor >= 5 ? MonitorFromList(m_conn, root) : MonitorFromOutputs(m_conn, root, m_randrMinor);
    }
    monitor = IntersectRects(monitor.Empty() ? screen : monitor, screen);
    if (monitor.Empty()) monitor = screen;

    // _NET_WORKAREA holds one x, y, width, height per desktop.
    std::uint32_t desktop = 0;
    {
        XcbReply r(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, root, m_atoms[Atom::_NET_CURRENT_DESKTOP], XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4) {
            desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        }
    }
    if (desktop > 1024) desktop = 0;
    XcbReply r(xcb_get_property_reply(m_conn,
                                   xcb_get_property(m_conn, 0, root, m_atoms[Atom::_NET_WORKAREA], XCB_ATOM_CARDINAL,
                                                    desktop * 4, 4),
                                   nullptr));
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        // X coordinates are 16-bit; anything larger is a broken property.
        auto c16 = [](std::uint32_t x) { return static_cast<int>(std::min<std::uint32_t>(x, 32767)); };
        const Rect work = IntersectRects(monitor, MakeRect(c16(v[0]), c16(v[1]), c16(v[2]), c16(v[3])));
        if (!work.Empty()) return work;
    }
    return monitor;
}

}  // namespace platform::x11

// The work area of a monitor: RandR's monitors (the whole screen without RandR), the one nearest a
// window or else the primary, less the panels a window manager announces in _NET_WORKAREA.
#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/x11_overlay.h"
#include "platform/x11/xcb_reply.h"

namespace platform::x11 {

namespace {

// Turns origin and size into edges: 1920, 0, 1280, 1024 becomes left 1920, top 0, right 3200,
// bottom 1024.
Rect MakeRect(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

/// RandR 1.5: the monitors, the one flagged primary first.
std::vector<Rect> MonitorsFromList(xcb_connection_t* c, xcb_window_t root) {
    std::vector<Rect> out;
    // The 1 asks for active monitors only. A failed request gives an empty list, which
    // DeviceWorkArea replaces with the whole screen.
    XcbReply r(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!r) return out;
    std::size_t primary = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const Rect m = MakeRect(it.data->x, it.data->y, it.data->width, it.data->height);
        if (m.Empty()) continue;
        // Taken before the push, so it is the index this monitor is about to get; skipped empty
        // ones don't shift it.
        if (it.data->primary) primary = out.size();
        out.push_back(m);
    }
    // Only the first place matters to the callers. The monitor that was there moves to the
    // primary's old place, and with none flagged the order stays.
    if (primary > 0) std::swap(out[0], out[primary]);
    return out;
}

// An output that isn't lit has no CRTC, and a CRTC that is off has no size. Both come back as an
// empty rectangle, as does a failed request, and the callers skip it.
Rect CrtcRect(xcb_connection_t* c, xcb_randr_crtc_t crtc) {
    if (crtc == XCB_NONE) return Rect{};
    XcbReply r(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtc, XCB_CURRENT_TIME), nullptr));
    return r ? MakeRect(r->x, r->y, r->width, r->height) : Rect{};
}

/// RandR 1.2 to 1.4: the lit CRTCs, the primary output's first.
std::vector<Rect> MonitorsFromOutputs(xcb_connection_t* c, xcb_window_t root, int minor) {
    std::vector<Rect> out;
    // The primary output can be asked for only from RandR 1.3 on; before that the list simply
    // follows the server's order.
    if (minor >= 3) {
        XcbReply p(xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
        if (p && p->output != XCB_NONE) {
            XcbReply o(xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, p->output, XCB_CURRENT_TIME),
                                                    nullptr));
            if (o) {
                const Rect m = CrtcRect(c, o->crtc);
                if (!m.Empty()) out.push_back(m);
            }
        }
    }
    XcbReply res(xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                           nullptr));
    if (!res) return out;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    const int n = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
    for (int i = 0; i < n; ++i) {
        const Rect m = CrtcRect(c, crtcs[i]);
        // Leaves out the primary, already first in the list, and counts mirrored CRTCs with the
        // same rectangle once.
        if (!m.Empty() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
    return out;
}

// Multiplied as long long, so large rectangles don't overflow int.
long long Area(const Rect& r) { return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height(); }

/// How far apart two rectangles are (0 when they touch or overlap), squared.
long long Distance2(const Rect& a, const Rect& b) {
    // At most one of the differences is positive. For a from 0 to 1920 and b from 2000 to 2100
    // they are -2100 and 80, so dx is 80; overlapping spans leave the 0.
    const long long dx = std::max({0, a.left - b.right, b.left - a.right});
    const long long dy = std::max({0, a.top - b.bottom, b.top - a.bottom});
    return dx * dx + dy * dy;
}

}  // namespace

// The largest overlap wins; distance decides only when neither monitor touches the window. A
// window from x 1900 to 2100 over monitors meeting at 1920 shares 20 columns with the first and
// 180 with the second, which is chosen. Ties keep the earlier monitor, so the primary is
// preferred. An empty list also gives 0, so the caller must make sure there is a monitor.
std::size_t NearestMonitor(const std::vector<Rect>& monitors, const Rect& window) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < monitors.size(); ++i) {
        const long long area = Area(IntersectRects(monitors[i], window));
        const long long bestArea = Area(IntersectRects(monitors[best], window));
        if (area > bestArea || (area == 0 && bestArea == 0 && Distance2(monitors[i], window) < Distance2(monitors[best], window)))
            best = i;
    }
    return best;
}

double ScaleFromResources(const std::string& resources) {
    // Lines "name:\tvalue"; the last Xft.dpi wins, as in Xlib's own reading.
    double dpi = 0;
    std::size_t at = 0;
    while (at < resources.size()) {
        std::size_t end = resources.find('\n', at);
        // The last line may lack its newline; at then lands past the end and the loop stops.
        if (end == std::string::npos) end = resources.size();
        const std::string line = resources.substr(at, end - at);
        at = end + 1;
        static constexpr char kName[] = "Xft.dpi:";
        if (line.compare(0, sizeof kName - 1, kName) != 0) continue;
        // strtod skips the tab after the colon and gives 0 for text that is no number, so such a
        // line leaves the earlier value standing.
        const double v = std::strtod(line.c_str() + sizeof kName - 1, nullptr);
        if (v > 0) dpi = v;
    }
    // 96 dpi is scale 1, so 144 gives 1.5 before rounding. With no usable entry the scale is 1.
    return dpi > 0 ? RoundScale(dpi / 96.0) : 1.0;
}

std::string X11Backend::ResourceText() const {
    if (!m_conn || m_lost) return {};
    // The length limit counts 32-bit units, so up to 262,144 bytes are read. A missing property
    // has format 0 and ends as an empty string.
    XcbReply r(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr));
    if (!r || r->format != 8) return {};
    // The value is not zero-terminated, so its length has to be passed.
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

Rect X11Backend::WorkArea() const { return Logical(DeviceWorkArea(nullptr)); }

Rect X11Backend::WorkAreaOf(WindowId id) const {
    const Window* w = Find(id);
    // An unknown id gets the work area of the first monitor, which is the primary when one is
    // known.
    if (!w) return WorkArea();
    const Rect window{w->x, w->y, w->x + w->width, w->y + w->height};
    return Logical(DeviceWorkArea(&window));
}

// Rounds inwards, so the result never reaches outside the device area. At scale 1.5 a left edge of
// 100 becomes 67 (from 66.67) and a right edge of 1000 becomes 666 (from 666.67).
Rect X11Backend::Logical(const Rect& device) const {
    if (m_scale == 1.0) return device;
    // In logical units: what the window is placed and sized in.
    return Rect{static_cast<int>(std::ceil(device.left / m_scale)), static_cast<int>(std::ceil(device.top / m_scale)),
                static_cast<int>(std::floor(device.right / m_scale)),
                static_cast<int>(std::floor(device.bottom / m_scale))};
}

Rect X11Backend::DeviceWorkArea(const Rect* window) const {
    if (!m_conn || m_lost) return Rect{};
    const xcb_window_t root = m_screen->root;
    const Rect screen = MakeRect(0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels);
    std::vector<Rect> monitors;
    if (m_hasRandr) {
        monitors = m_randrMinor >= 5 ? MonitorsFromList(m_conn, root) : MonitorsFromOutputs(m_conn, root, m_randrMinor);
    }
    for (Rect& m : monitors) m = IntersectRects(m, screen);
    monitors.erase(std::remove_if(monitors.begin(), monitors.end(), [](const Rect& m) { return m.Empty(); }),
                   monitors.end());
    // Guarantees that there is an entry 0 for the choice below, whether RandR is absent, failed or
    // reported nothing on the screen.
    if (monitors.empty()) monitors.push_back(screen);
    const Rect monitor = monitors[window ? NearestMonitor(monitors, *window) : 0];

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
    // Bounds the offset computed below, which counts 32-bit units: desktop 2 reads the four values
    // starting at unit 8.
    if (desktop > 1024) desktop = 0;
    XcbReply r(xcb_get_property_reply(m_conn,
                                   xcb_get_property(m_conn, 0, root, m_atoms[Atom::_NET_WORKAREA], XCB_ATOM_CARDINAL,
                                                    desktop * 4, 4),
                                   nullptr));
    // Fewer than four values, as when the property has no entry for this desktop, leaves the
    // monitor without deductions.
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        // X coordinates are 16-bit; anything larger is a broken property.
        auto c16 = [](std::uint32_t x) { return static_cast<int>(std::min<std::uint32_t>(x, 32767)); };
        // The property describes the desktop across all monitors, so it is cut to this one. A
        // monitor from 1920,0 to 3840,1080 with a work area of 0, 30, 3840, 1050 gives 1920,30 to
        // 3840,1080.
        const Rect work = IntersectRects(monitor, MakeRect(c16(v[0]), c16(v[1]), c16(v[2]), c16(v[3])));
        if (!work.Empty()) return work;
    }
    return monitor;
}

}  // namespace platform::x11

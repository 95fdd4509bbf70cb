// Window creation, showing, hiding and staying on top.
#include <unistd.h>
#include <xcb/shape.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/x11/x11_overlay.h"

namespace platform::x11 {

namespace {

// Larger windows are refused rather than allocated: the kit asks for 1000 x 700.
constexpr int kMaxSide = 8192;
// At most this many re-raises per second: two clients that both insist on the top would
// otherwise raise each other without end.
constexpr int kMaxRaisesPerSecond = 30;

// Format 8 makes len a count of bytes, so the caller decides whether the terminating zero goes
// along.
void SetString(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, const char* s,
               std::uint32_t len) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, 8, len, s);
}

}  // namespace

// Returns 0 when there is no connection, when the scaled size is out of range or when the server
// refuses. The window enters m_windows only after the server has accepted it, so a failure leaves
// no record to undo.
WindowId X11Backend::CreateWindow(int logicalWidth, int logicalHeight) {
    const int width = ToDevice(logicalWidth);
    const int height = ToDevice(logicalHeight);
    if (!m_conn || m_lost || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    const xcb_window_t xid = xcb_generate_id(m_conn);
    // Values in the order of their mask bits. Border and background 0: transparent with the
    // ARGB visual; a visual other than the root's also needs its own colormap.
    std::uint32_t values[5];
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    values[0] = 0;
    values[1] = 0;
    // Override-redirect: the window manager neither places nor stacks this window, so the position
    // comes from MoveWindow and staying on top from Restack.
    values[2] = 1;
    values[3] = XCB_EVENT_MASK_EXPOSURE;
    // The colormap's mask bit is higher than the other four, so its value goes last and can be
    // left off without shifting them.
    if (m_colormap) {
        mask |= XCB_CW_COLORMAP;
        values[4] = m_colormap;
    }
    const xcb_void_cookie_t created = xcb_create_window_checked(
        m_conn, m_depth, xid, m_screen->root, 0, 0, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual, mask, values);
    // Waits for the server's answer, so an error is known here instead of turning up later as an
    // event. The error is malloc'ed and ours to free.
    if (xcb_generic_error_t* err = xcb_request_check(m_conn, created)) {
        Log("x11: cannot create a %dx%d window (X error %u)", width, height, err->error_code);
        std::free(err);
        return 0;
    }

    Window& w = m_windows[xid];
    w.xid = xid;
    w.width = width;
    w.height = height;
    // One element per device pixel, all zero. At the largest size allowed that is 8192 x 8192 =
    // 67,108,864 elements.
    w.frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    w.gc = xcb_generate_id(m_conn);
    // With graphics exposures on, copies made through this GC would each be answered by further
    // events.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_conn, w.gc, xid, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    SetWindowProperties(w);
    ClearInputShape(w);
    if (!m_options.noShm && m_hasShm) AttachShm(w);
    // Opaque mode can't blend transparent pixels, so the SHAPE extension, when present, has to cut
    // them out of the window.
    SetShaped(w, ModeFor(w) == ColourMode::Opaque && m_hasShape);
    if (ModeFor(w) == ColourMode::Opaque && !m_hasShape) {
        Log("x11: no compositor and no SHAPE extension: transparent pixels will show black");
    }
    return xid;
}

void X11Backend::SetWindowProperties(const Window& w) {
    static constexpr char kName[] = "giftfx";
    static constexpr char kClass[] = "giftfx\0giftfx";
    SetString(m_conn, w.xid, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, kName, sizeof kName - 1);
    SetString(m_conn, w.xid, m_atoms[Atom::_NET_WM_NAME], m_atoms[Atom::UTF8_STRING], kName, sizeof kName - 1);
    // WM_CLASS is two zero-terminated strings, instance then class. The length keeps the last
    // zero, 7 + 7 = 14 bytes, while the names above drop theirs and send 6.
    SetString(m_conn, w.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kClass, sizeof kClass);
    const xcb_atom_t type = m_atoms[Atom::_NET_WM_WINDOW_TYPE_UTILITY];
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w.xid, m_atoms[Atom::_NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM,
                        32, 1, &type);
    const xcb_atom_t state[] = {m_atoms[Atom::_NET_WM_STATE_ABOVE], m_atoms[Atom::_NET_WM_STATE_SKIP_TASKBAR],
                                m_atoms[Atom::_NET_WM_STATE_SKIP_PAGER]};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w.xid, m_atoms[Atom::_NET_WM_STATE], XCB_ATOM_ATOM, 32, 3,
                        state);
    // WM_HINTS: the input flag set and input false -- never give this window the keyboard.
    const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w.xid, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, w.xid, m_atoms[Atom::_NET_WM_PID], XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
}

// An unknown id is ignored. The counters logged are the backend's totals, not this window's alone.
void X11Backend::DestroyWindow(WindowId id) {
    Window* w = Find(id);
    if (!w) return;
    Log("x11: window 0x%x presents=%llu pushes=%llu pixels=%llu shm=%llu putimage=%llu masks=%llu raises=%llu "
        "errors=%llu",
        w->xid, static_cast<unsigned long long>(m_stats.presents), static_cast<unsigned long long>(m_stats.pushes),
        static_cast<unsigned long long>(m_stats.pixelsPushed), static_cast<unsigned long long>(m_stats.shmPushes),
        static_cast<unsigned long long>(m_stats.plainRequests), static_cast<unsigned long long>(m_stats.maskPushes),
        static_cast<unsigned long long>(m_stats.raises), static_cast<unsigned long long>(m_stats.errors));
    // On a lost connection no requests are sent and only the record goes. The erase comes last
    // because w points into m_windows.
    if (!m_lost) ReleaseWindow(*w);
    m_windows.erase(id);
}

// Gives back the server's side only; the caller still has to drop the record. The ids of the GC
// and the window are not cleared, so this may run only once per window.
void X11Backend::ReleaseWindow(Window& w) {
    DetachShm(w);
    FreeMask(w);
    xcb_free_gc(m_conn, w.gc);
    xcb_destroy_window(m_conn, w.xid);
}

// An id of 0 means there is nothing to free. Clearing the ids afterwards lets ResizeWindow and
// ReleaseWindow both call this without freeing anything twice.
void X11Backend::FreeMask(Window& w) {
    if (w.maskGc) xcb_free_gc(m_conn, w.maskGc);
    if (w.maskPixmap) xcb_free_pixmap(m_conn, w.maskPixmap);
    if (w.outline) xcb_destroy_window(m_conn, w.outline);
    w.maskGc = 0;
    w.maskPixmap = 0;
    w.outline = 0;
}

void X11Backend::MoveWindow(WindowId id, int logicalX, int logicalY) {
    Window* w = Find(id);
    if (!w || m_lost) return;
    const int x = ToDevice(logicalX);
    const int y = ToDevice(logicalY);
    // Kept in device pixels, since WorkAreaOf finds the window's monitor from this position.
    w->x = x;
    w->y = y;
    // A negative position survives the cast: -10 is sent as 0xFFFFFFF6, and the server reads the
    // low 16 bits as signed, -10 again.
    const std::uint32_t xy[2] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(m_conn, w->xid, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
}

// Sizes outside 1 to kMaxSide leave the window as it was. An unchanged size returns early, which
// also keeps the frame's contents; a real change empties them.
void X11Backend::ResizeWindow(WindowId id, int logicalWidth, int logicalHeight) {
    const int width = ToDevice(logicalWidth);
    const int height = ToDevice(logicalHeight);
    Window* w = Find(id);
    if (!w || m_lost || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    if (width == w->width && height == w->height) return;
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(m_conn, w->xid, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    w->width = width;
    w->height = height;
    // Everything sized by the window starts again, empty (transparent).
    w->frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    w->pending.clear();
    w->maskPending.clear();
    w->exposed = Rect{};
    w->covered.clear();
    // Noted before the segment is released, so that a window that had none isn't given one here.
    const bool hadShm = w->shmAddr != nullptr;
    DetachShm(*w);
    if (hadShm) AttachShm(*w);
    FreeMask(*w);
    if (w->shaped) SetShaped(*w, true);
    // A visible window gets the emptied frame at once. A hidden one needs nothing now, because
    // ShowWindow sends everything again.
    if (w->visible) {
        w->pending.assign(1, Rect{0, 0, width, height});
        Flush(*w);
    }
}

// Does nothing when the window is already in the state asked for, so repeated calls neither raise
// it nor push its pixels again.
void X11Backend::ShowWindow(WindowId id, bool show) {
    Window* w = Find(id);
    if (!w || m_lost || w->visible == show) return;
    w->visible = show;
    if (!show) {
        xcb_unmap_window(m_conn, w->xid);
        return;
    }
    // An unmapped window kept nothing: everything goes again. The mask first, so that the
    // window appears with its outline; raised while unmapped, so that raising exposes nothing.
    const Rect whole{0, 0, w->width, w->height};
    if (w->shaped) PushMask(*w);
    w->maskPending.clear();
    Restack(*w);
    const xcb_void_cookie_t mapped = xcb_map_window(m_conn, w->xid);
    w->pending.assign(1, whole);
    // With the shared memory still in use the pixels are not pushed here; the whole window stays
    // in pending instead.
    if (w->shmBusy) return;
    w->pending.clear();
    PushPixels(*w, {whole});
    // The Expose that mapping causes asks for pixels already on their way.
    w->coverFirst = w->coverLast = static_cast<std::uint16_t>(mapped.sequence);
    w->covered.assign(1, whole);
}

// Not held to kMaxRaisesPerSecond, which limits only the raises made in OnRootChildChanged.
void X11Backend::RaiseWindow(WindowId id) {
    Window* w = Find(id);
    if (!w || m_lost) return;
    Restack(*w);
}

// Reads the flag ShowWindow keeps, without asking the server. An unknown id counts as hidden.
bool X11Backend::IsVisible(WindowId id) const {
    const Window* w = Find(id);
    return w && w->visible;
}

// With no sibling named, the Above mode puts the window on top of the whole stack.
void X11Backend::Restack(Window& w) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_conn, w.xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    ++m_stats.raises;
}

void X11Backend::OnRootChildChanged(xcb_window_t child, xcb_window_t above, bool onTop) {
    // Our own windows are skipped: otherwise two of them would answer each other's raises.
    if (Find(child)) return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    for (auto& [id, w] : m_windows) {
        // Kept on top, a window is covered only by one that comes to the top or lands right above it.
        if (!w.visible || !(onTop || above == w.xid)) continue;
        // The one-second span and its count are shared by all windows. A span ends only when a
        // covering change arrives more than a second after it began, not by a timer.
        if (now - m_raiseWindowStartNs > 1000000000) {
            m_raiseWindowStartNs = now;
            m_raisesInWindow = 0;
        }
        // Refused raises are counted too, so the count equals 31 once per span and the message is
        // logged once, however many more follow.
        if (++m_raisesInWindow > kMaxRaisesPerSecond) {
            if (m_raisesInWindow == kMaxRaisesPerSecond + 1) Log("x11: another window keeps raising itself; yielding");
            continue;
        }
        Restack(w);
    }
}

}  // namespace platform::x11

// Getting frames to the server: only what changed, through MIT-SHM when it works, otherwise
// through PutImage requests cut to the server's request size.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cost_meter.h"
#include "platform/log.h"
#include "platform/x11/x11_overlay.h"

namespace platform::x11 {

namespace {

constexpr std::size_t kPutImageHeader = sizeof(xcb_put_image_request_t);

/// True when every pixel of r lies in one of rects: slab by slab between their horizontal edges,
/// the rects crossing a slab must leave no gap across r.
bool CoveredBy(const std::vector<Rect>& rects, const Rect& r) {
    if (r.Empty()) return true;
    std::vector<int> edges{r.top, r.bottom};
    for (const Rect& c : rects) {
        if (c.top > r.top && c.top < r.bottom) edges.push_back(c.top);
        if (c.bottom > r.top && c.bottom < r.bottom) edges.push_back(c.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        spans.clear();
        for (const Rect& c : rects)
            if (c.top <= edges[i] && c.bottom >= edges[i + 1] && c.right > r.left && c.left < r.right)
                spans.emplace_back(c.left, c.right);
        std::sort(spans.begin(), spans.end());
        int reached = r.left;
        for (const auto& [left, right] : spans) {
            if (left > reached) break;
            reached = std::max(reached, right);
        }
        if (reached < r.right) return false;
    }
    return true;
}

/// A segment id means something only to a server on this machine.
bool LocalConnection(xcb_connection_t* conn) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(xcb_get_file_descriptor(conn), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    return addr.ss_family == AF_UNIX;
}

}  // namespace

ColourMode X11Backend::ModeFor(const Window& /*w*/) const {
    return m_argb && m_composited ? ColourMode::Premultiplied : ColourMode::Opaque;
}

bool X11Backend::UsesShm(WindowId id) const {
    const Window* w = Find(id);
    return w && w->shmAddr;
}

bool X11Backend::Shaped(WindowId id) const {
    const Window* w = Find(id);
    return w && w->shaped;
}

void X11Backend::Present(WindowId id, const FrameView& frame, const Rect& dirty) { PresentRegion(id, frame, &dirty, 1); }

void X11Backend::PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) {
    Window* w = Find(id);
    if (!w || m_lost) return;
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4 ||
        frame.stride % 4 != 0 || reinterpret_cast<std::uintptr_t>(frame.pixels) % 4 != 0) {
        Log("x11: frame refused (%dx%d, stride %d)", frame.width, frame.height, frame.stride);
        return;
    }
    ++m_stats.presents;
    const Rect bounds{0, 0, std::min(frame.width, w->width), std::min(frame.height, w->height)};
    const Rect whole{0, 0, w->width, w->height};
    const auto* src = reinterpret_cast<const std::uint32_t*>(frame.pixels);
    const int srcStride = frame.stride / 4;
    bool any = false;
    {
        CostScope cost(Cost::Diff);
        for (std::size_t i = 0; i < (m_options.fullPush ? 1 : count); ++i) {
            const Rect area = m_options.fullPush ? bounds : IntersectRects(dirty[i], bounds);
            if (area.Empty()) continue;
            // Only the box of what really differs from the kept frame goes on.
            const Rect changed =
                m_options.fullPush ? area : ChangedRect(src, srcStride, w->frame.data(), w->width, area);
            if (changed.Empty()) continue;
            if (w->shaped) {
                const Rect outline = MaskChangedRect(src, srcStride, w->frame.data(), w->width, changed,
                                                     m_options.shapeThreshold);
                if (!outline.Empty()) AddPending(w->maskPending, outline, whole);
            }
            for (int y = changed.top; y < changed.bottom; ++y) {
                std::memcpy(&w->frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(w->width) +
                                      static_cast<std::size_t>(changed.left)],
                            src + static_cast<std::ptrdiff_t>(y) * srcStride + changed.left,
                            static_cast<std::size_t>(changed.Width()) * 4);
            }
            AddPending(w->pending, changed, whole);
            any = true;
        }
    }
    if (any) Flush(*w);
}

void X11Backend::AddPending(std::vector<Rect>& list, const Rect& r, const Rect& whole) {
    // Frames merge while the server is busy; past a few dozen pieces one push of all is cheaper.
    constexpr std::size_t kMaxPieces = 64;
    if (list.size() == 1 && list[0] == whole) return;
    if (list.size() >= kMaxPieces) {
        list.assign(1, whole);
        return;
    }
    list.push_back(r);
}

void X11Backend::Flush(Window& w) {
    // Unmapped, the window keeps nothing; the shared image may still be read by the server.
    if (!w.visible || w.shmBusy || w.pending.empty()) return;
    std::vector<Rect> rects;
    rects.swap(w.pending);
    if (w.shaped && !w.maskPending.empty()) {
        // The outline first, so that the window does not show its old pixels in grown parts; the
        // Expose of what the outline adds asks for pixels that go right after.
        for (const Rect& r : w.maskPending) PushMaskPart(w, r);
        w.coverFirst = w.coverLast = ApplyOutline(w);
        w.covered = rects;
    }
    w.maskPending.clear();
    PushPixels(w, rects);
}

void X11Backend::PushPixels(Window& w, const std::vector<Rect>& rects) {
    CostScope cost(Cost::Push);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        ++m_stats.pushes;
        m_stats.pixelsPushed += static_cast<std::uint64_t>(r.Width()) * static_cast<std::uint64_t>(r.Height());
        if (w.shmAddr)
            PutShm(w, r, i + 1 == rects.size());
        else
            PutPlain(w, r);
    }
}

void X11Backend::PutShm(Window& w, const Rect& r, bool last) {
    const std::size_t stride = RowBytes(m_layout, w.width);
    std::uint8_t* dst = w.shmAddr + static_cast<std::size_t>(r.top) * stride +
                        static_cast<std::size_t>(r.left) * static_cast<std::size_t>(m_layout.bitsPerPixel / 8);
    ConvertRect(w.frame.data(), w.width, r, m_layout, ModeFor(w), dst, stride);
    // The last put of a flush asks for a completion event: the segment must not be rewritten
    // while the server reads it.
    xcb_shm_put_image(m_conn, w.xid, w.gc, static_cast<std::uint16_t>(w.width), static_cast<std::uint16_t>(w.height),
                      static_cast<std::uint16_t>(r.left), static_cast<std::uint16_t>(r.top),
                      static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height()),
                      static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top), m_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, w.shmSeg, 0);
    if (last) w.shmBusy = true;
    ++m_stats.shmPushes;
}

void X11Backend::PutPlain(Window& w, const Rect& r) {
    const std::size_t avail = m_maxRequestBytes > kPutImageHeader ? m_maxRequestBytes - kPutImageHeader : 0;
    const std::size_t padBytes = static_cast<std::size_t>(m_layout.scanlinePad / 8);
    // Columns in a strip narrow enough that one padded row fits a request.
    const auto maxCols = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(r.Width()),
        avail / padBytes * static_cast<std::size_t>(m_layout.scanlinePad) / static_cast<std::size_t>(m_layout.bitsPerPixel)));
    if (maxCols < 1) return;
    const ColourMode mode = ModeFor(w);
    for (int x0 = r.left; x0 < r.right; x0 += maxCols) {
        const int cols = std::min(maxCols, r.right - x0);
        const std::size_t rowBytes = RowBytes(m_layout, cols);
        const int rowsPer = static_cast<int>(std::max<std::size_t>(1, avail / rowBytes));
        for (int y0 = r.top; y0 < r.bottom; y0 += rowsPer) {
            const int rows = std::min(rowsPer, r.bottom - y0);
            const std::size_t len = rowBytes * static_cast<std::size_t>(rows);
            if (m_scratch.size() < len) m_scratch.resize(len);
            ConvertRect(w.frame.data(), w.width, Rect{x0, y0, x0 + cols, y0 + rows}, m_layout, mode,
                        m_scratch.data(), rowBytes);
            xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w.xid, w.gc, static_cast<std::uint16_t>(cols),
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x0),
                          static_cast<std::int16_t>(y0), 0, m_depth, static_cast<std::uint32_t>(len),
                          m_scratch.data());
            ++m_stats.plainRequests;
        }
    }
}

bool X11Backend::AttachShm(Window& w) {
    if (!LocalConnection(m_conn)) return false;
    const std::size_t size = RowBytes(m_layout, w.width) * static_cast<std::size_t>(w.height);
    const int shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0) {
        Log("x11: shmget of %zu bytes failed; using plain PutImage", size);
        return false;
    }
    void* addr = shmat(shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t seg = xcb_generate_id(m_conn);
    xcb_generic_error_t* err =
        xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, seg, static_cast<std::uint32_t>(shmid), 1));
    // Marked for removal now that both sides are attached (or the server refused): it goes
    // away with the last detach, even if this process dies.
    shmctl(shmid, IPC_RMID, nullptr);
    if (err) {
        Log("x11: the server cannot attach shared memory (X error %u); using plain PutImage", err->error_code);
        std::free(err);
        shmdt(addr);
        return false;
    }
    w.shmSeg = seg;
    w.shmAddr = static_cast<std::uint8_t*>(addr);
    return true;
}

void X11Backend::DetachShm(Window& w) {
    if (!w.shmAddr) return;
    if (!m_lost) xcb_shm_detach(m_conn, w.shmSeg);
    shmdt(w.shmAddr);
    w.shmAddr = nullptr;
    w.shmSeg = 0;
    w.shmBusy = false;
}

bool X11Backend::PixelsWaitForServer() const {
    for (const auto& [id, w] : m_windows)
        if (w.shmBusy && !w.pending.empty()) return true;
    return false;
}

void X11Backend::OnShmCompletion(xcb_drawable_t drawable, std::uint32_t segment) {
    Window* w = Find(drawable);
    // A segment replaced by a resize may still report; only the current one frees the window.
    if (!w || segment != w->shmSeg) return;
    w->shmBusy = false;
    Flush(*w);  // frames that came meanwhile
}

void X11Backend::OnExpose(Window& w, const Rect& r, bool last, std::uint16_t sequence) {
    // Sequence numbers wrap at 16 bits: within [first, last] modulo 2^16.
    const bool ours = static_cast<std::uint16_t>(sequence - w.coverFirst) <=
                      static_cast<std::uint16_t>(w.coverLast - w.coverFirst);
    const bool sent = ours && CoveredBy(w.covered, r);
    if (!sent) w.exposed = UnionRect(w.exposed, r);
    if (!last || w.exposed.Empty()) return;
    const Rect whole{0, 0, w.width, w.height};
    AddPending(w.pending, IntersectRects(w.exposed, whole), whole);
    w.exposed = Rect{};
    Flush(w);
}

}  // namespace platform::x11

// Frames to the compositor: two wl_shm buffers in one shared mapping, only what changed damaged,
// and a frame callback pacing the commits.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "platform/cost_meter.h"
#include "platform/log.h"
#include "platform/wayland/wayland_overlay.h"

namespace platform::wayland {

namespace {

// The listener data is the Window itself, so its address must hold while the callback lives.
// DropLayerSurface destroys a pending callback before the window goes.
const wl_callback_listener kFrameListener = {
    [](void* data, wl_callback*, std::uint32_t) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnFrameDone(*w);
    },
};

const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer* buffer) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnRelease(*w, buffer);
    },
};

// Source and destination share one layout of width pixels per row, so one offset serves both: with
// width 800, a rect at left 10, top 2 starts at pixel 1610. The rect must already lie inside both.
void CopyRect(std::uint32_t* dst, const std::uint32_t* src, int width, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(r.left);
        std::memcpy(dst + at, src + at, static_cast<std::size_t>(r.Width()) * 4);
    }
}

}  // namespace

// Expects no buffers in place: ResizeWindow and Rescale call FreeBuffers first. When it returns
// false w.pool stays null, which makes PresentRegion ignore frames for this window.
bool WaylandBackend::MakeBuffers(Window& w) {
    const int bw = w.width * w.scale;
    const int bh = w.height * w.scale;
    const std::size_t bufferBytes = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh) * 4;
    w.frame.assign(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
    const int fd = memfd_create("giftfx-frames", MFD_CLOEXEC);
    // One file holds both buffers back to back: a 400x300 window at scale 2 needs 800 * 600 * 4 =
    // 1,920,000 bytes per buffer, 3,840,000 in all, the second starting at byte 1,920,000.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bufferBytes * 2)) != 0) {
        if (fd >= 0) close(fd);
        Log("wayland: no shared memory for %dx%d frames", bw, bh);
        return false;
    }
    void* map = mmap(nullptr, bufferBytes * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, static_cast<std::int32_t>(bufferBytes * 2));
    close(fd);  // the pool holds its own reference
    w.pool = map;
    w.poolBytes = bufferBytes * 2;
    for (int i = 0; i < 2; ++i) {
        Buffer& b = w.buffers[i];
        // ARGB8888 is premultiplied, native byte order: the kit's frames as they are.
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(bufferBytes) * i, bw, bh, bw * 4,
                                             WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(b.buffer, &kBufferListener, &w);
        b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(map) + bufferBytes * static_cast<std::size_t>(i));
        b.held = false;
        b.stale.clear();  // a fresh mapping is zeros, as is the kept frame
    }
    // Buffers made from a pool keep its memory alive, so the pool object can go at once.
    wl_shm_pool_destroy(pool);
    Log("wayland: buffers %dx%d at scale %d", bw, bh, w.scale);
    return true;
}

// Resetting each Buffer also drops its held flag and stale list, which described the old memory.
// Running it twice does no harm, as every pointer is null after the first time.
void WaylandBackend::FreeBuffers(Window& w) {
    for (Buffer& b : w.buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b = Buffer{};
    }
    if (w.pool) munmap(w.pool, w.poolBytes);
    w.pool = nullptr;
    w.poolBytes = 0;
}

// Pieces may overlap and are not merged. A 33rd piece replaces the 32 before it with whole, and
// from then on further pieces are dropped because whole covers them.
void WaylandBackend::AddRect(std::vector<Rect>& list, const Rect& r, const Rect& whole) {
    // Past a few dozen pieces one rectangle of all is cheaper to copy and to damage.
    constexpr std::size_t kMaxPieces = 32;
    if (r.Empty() || (list.size() == 1 && list[0] == whole)) return;
    if (list.size() >= kMaxPieces) {
        list.assign(1, whole);
        return;
    }
    list.push_back(r);
}

void WaylandBackend::Present(WindowId id, const FrameView& frame, const Rect& dirty) { PresentRegion(id, frame, &dirty, 1); }

// Copies the changed pixels into the kept frame and notes them as damage, then lets Commit decide
// whether they go out now. A hidden or held-back window still takes them, so nothing is lost by
// waiting.
void WaylandBackend::PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) {
    Window* w = Find(id);
    if (!w || m_lost || !w->pool) return;
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4 ||
        frame.stride % 4 != 0 || reinterpret_cast<std::uintptr_t>(frame.pixels) % 4 != 0) {
        Log("wayland: frame refused (%dx%d, stride %d)", frame.width, frame.height, frame.stride);
        return;
    }
    ++m_stats.presents;
    const int bw = w->width * w->scale;
    const int bh = w->height * w->scale;
    const Rect whole{0, 0, bw, bh};
    // A frame of another size than the buffers, say one drawn before a rescale, is cut to the part
    // both have, so no copy runs past either.
    const Rect bounds{0, 0, std::min(frame.width, bw), std::min(frame.height, bh)};
    const auto* src = reinterpret_cast<const std::uint32_t*>(frame.pixels);
    const int srcStride = frame.stride / 4;
    {
        CostScope cost(Cost::Diff);
        for (std::size_t i = 0; i < count; ++i) {
            const Rect r = IntersectRects(dirty[i], bounds);
            if (r.Empty()) continue;
            for (int y = r.top; y < r.bottom; ++y) {
                std::memcpy(&w->frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) + static_cast<std::size_t>(r.left)],
                            src + static_cast<std::ptrdiff_t>(y) * srcStride + r.left, static_cast<std::size_t>(r.Width()) * 4);
            }
            AddRect(w->damage, r, whole);
            // Both buffers fall behind the kept frame, the held one too. Each catches up when its
            // own turn comes in Commit.
            for (Buffer& b : w->buffers) AddRect(b.stale, r, whole);
        }
    }
    if (w->visible && !w->layer) MakeLayerSurface(*w);  // closed by the compositor meanwhile
    Commit(*w);
}

void WaylandBackend::Commit(Window& w) {
    if (!w.visible || !w.configured || !w.layer) return;
    // Without a buffer on the surface it goes on even with no damage: this is how a window shown
    // again gets the kept frame back.
    if (w.attached && w.damage.empty()) return;
    if (w.frameCallback) {
        ++m_stats.heldBack;  // the newest frame goes when the compositor asks for one
        return;
    }
    Buffer* free = nullptr;
    for (Buffer& b : w.buffers)
        if (!b.held) {
            free = &b;
            break;
        }
    if (!free) {
        ++m_stats.heldBack;  // both are on screen or being read: the next release brings it
        return;
    }
    CostScope cost(Cost::Push);
    const int bw = w.width * w.scale;
    const int bh = w.height * w.scale;
    const Rect whole{0, 0, bw, bh};
    // The buffer may have missed several frames: if the last two went out through the other one,
    // its list holds the changes of both, and the copies bring it level with w.frame.
    for (const Rect& r : free->stale) CopyRect(free->pixels, w.frame.data(), bw, r);
    free->stale.clear();
    wl_surface_set_buffer_scale(w.surface, w.scale);
    wl_surface_attach(w.surface, free->buffer, 0, 0);
    // A newly mapped surface has no earlier content to build on, so the first commit damages
    // everything.
    if (!w.attached) w.damage.assign(1, whole);
    for (const Rect& r : w.damage) {
        wl_surface_damage_buffer(w.surface, r.left, r.top, r.Width(), r.Height());
        m_stats.pixelsDamaged += static_cast<std::uint64_t>(r.Width()) * static_cast<std::uint64_t>(r.Height());
    }
    w.damage.clear();
    // The frame request is part of the state the commit applies, so it has to come before
    // wl_surface_commit.
    w.frameCallback = wl_surface_frame(w.surface);
    wl_callback_add_listener(w.frameCallback, &kFrameListener, &w);
    wl_surface_commit(w.surface);
    free->held = true;
    w.attached = true;
    ++m_stats.commits;
    wl_display_flush(m_display);
}

// The callback fires once, so it is cleared first; otherwise Commit would still see one pending
// and hold back the waiting frame.
void WaylandBackend::OnFrameDone(Window& w) {
    if (w.frameCallback) wl_callback_destroy(w.frameCallback);
    w.frameCallback = nullptr;
    Commit(w);
}

// Sends a frame that was waiting for a free buffer. With no damage waiting, or a frame callback
// still pending, Commit sends nothing.
void WaylandBackend::OnRelease(Window& w, wl_buffer* buffer) {
    for (Buffer& b : w.buffers)
        if (b.buffer == buffer) b.held = false;
    Commit(w);
}

}  // namespace platform::wayland

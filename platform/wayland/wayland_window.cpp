// Surfaces: the layer surface, its empty input region, showing and hiding.
#include <wayland-client.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/wayland/wayland_overlay.h"
#include "platform/wayland/layer_shell.h"

namespace platform::wayland {

namespace {

const zwlr_layer_surface_v1_listener kLayerListener = {
    [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnConfigure(*w, serial, width, height);
    },
    [](void* data, zwlr_layer_surface_v1*) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnClosed(*w);
    },
};

const wl_surface_listener kSurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnSurfaceOutput(*w, output, true);
    },
    [](void* data, wl_surface*, wl_output* output) {
        auto* w = static_cast<WaylandBackend::Window*>(data);
        w->backend->OnSurfaceOutput(*w, output, false);
    },
};

}  // namespace

WindowId WaylandBackend::CreateWindow(int width, int height) {
    if (!m_display || m_lost || width <= 0 || height <= 0) return 0;
    auto w = std::make_unique<Window>();
    w->id = m_nextId++;
    w->backend = this;
    w->width = width;
    w->height = height;
    w->surface = wl_compositor_create_surface(m_compositor);
    wl_surface_add_listener(w->surface, &kSurfaceListener, w.get());
    // An empty region: no pointer or touch input lands on the overlay. (No region at all would
    // mean the whole surface takes input.)
    wl_region* none = wl_compositor_create_region(m_compositor);
    wl_surface_set_input_region(w->surface, none);
    wl_region_destroy(none);
    w->scale = DrawScale(*w);
    if (!MakeBuffers(*w)) {
        wl_surface_destroy(w->surface);
        return 0;
    }
    const WindowId id = w->id;
    m_windows.emplace(id, std::move(w));
    return id;
}

bool WaylandBackend::MakeLayerSurface(Window& w) {
    if (w.layer) return true;
    // No output named: the compositor puts it on the one the user works on.
    w.layer = zwlr_layer_shell_v1_get_layer_surface(m_layerShell, w.surface, nullptr,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "giftfx");
    if (!w.layer) return false;
    zwlr_layer_surface_v1_add_listener(w.layer, &kLayerListener, &w);
    zwlr_layer_surface_v1_set_size(w.layer, static_cast<std::uint32_t>(w.width), static_cast<std::uint32_t>(w.height));
    // No anchor: centred in the area that exclusive zones (panels) leave. A zone of 0 keeps it out
    // of the panels, and it reserves nothing itself.
    zwlr_layer_surface_v1_set_anchor(w.layer, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(w.layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(w.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // The first commit has no buffer: the compositor answers it with a configure.
    wl_surface_set_buffer_scale(w.surface, w.scale);
    wl_surface_commit(w.surface);
    return true;
}

void WaylandBackend::DropLayerSurface(Window& w) {
    if (w.frameCallback) {
        wl_callback_destroy(w.frameCallback);
        w.frameCallback = nullptr;
    }
    if (w.layer) zwlr_layer_surface_v1_destroy(w.layer);
    w.layer = nullptr;
    w.configured = false;
    w.attached = false;
}

void WaylandBackend::ReleaseWindow(Window& w) {
    DropLayerSurface(w);
    FreeBuffers(w);
    if (w.surface) wl_surface_destroy(w.surface);
    w.surface = nullptr;
}

void WaylandBackend::DestroyWindow(WindowId id) {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    Log("wayland: presents %llu, commits %llu, pixels damaged %llu, held back %llu",
        static_cast<unsigned long long>(m_stats.presents), static_cast<unsigned long long>(m_stats.commits),
        static_cast<unsigned long long>(m_stats.pixelsDamaged), static_cast<unsigned long long>(m_stats.heldBack));
    ReleaseWindow(*it->second);  // on a lost connection this only frees what is ours
    m_windows.erase(it);
    if (!m_lost) wl_display_flush(m_display);
}

void WaylandBackend::MoveWindow(WindowId /*id*/, int /*x*/, int /*y*/) {
    // The compositor places layer surfaces: centred in the space panels leave.
}

void WaylandBackend::ResizeWindow(WindowId id, int width, int height) {
    Window* w = Find(id);
    if (!w || m_lost || width <= 0 || height <= 0 || (width == w->width && height == w->height)) return;
    FreeBuffers(*w);
    w->width = width;
    w->height = height;
    w->scale = DrawScale(*w);
    w->damage.clear();
    if (!MakeBuffers(*w)) return;
    if (w->layer) {
        zwlr_layer_surface_v1_set_size(w->layer, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        w->attached = false;  // the next commit damages all of it
        wl_surface_commit(w->surface);
    }
}

void WaylandBackend::ShowWindow(WindowId id, bool show) {
    Window* w = Find(id);
    if (!w || m_lost || w->visible == show) return;
    w->visible = show;
    if (show) {
        // Mapped again from scratch: a new layer surface, a configure, then the newest frame.
        if (!MakeLayerSurface(*w)) Log("wayland: the layer surface could not be made");
    } else {
        // A null buffer unmaps the surface; the layer surface goes with it (mapping it again needs
        // a fresh configure anyway).
        wl_surface_attach(w->surface, nullptr, 0, 0);
        wl_surface_commit(w->surface);
        DropLayerSurface(*w);
    }
    wl_display_flush(m_display);
}

void WaylandBackend::RaiseWindow(WindowId /*id*/) {
    // The overlay layer is above every window, fullscreen ones too.
}

bool WaylandBackend::IsVisible(WindowId id) const {
    const Window* w = Find(id);
    return w && w->visible;
}

void WaylandBackend::OnConfigure(Window& w, std::uint32_t serial, std::uint32_t /*width*/, std::uint32_t /*height*/) {
    // The size asked for is kept: with no anchors the compositor never stretches it.
    zwlr_layer_surface_v1_ack_configure(w.layer, serial);
    const bool first = !w.configured;
    w.configured = true;
    if (first) {
        w.attached = false;
        Commit(w);
    }
}

void WaylandBackend::OnClosed(Window& w) {
    // The compositor took it away (its output went). The next frame asks for a new one: at the
    // frame rate at most, should the compositor have no output to give it.
    Log("wayland: the compositor closed the overlay surface");
    DropLayerSurface(w);
}

}  // namespace platform::wayland

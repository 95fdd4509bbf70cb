// Outputs: their scales and sizes, the scale frames are drawn at, and the work area.
#include <wayland-client.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/wayland/wayland_overlay.h"

namespace platform::wayland {

namespace {

WaylandBackend* BackendOf(void* data) { return static_cast<WaylandBackend*>(data); }

const wl_output_listener kOutputListener = {
    // geometry
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    // mode
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT) BackendOf(data)->OnOutputMode(output, width, height);
    },
    // done
    [](void*, wl_output*) {},
    // scale
    [](void* data, wl_output* output, std::int32_t factor) { BackendOf(data)->OnOutputScale(output, factor); },
    // name, description (version 4; not bound)
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

}  // namespace

void WaylandBackend::BindOutput(std::uint32_t name, std::uint32_t version) {
    // Version 2 brought the scale; 3 the release request.
    if (version < 2) return;
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(
        wl_registry_bind(m_registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 3)));
    wl_output_add_listener(o.output, &kOutputListener, this);
    m_outputs.push_back(o);
}

void WaylandBackend::ReleaseOutput(Output& o) {
    if (!o.output) return;
    if (!m_lost && wl_output_get_version(o.output) >= 3) wl_output_release(o.output);
    else wl_output_destroy(o.output);
    o.output = nullptr;
}

void WaylandBackend::OnOutputScale(wl_output* output, int scale) {
    for (Output& o : m_outputs)
        if (o.output == output) o.scale = std::max(1, scale);
}

void WaylandBackend::OnOutputMode(wl_output* output, int width, int height) {
    for (Output& o : m_outputs)
        if (o.output == output) {
            o.modeWidth = width;
            o.modeHeight = height;
        }
}

void WaylandBackend::OnSurfaceOutput(Window& w, wl_output* output, bool entered) {
    std::erase(w.entered, output);
    if (entered) w.entered.push_back(output);
    Log("wayland: the overlay is on %zu output(s), scale %d", w.entered.size(), OutputScale(w));
    Rescale(w);
}

void WaylandBackend::Rescale(Window& w) {
    const int scale = DrawScale(w);
    if (scale == w.scale || m_lost) return;
    // Buffers of the new size; the kit composes its next frame at the new scale, whole.
    FreeBuffers(w);
    w.scale = scale;
    w.damage.clear();
    if (!MakeBuffers(w)) return;
    w.attached = false;
    if (m_listener) m_listener->OnExpose(w.id);
}

double WaylandBackend::Scale(WindowId id) const {
    const Window* w = Find(id);
    return w ? w->scale : 1.0;
}

int WaylandBackend::OutputScale(const Window& w) const {
    // The largest scale of the outputs it is on; before it is on any, the largest of all.
    int scale = 1;
    for (const Output& o : m_outputs) {
        if (w.entered.empty() || std::find(w.entered.begin(), w.entered.end(), o.output) != w.entered.end())
            scale = std::max(scale, o.scale);
    }
    return scale;
}

int WaylandBackend::DrawScale(const Window& w) const {
    // The kit composes at the scale the backend reports (Scale), so buffers hold device pixels and
    // the compositor shows them one for one: buffers, damage and buffer_scale all follow from it.
    return OutputScale(w);
}

Rect WaylandBackend::WorkArea() const {
    // Layer surfaces are placed by the compositor; this only tells the kit how much room there is
    // (the first output's size in surface units).
    for (const Output& o : m_outputs) {
        if (o.modeWidth > 0 && o.modeHeight > 0) return Rect{0, 0, o.modeWidth / o.scale, o.modeHeight / o.scale};
    }
    return Rect{0, 0, 1920, 1080};
}

}  // namespace platform::wayland

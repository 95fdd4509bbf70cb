// Connecting, the registry, joining the event loop and noticing that the compositor is gone.
#include "platform/wayland/wayland_backend.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/wayland/wayland_overlay.h"
#include "platform/wayland/layer_shell.h"

namespace platform {

std::unique_ptr<WindowBackend> CreateWaylandBackend() { return std::make_unique<wayland::WaylandBackend>(); }

bool WaylandLayerShellOffered() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool offered = false;
    static const wl_registry_listener kListener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &offered);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

}  // namespace platform

namespace platform::wayland {

namespace {

// How long the compositor's events may wait for a timer that is due anyway (as on X11): a frame at
// the slowest frame rate. Not while a frame waits for a buffer release or a frame callback.
constexpr std::uint32_t kEventDelayMs = 80;

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        static_cast<WaylandBackend*>(data)->OnGlobal(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) { static_cast<WaylandBackend*>(data)->OnGlobalRemove(name); },
};

}  // namespace

WaylandBackend::~WaylandBackend() {
    // The loop may already be gone (or outlive us): its callbacks find the link cleared.
    if (m_link) m_link->backend = nullptr;
    if (!m_display) return;
    for (auto& [id, w] : m_windows) ReleaseWindow(*w);
    m_windows.clear();
    for (Output& o : m_outputs) ReleaseOutput(o);
    if (m_layerShell) {
        if (m_layerShellVersion >= 3) zwlr_layer_shell_v1_destroy(m_layerShell);
        else wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_layerShell));
    }
    if (m_shm) wl_shm_destroy(m_shm);
    if (m_compositor) wl_compositor_destroy(m_compositor);
    if (m_registry) wl_registry_destroy(m_registry);
    if (!m_lost) wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

bool WaylandBackend::Open(EventLoop& loop, std::string* error) {
    if (m_display) return !m_lost;
    if (!Connect(error)) return false;
    m_link = std::make_shared<LoopLink>(LoopLink{this, &loop, 0});
    m_link->watch = loop.AddWatch(wl_display_get_fd(m_display), POLLIN, [link = m_link](short revents) {
        if (link->backend) {
            link->backend->Pump((revents & (POLLIN | POLLHUP | POLLERR)) != 0);
        } else if (link->watch) {
            // The backend went and closed the socket: stop polling it.
            link->loop->RemoveWatch(link->watch);
            link->watch = 0;
        }
    });
    // Events read during a round trip wait in libwayland's queue, where the descriptor does not
    // show them; requests wait in its buffer until flushed. Both are taken care of before every sleep.
    loop.AddPrepareHook([link = m_link] {
        WaylandBackend* b = link->backend;
        if (!b) return;
        b->Pump(false);
        if (!link->watch) return;
        link->loop->ModifyWatch(link->watch, static_cast<short>(POLLIN | (b->m_wantsWrite ? POLLOUT : 0)));
        bool waiting = false;
        for (const auto& [id, w] : b->m_windows)
            waiting = waiting || (w->visible && !w->damage.empty());
        link->loop->SetWatchDelay(link->watch, waiting ? 0 : kEventDelayMs);
    });
    return true;
}

bool WaylandBackend::Connect(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const char* env = std::getenv("WAYLAND_DISPLAY");
    const std::string name = env && *env ? env : "wayland-0";
    m_display = wl_display_connect(nullptr);
    if (!m_display) return fail("cannot connect to the Wayland display \"" + name + "\"");
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // The globals, then the first events of those bound (the outputs' modes and scales).
    if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0)
        return fail("the Wayland connection to \"" + name + "\" failed during setup");
    if (!m_compositor || !m_shm) return fail("the Wayland compositor offers no wl_compositor 4 or no wl_shm");
    if (!m_layerShell) {
        return fail("the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1), which the overlay needs; "
                    "GNOME has none: use GIFTFX_BACKEND=x11 there (through Xwayland)");
    }
    int scale = 1;
    for (const Output& o : m_outputs) scale = std::max(scale, o.scale);
    Log("wayland: display \"%s\", layer-shell %u, %zu output(s), largest scale %d", name.c_str(),
        m_layerShellVersion, m_outputs.size(), scale);
    return true;
}

void WaylandBackend::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        // damage_buffer came with version 4.
        m_compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        m_shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        m_layerShellVersion = std::min<std::uint32_t>(version, 4);
        m_layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, m_layerShellVersion));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        BindOutput(name, version);
    }
}

void WaylandBackend::OnGlobalRemove(std::uint32_t name) {
    auto it = std::find_if(m_outputs.begin(), m_outputs.end(), [name](const Output& o) { return o.name == name; });
    if (it == m_outputs.end()) return;
    for (auto& [id, w] : m_windows) std::erase(w->entered, it->output);
    ReleaseOutput(*it);
    m_outputs.erase(it);
}

void WaylandBackend::Pump(bool readable) {
    if (!m_display || m_lost) return;
    // Events already queued go first; then the descriptor is read, when it has something.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0) return CheckConnection(true);
    }
    if (readable) {
        if (wl_display_read_events(m_display) < 0) return CheckConnection(true);
    } else {
        wl_display_cancel_read(m_display);
    }
    if (wl_display_dispatch_pending(m_display) < 0) return CheckConnection(true);
    m_wantsWrite = false;
    if (wl_display_flush(m_display) < 0) {
        if (errno == EAGAIN) m_wantsWrite = true;
        else return CheckConnection(true);
    }
    CheckConnection(false);
}

void WaylandBackend::CheckConnection(bool failed) {
    if (m_lost || !m_display) return;
    // A closed socket may show as a failed read or flush before libwayland records an error.
    const int err = wl_display_get_error(m_display);
    if (err == 0 && !failed) return;
    m_lost = true;
    if (m_link && m_link->watch) {
        m_link->loop->RemoveWatch(m_link->watch);  // a dead socket would wake poll() forever
        m_link->watch = 0;
    }
    const std::string why = err == EPROTO ? "the Wayland compositor reported a protocol error"
                                          : "the Wayland connection was lost";
    Log("wayland: %s (%s)", why.c_str(), std::strerror(err ? err : errno));
    if (m_listener) m_listener->OnBackendLost(why);
}

WaylandBackend::Window* WaylandBackend::Find(WindowId id) {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.get();
}

const WaylandBackend::Window* WaylandBackend::Find(WindowId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.get();
}

}  // namespace platform::wayland

#include <cstdlib>

#include "platform/headless_backend.h"
#include "platform/window_backend.h"
#include "platform/x11/x11_backend.h"
#if GIFTFX_HAVE_WAYLAND
#include "platform/wayland/wayland_backend.h"
#endif

namespace platform {

std::unique_ptr<WindowBackend> CreateBackend(const std::string& name) {
    if (name == "headless") return std::make_unique<HeadlessBackend>();
    if (name == "x11") return CreateX11Backend();
#if GIFTFX_HAVE_WAYLAND
    if (name == "wayland") return CreateWaylandBackend();
#endif
    return nullptr;
}

std::string DefaultBackendName() {
    const char* env = std::getenv("GIFTFX_BACKEND");
    if (env && *env) return env;
#if GIFTFX_HAVE_WAYLAND
    // A Wayland session whose compositor has layer-shell gets the native overlay; others (GNOME)
    // keep the X11 one through Xwayland.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && WaylandLayerShellOffered()) return "wayland";
#endif
    const char* display = std::getenv("DISPLAY");
    if (display && *display && CreateX11Backend() != nullptr) return "x11";
    return "headless";
}

}  // namespace platform

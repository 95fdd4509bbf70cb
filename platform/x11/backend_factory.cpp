#include <cstdlib>

#include "platform/headless_backend.h"
#include "platform/window_backend.h"
#include "platform/x11/x11_backend.h"

namespace platform {

std::unique_ptr<WindowBackend> CreateBackend(const std::string& name) {
    if (name == "headless") return std::make_unique<HeadlessBackend>();
    if (name == "x11") return CreateX11Backend();
    return nullptr;
}

std::string DefaultBackendName() {
    const char* env = std::getenv("GIFTFX_BACKEND");
    if (env && *env) return env;
    const char* display = std::getenv("DISPLAY");
    if (display && *display && CreateX11Backend() != nullptr) return "x11";
    return "headless";
}

}  // namespace platform

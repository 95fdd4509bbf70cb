#include <cstdlib>

#include "platform/headless_backend.h"
#include "platform/window_backend.h"

namespace platform {

// The layered overlay window joins the headless backend here.
std::unique_ptr<WindowBackend> CreateBackend(const std::string& name) {
    if (name == "headless") return std::make_unique<HeadlessBackend>();
    return nullptr;
}

std::string DefaultBackendName() {
    const char* env = std::getenv("GIFTFX_BACKEND");
    if (env && *env) return env;
    return "headless";
}

}  // namespace platform

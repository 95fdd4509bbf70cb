/*
 * Picks the window backend by name: an unknown name gives null, and the default is GIFTFX_BACKEND
 * when set and not empty, otherwise win32.
 */
#include <cstdlib>

#include "platform/headless_backend.h"
#include "platform/win32/win32_backend.h"
#include "platform/window_backend.h"

namespace platform {

std::unique_ptr<WindowBackend> CreateBackend(const std::string& name) {
    if (name == "headless") return std::make_unique<HeadlessBackend>();
    if (name == "win32") return CreateWin32Backend();
    return nullptr;
}

std::string DefaultBackendName() {
    const char* env = std::getenv("GIFTFX_BACKEND");
    if (env && *env) return env;
    return "win32";
}

}  // namespace platform

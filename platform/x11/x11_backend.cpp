#include "platform/x11/x11_backend.h"

namespace platform {

// Placeholder until the xcb backend lands: no X11 backend is available yet.
std::unique_ptr<WindowBackend> CreateX11Backend() { return nullptr; }

}  // namespace platform

#pragma once
#include <memory>

#include "platform/window_backend.h"

namespace platform {

/// The X11 (xcb) backend: a depth-32 override-redirect overlay window.
std::unique_ptr<WindowBackend> CreateX11Backend();

}  // namespace platform

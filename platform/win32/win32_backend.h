#pragma once
// The Windows window backend: layered, topmost, click-through tool windows that never take focus.
#include <memory>

#include "platform/window_backend.h"

namespace platform {

std::unique_ptr<WindowBackend> CreateWin32Backend();

}  // namespace platform

#pragma once
#include <memory>

#include "platform/window_backend.h"

namespace platform {

/// The Wayland backend: a wlr layer-shell overlay surface.
std::unique_ptr<WindowBackend> CreateWaylandBackend();
/// True when the compositor $WAYLAND_DISPLAY names can be reached and offers layer-shell (one
/// round trip on a connection of its own).
bool WaylandLayerShellOffered();

}  // namespace platform

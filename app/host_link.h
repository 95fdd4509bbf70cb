#pragma once
// The host socket bound to the effect window: each host message reaches the window as the
// WM_COPYDATA it stands for.
#include "platform/event_loop.h"
#include "platform/types.h"

/// Binds the socket and starts serving; call only after RegisterInstance returned true.
/// False (with a diagnostic) when the socket can't be bound; the process then runs unreachable.
bool StartHostLink(platform::EventLoop& loop, platform::WindowId hwnd);
/// Closes the connections and removes the socket; call at orderly exit, while the loop lives.
void StopHostLink();

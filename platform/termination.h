#pragma once
// Orderly ending on SIGTERM, SIGINT and SIGHUP; SIGPIPE ignored.
#include <functional>

namespace platform {

class EventLoop;

/// Installs handlers for SIGTERM, SIGINT and SIGHUP that wake the loop through a self-pipe;
/// onSignal then runs on the loop thread with the signal number (once per signal received).
/// SIGPIPE is ignored, so a peer that vanishes gives EPIPE instead of ending the process.
/// Installing again replaces the previous loop and callback. False when the pipe or a handler
/// could not be set up.
bool InstallTerminationHandler(EventLoop& loop, std::function<void(int)> onSignal);

/// Restores the default actions and stops watching (tests; a process never needs it).
void RemoveTerminationHandler();

}  // namespace platform

// Windows: Ctrl+C, Ctrl+Break and the console's closing end the process as a signal does elsewhere:
// the callback runs on the loop's thread (it posts WM_CLOSE to the window). WM_CLOSE from another
// process and the session's end reach the window itself (win32_backend.cpp).
#include "platform/event_loop.h"
#include "platform/termination.h"
#include "platform/win32/win32_native.h"

namespace platform {

namespace {

struct Installed {
    EventLoop* loop = nullptr;
    EventLoop::WatchId watch = 0;
};
Installed g_installed;

}  // namespace

bool InstallTerminationHandler(EventLoop& loop, std::function<void(int)> onSignal) {
    if (g_installed.loop != nullptr) g_installed.loop->RemoveWatch(g_installed.watch);
    g_installed.loop = &loop;
    // The console's events come as thread messages: the loop must wait on its queue.
    g_installed.watch = loop.AddWatch(win32::kMessageQueueDescriptor, 1, [](short) { win32::PumpMessages(); });
    return win32::WatchConsoleControl(std::move(onSignal));
}

void RemoveTerminationHandler() {
    win32::WatchConsoleControl(nullptr);
    if (g_installed.loop != nullptr) g_installed.loop->RemoveWatch(g_installed.watch);
    g_installed = Installed{};
}

}  // namespace platform

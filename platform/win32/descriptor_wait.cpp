#include "platform/descriptor_wait.h"

#include "platform/win32/win32_native.h"

namespace platform {

// On Windows the only thing the loop watches is the thread's message queue (the window's host
// messages, the console's control events); it stands among the descriptors as
// kMessageQueueDescriptor. Without it (a headless run) the wait only sleeps until the next timer.
int WaitForDescriptors(std::vector<WaitDescriptor>& fds, std::int64_t timeoutNs) {
    bool queue = false;
    for (WaitDescriptor& d : fds) {
        d.revents = 0;
        queue = queue || d.fd == win32::kMessageQueueDescriptor;
    }
    const std::int64_t ms = timeoutNs < 0 ? -1 : (timeoutNs + 999999) / 1000000;
    if (!queue) {
        win32::SleepMs(ms);
        return 0;
    }
    if (!win32::WaitForMessages(ms)) return 0;
    int ready = 0;
    for (WaitDescriptor& d : fds) {
        if (d.fd != win32::kMessageQueueDescriptor) continue;
        d.revents = d.events;
        ++ready;
    }
    return ready;
}

}  // namespace platform

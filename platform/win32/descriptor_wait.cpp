#include "platform/descriptor_wait.h"

#include <windows.h>

namespace platform {

// Nothing on Windows watches descriptors: the host link there arrives as window messages, which the
// message-aware wait of the real window delivers. A headless run only sleeps until its next timer.
int WaitForDescriptors(std::vector<WaitDescriptor>& fds, std::int64_t timeoutNs) {
    for (WaitDescriptor& d : fds) d.revents = 0;
    if (timeoutNs < 0) {
        ::Sleep(INFINITE);
        return 0;
    }
    const std::int64_t ms = (timeoutNs + 999999) / 1000000;
    ::Sleep(static_cast<DWORD>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
    return 0;
}

}  // namespace platform

/*
 * Waits for descriptor events with ppoll, whose timespec keeps the nanoseconds of the timeout.
 */
#include "platform/descriptor_wait.h"

#include <poll.h>

#include <cstddef>

#include <ctime>

namespace platform {

static_assert(sizeof(WaitDescriptor) == sizeof(pollfd) && offsetof(WaitDescriptor, fd) == offsetof(pollfd, fd) &&
                  offsetof(WaitDescriptor, events) == offsetof(pollfd, events) &&
                  offsetof(WaitDescriptor, revents) == offsetof(pollfd, revents),
              "WaitDescriptor is handed to ppoll as a pollfd");

int WaitForDescriptors(std::vector<WaitDescriptor>& fds, std::int64_t timeoutNs) {
    timespec ts{};
    timespec* tsp = nullptr;
    // A negative timeout leaves tsp null and waits without limit; 1500000000 becomes 1 s plus
    // 500000000 ns.
    if (timeoutNs >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
        ts.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
        tsp = &ts;
    }
    const int n = ppoll(reinterpret_cast<pollfd*>(fds.data()), fds.size(), tsp, nullptr);
    // A failed wait, such as one a signal interrupts, counts as nothing ready.
    return n < 0 ? 0 : n;
}

}  // namespace platform

#pragma once
// The event loop's sleep: until a watched descriptor is ready or a timeout passes.
#include <cstdint>
#include <vector>

namespace platform {

/// A descriptor and the poll() events wanted; revents is filled in by the wait.
struct WaitDescriptor {
    int fd;
    short events;
    short revents;
};

/// Waits until one of fds is ready or timeoutNs has passed (-1: no limit, 0: just look); returns how many
/// are ready (0 on timeout or interruption).
int WaitForDescriptors(std::vector<WaitDescriptor>& fds, std::int64_t timeoutNs);

}  // namespace platform

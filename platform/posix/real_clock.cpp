/*
 * Reads a monotonic clock in nanoseconds, which setting the system's time doesn't make jump, and
 * the calendar time in whole seconds.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

std::int64_t RealClock::NowNs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t RealClock::WallSeconds() const { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace platform

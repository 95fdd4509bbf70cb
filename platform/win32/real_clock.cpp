#include <windows.h>

#include <ctime>

#include "platform/clock.h"

namespace platform {

std::int64_t RealClock::NowNs() const {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);  // never fails on XP and later
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c{};
    ::QueryPerformanceCounter(&c);
    const std::int64_t ticks = c.QuadPart;
    // Split so that the product can't overflow after years of uptime.
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

std::int64_t RealClock::WallSeconds() const { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace platform

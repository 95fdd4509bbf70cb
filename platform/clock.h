#pragma once
// Time is a parameter: the event loop and everything that reads the time take a Clock.
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    /// Monotonic time in nanoseconds.
    virtual std::int64_t NowNs() const = 0;
    /// Wall-clock seconds (what time() gives); seeds pseudo-random generators.
    virtual std::int64_t WallSeconds() const = 0;
    /// A virtual clock jumps to a deadline instead of sleeping for it.
    virtual bool IsVirtual() const { return false; }
    /// Moves a virtual clock forward to ns (never back). No effect on the real clock.
    virtual void AdvanceTo(std::int64_t /*ns*/) {}

    std::int64_t NowMs() const { return NowNs() / 1000000; }
};

/// The system's monotonic clock (CLOCK_MONOTONIC, QueryPerformanceCounter) and time().
class RealClock final : public Clock {
public:
    std::int64_t NowNs() const override;
    std::int64_t WallSeconds() const override;
};

/// Starts at 0 ns and at a fixed wall time; moves only when told to (or when the loop sleeps).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t wallEpochSeconds = 1700000000) : m_epoch(wallEpochSeconds) {}
    std::int64_t NowNs() const override { return m_now; }
    std::int64_t WallSeconds() const override { return m_epoch + m_now / 1000000000; }
    bool IsVirtual() const override { return true; }
    void AdvanceTo(std::int64_t ns) override {
        if (ns > m_now) m_now = ns;
    }
    void AdvanceMs(std::int64_t ms) { AdvanceTo(m_now + ms * 1000000); }

private:
    std::int64_t m_epoch;
    std::int64_t m_now = 0;
};

}  // namespace platform

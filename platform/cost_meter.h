#pragma once
// Where the process's own time goes while an effect plays: composing, presenting (finding what
// changed, the shape mask, the push), the effect's start. Counted only while logging is on
// (GIFTFX_LOG=1), on the thread's CPU clock; an effect logs the totals when it finishes, with the
// process's CPU time since it started, and the benchmarks read them from that line.
#include <cstdint>

namespace platform {

struct CostTotals {
    std::uint64_t frames = 0;   ///< paints composed
    std::int64_t composeNs = 0;  ///< clear, the controls' paint, flush (the start's parts left out)
    // Presenting, wherever the backend does it (in Present or when the server lets it push):
    std::int64_t diffNs = 0;  ///< finding what changed and keeping the last frame
    std::int64_t maskNs = 0;  ///< building and sending the shape mask
    std::int64_t pushNs = 0;  ///< converting and sending pixels
    std::int64_t startNs = 0;    ///< the effect's start: its pictures, the banner's first layout
    std::uint64_t wakeups = 0;   ///< the event loop's sleeps (each ends in a wake-up)
    std::int64_t processCpuAtReset = 0;  ///< the whole process's CPU time when counting began
};

enum class Cost { Compose, Diff, Mask, Push, Start };

/// True when costs are counted (GIFTFX_LOG=1).
bool CostsEnabled();
CostTotals& Costs();
/// Starts counting afresh (an effect starts).
void ResetCosts();
/// Every effect start's time since the process began (never reset): what a paint that starts an
/// effect leaves out of its composing.
std::int64_t StartNsEver();
/// The calling thread's CPU time in nanoseconds.
std::int64_t ThreadCpuNs();
/// The whole process's CPU time in nanoseconds.
std::int64_t ProcessCpuNs();

/// Adds the thread CPU time of its lifetime to one of the totals (nothing when not counting).
class CostScope {
public:
    explicit CostScope(Cost what) : m_what(what), m_t0(CostsEnabled() ? ThreadCpuNs() : -1) {}
    ~CostScope();
    CostScope(const CostScope&) = delete;
    CostScope& operator=(const CostScope&) = delete;

private:
    Cost m_what;
    std::int64_t m_t0;
};

}  // namespace platform

/*
 * Accumulates CPU time per kind of work in one process-wide set of totals. Each scope object reads
 * the thread's CPU clock when created and adds the difference when destroyed, while a reset clears
 * the totals and notes the process's CPU time as the new baseline.
 */
#include "platform/cost_meter.h"

#include <ctime>

#include "platform/log.h"

namespace platform {

bool CostsEnabled() { return LogEnabled(); }

CostTotals& Costs() {
    static CostTotals totals;
    return totals;
}

namespace {
// Kept outside the totals so that ResetCosts leaves it alone.
std::int64_t g_startEver = 0;

std::int64_t CpuNs(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

void ResetCosts() {
    Costs() = CostTotals{};
    Costs().processCpuAtReset = ProcessCpuNs();
}

std::int64_t StartNsEver() { return g_startEver; }
std::int64_t ThreadCpuNs() { return CpuNs(CLOCK_THREAD_CPUTIME_ID); }
std::int64_t ProcessCpuNs() { return CpuNs(CLOCK_PROCESS_CPUTIME_ID); }

CostScope::~CostScope() {
    // A negative start means counting was off when the scope was opened.
    if (m_t0 < 0) return;
    const std::int64_t ns = ThreadCpuNs() - m_t0;
    CostTotals& t = Costs();
    switch (m_what) {
        case Cost::Compose: t.composeNs += ns; break;
        case Cost::Diff: t.diffNs += ns; break;
        case Cost::Mask: t.maskNs += ns; break;
        case Cost::Push: t.pushNs += ns; break;
        case Cost::Start:
            t.startNs += ns;
            g_startEver += ns;
            break;
    }
}

}  // namespace platform

/*
 * Runs a single queue of work for all windows: posted messages, paints, timers and descriptor
 * callbacks. Each step polls descriptors, then delivers at most one message, with posted messages
 * first, then quit, paints and timers. With nothing due, a step that may block runs the prepare
 * hooks and sleeps until the next deadline or descriptor event, or moves a virtual clock forward
 * instead. The run methods repeat that step until their own end condition holds.
 */
#include "platform/event_loop.h"

#include <algorithm>

#include "platform/cost_meter.h"
#include "platform/descriptor_wait.h"
#include "platform/messages.h"

namespace platform {

// An empty rectangle adds nothing; otherwise one at (0, 0) would stretch the union to the origin.
Rect UnionRect(const Rect& a, const Rect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Rect IntersectRects(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap would give inverted edges, so the result is reduced to all
    // zeros.
    if (r.Empty()) return Rect{};
    return r;
}

EventLoop::EventLoop(Clock& clock) : m_clock(clock) {}
EventLoop::~EventLoop() = default;

// The target is not owned and must unregister before it is destroyed.
void EventLoop::RegisterWindow(WindowId id, MessageTarget* target) { m_windows[id] = target; }

// Removes the window's queued messages, pending paint and timers too, so nothing is delivered
// later under this id.
void EventLoop::UnregisterWindow(WindowId id) {
    m_windows.erase(id);
    m_posted.erase(std::remove_if(m_posted.begin(), m_posted.end(),
                                  [id](const Posted& p) { return p.window == id; }),
                   m_posted.end());
    SetPaintPending(id, false);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [id](const Timer& t) { return t.window == id; }),
                   m_timers.end());
}

LRESULT EventLoop::SendMessage(WindowId id, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    auto it = m_windows.find(id);
    if (it == m_windows.end() || it->second == nullptr) return 0;
    return it->second->DispatchMessage(msg, wParam, lParam);
}

bool EventLoop::PostMessage(WindowId id, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(id)) return false;
    m_posted.push_back(Posted{id, msg, wParam, lParam});
    return true;
}

// Sets a flag without interrupting anything: messages already posted are still delivered before
// Step reports Quit, but pending paints and timers are not.
void EventLoop::PostQuit(int exitCode) {
    m_quit = true;
    m_exitCode = exitCode;
}

// A window appears at most once in the list, so several requests before the next paint merge into
// one WM_PAINT.
void EventLoop::SetPaintPending(WindowId id, bool pending) {
    auto it = std::find(m_paintPending.begin(), m_paintPending.end(), id);
    if (pending && it == m_paintPending.end()) {
        m_paintPending.push_back(id);
    } else if (!pending && it != m_paintPending.end()) {
        m_paintPending.erase(it);
    }
}

bool EventLoop::IsPaintPending(WindowId id) const {
    return std::find(m_paintPending.begin(), m_paintPending.end(), id) != m_paintPending.end();
}

bool EventLoop::SetTimer(WindowId id, WPARAM timerId, std::uint32_t periodMs) {
    if (!IsWindow(id)) return false;
    // A period of 0 is raised to 1 ms, which also keeps the division in Step from dividing by
    // zero.
    const std::int64_t period = std::max<std::int64_t>(1, periodMs) * 1000000;
    const std::int64_t due = m_clock.NowNs() + period;
    // Setting an existing timer restarts it with the new period instead of adding a second. Its
    // new serial places it behind other timers due at the same instant.
    for (Timer& t : m_timers) {
        if (t.window == id && t.id == timerId) {
            t.periodNs = period;
            t.dueNs = due;
            t.serial = ++m_timerSerial;
            return true;
        }
    }
    m_timers.push_back(Timer{id, timerId, period, due, ++m_timerSerial});
    return true;
}

bool EventLoop::KillTimer(WindowId id, WPARAM timerId) {
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.window == id && t.id == timerId; });
    if (it == m_timers.end()) return false;
    m_timers.erase(it);
    return true;
}

bool EventLoop::HasTimer(WindowId id, WPARAM timerId) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return t.window == id && t.id == timerId; });
}

EventLoop::WatchId EventLoop::AddWatch(int fd, short events, FdCallback callback) {
    const WatchId id = m_nextWatch++;
    m_watches[id] = Watch{fd, events, std::move(callback), false, 0};
    return id;
}

void EventLoop::ModifyWatch(WatchId watch, short events) {
    auto it = m_watches.find(watch);
    if (it != m_watches.end()) it->second.events = events;
}

void EventLoop::SetWatchDelay(WatchId watch, std::uint32_t maxDelayMs) {
    auto it = m_watches.find(watch);
    if (it != m_watches.end()) it->second.maxDelayNs = static_cast<std::int64_t>(maxDelayMs) * 1000000;
}

// Marks the watch and leaves erasing to the next poll. Until then a marked watch gets no callback,
// even if its descriptor was already found ready.
void EventLoop::RemoveWatch(WatchId watch) {
    auto it = m_watches.find(watch);
    if (it != m_watches.end()) it->second.removed = true;
}

void EventLoop::AddPrepareHook(std::function<void()> hook) { m_prepareHooks.push_back(std::move(hook)); }

bool EventLoop::PollDescriptors(std::int64_t timeoutNs) {
    // Reap watches removed since the last poll.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.removed) {
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    // Reused between polls: this runs before every delivery.
    std::vector<WaitDescriptor>& fds = m_pollFds;
    // Entry i here names the watch behind entry i of the descriptor list, so both must be filled
    // together.
    std::vector<WatchId>& ids = m_pollIds;
    fds.clear();
    ids.clear();
    for (const auto& [id, w] : m_watches) {
        // A sleep that ends within the descriptor's allowed delay need not watch it.
        if (timeoutNs > 0 && timeoutNs <= w.maxDelayNs) continue;
        // With an allowed delay of 8 ms, a 5 ms sleep leaves the descriptor out and a 20 ms sleep
        // includes it. Timeouts of 0 and -1 include every watch.
        fds.push_back(WaitDescriptor{w.fd, w.events, 0});
        ids.push_back(id);
    }
    if (WaitForDescriptors(fds, timeoutNs) <= 0) return false;
    bool any = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // Looked up again because an earlier callback in this round may have removed this watch.
        auto it = m_watches.find(ids[i]);
        if (it == m_watches.end() || it->second.removed) continue;
        any = true;
        // Copy: the callback may remove its own watch.
        FdCallback cb = it->second.callback;
        cb(fds[i].revents);
    }
    return any;
}

// Picks the earliest deadline that has passed; equal deadlines go to the timer set first. The
// pointer is valid until the timer list changes.
EventLoop::Timer* EventLoop::NextDueTimer() {
    const std::int64_t now = m_clock.NowNs();
    Timer* best = nullptr;
    for (Timer& t : m_timers) {
        if (t.dueNs > now) continue;
        if (!best || t.dueNs < best->dueNs || (t.dueNs == best->dueNs && t.serial < best->serial)) best = &t;
    }
    return best;
}

// Returns -1 when there are no timers.
std::int64_t EventLoop::NextDeadline() const {
    std::int64_t next = -1;
    for (const Timer& t : m_timers) {
        if (next < 0 || t.dueNs < next) next = t.dueNs;
    }
    return next;
}

EventLoop::StepResult EventLoop::Step(bool mayBlock) {
    // Looking without waiting on each step keeps a busy message queue from starving the
    // descriptors.
    if (!m_watches.empty()) PollDescriptors(0);

    if (!m_posted.empty()) {
        // Copied and removed before delivery, since the handler may post more messages or
        // unregister the window.
        Posted p = m_posted.front();
        m_posted.pop_front();
        if (m_observer) m_observer(p.window, p.msg, p.wParam, p.lParam);
        SendMessage(p.window, p.msg, p.wParam, p.lParam);
        return StepResult::Delivered;
    }
    if (m_quit) return StepResult::Quit;

    if (!m_paintPending.empty()) {
        const WindowId id = m_paintPending.front();
        // Cleared before delivery, so a repaint requested during WM_PAINT is queued anew and not
        // lost.
        m_paintPending.erase(m_paintPending.begin());
        if (m_observer) m_observer(id, WM_PAINT, 0, 0);
        SendMessage(id, WM_PAINT, 0, 0);
        return StepResult::Delivered;
    }

    if (Timer* t = NextDueTimer()) {
        // Copied out because the handler may kill the timer or add others, which would invalidate
        // the pointer.
        const WindowId window = t->window;
        const WPARAM id = t->id;
        const std::int64_t now = m_clock.NowNs();
        std::int64_t next = t->dueNs + t->periodNs;
        // Ticks missed during a delay are skipped while the rhythm is kept. With a deadline of
        // 100, a period of 10 and the time at 135, next starts at 110, gains 30 and becomes 140.
        if (next <= now) next += ((now - next) / t->periodNs + 1) * t->periodNs;
        t->dueNs = next;
        if (m_observer) m_observer(window, WM_TIMER, id, 0);
        SendMessage(window, WM_TIMER, id, 0);
        return StepResult::Delivered;
    }

    if (!mayBlock) return StepResult::Idle;

    for (auto& hook : m_prepareHooks) hook();
    // Hooks may have queued work, which must be handled before sleeping.
    if (!m_posted.empty() || !m_paintPending.empty() || m_quit) return StepResult::Delivered;

    const std::int64_t deadline = NextDeadline();
    bool liveWatches = false;
    for (const auto& [id, w] : m_watches) liveWatches = liveWatches || !w.removed;

    if (m_clock.IsVirtual()) {
        // Ready descriptors are served before virtual time jumps forward.
        if (liveWatches && PollDescriptors(0)) return StepResult::Delivered;
        if (deadline >= 0) {
            m_clock.AdvanceTo(deadline);
            // Nothing has been sent yet; the timer is now due and the next step delivers it.
            return StepResult::Delivered;
        }
        if (liveWatches) {
            PollDescriptors(-1);
            return StepResult::Delivered;
        }
        // No timer or live watch remains that could wake the loop, so waiting would never end.
        return StepResult::Stuck;
    }

    if (deadline < 0 && !liveWatches) return StepResult::Stuck;
    std::int64_t timeout = -1;
    // A deadline that passed in the meantime gives 0, so the poll returns at once and is not
    // counted as a wake-up.
    if (deadline >= 0) timeout = std::max<std::int64_t>(0, deadline - m_clock.NowNs());
    if (timeout != 0) ++Costs().wakeups;
    PollDescriptors(timeout);
    return StepResult::Delivered;
}

// Returns the code given to PostQuit, or -1 when nothing is left to wait for.
int EventLoop::Run() {
    for (;;) {
        switch (Step(true)) {
            case StepResult::Quit:
                return m_exitCode;
            case StepResult::Stuck:
                return -1;
            default:
                break;
        }
    }
}

bool EventLoop::RunUntil(const std::function<bool()>& pred) {
    if (pred()) return true;
    for (;;) {
        const StepResult r = Step(true);
        // The condition is tested once more, since the last work done may have fulfilled it.
        if (r == StepResult::Quit || r == StepResult::Stuck) return pred();
        if (pred()) return true;
    }
}

int EventLoop::RunPending() {
    // Counts delivered messages, including those that handlers add along the way. Descriptor
    // callbacks run too but are not counted themselves.
    int n = 0;
    while (Step(false) == StepResult::Delivered) ++n;
    return n;
}

}  // namespace platform

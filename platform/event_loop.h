#pragma once
// The one-thread event loop. It delivers in the order the windows above rely on:
//   1. file-descriptor events (the host channel: its messages are "sent" and handled at once; on
//      Windows the thread's message queue, where WM_COPYDATA arrives, stands among them),
//   2. posted messages, first in first out,
//   3. a paint for a window with pending paint,
//   4. one due timer.
// and sleeps until the next timer or descriptor, so an idle process uses no CPU.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/descriptor_wait.h"
#include "platform/types.h"

namespace platform {

/// Receives what the loop delivers to one window.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT DispatchMessage(std::uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
};

class EventLoop {
public:
    explicit EventLoop(Clock& clock);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock& GetClock() const { return m_clock; }

    // Windows.
    void RegisterWindow(WindowId id, MessageTarget* target);
    /// Forgets the window: its posted messages, pending paint and timers go with it.
    void UnregisterWindow(WindowId id);
    bool IsWindow(WindowId id) const { return m_windows.count(id) != 0; }

    /// Delivers a message at once (a sent message); 0 when the window is unknown.
    LRESULT SendMessage(WindowId id, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
    /// Queues a message behind those posted before it; false when the window is unknown.
    bool PostMessage(WindowId id, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
    /// Ends Run() once the messages already posted have been delivered.
    void PostQuit(int exitCode);

    /// Marks the window as needing a WM_PAINT; delivered when no posted message waits.
    void SetPaintPending(WindowId id, bool pending);
    bool IsPaintPending(WindowId id) const;

    /// Periodic window timer (id per window). Re-arming an existing id restarts it with the new
    /// period. A late timer fires once and is re-armed from its due time, skipping missed periods.
    bool SetTimer(WindowId id, WPARAM timerId, std::uint32_t periodMs);
    bool KillTimer(WindowId id, WPARAM timerId);
    bool HasTimer(WindowId id, WPARAM timerId) const;

    // File descriptors.
    using WatchId = int;
    using FdCallback = std::function<void(short revents)>;
    WatchId AddWatch(int fd, short events, FdCallback callback);
    void ModifyWatch(WatchId watch, short events);
    /// Lets the descriptor's events wait up to maxDelayMs (0, the default: none). While a timer is
    /// due within that delay the loop sleeps until the timer without watching this descriptor, and
    /// delivers what it holds first when it wakes (descriptors come before timers). One wake-up
    /// then serves both.
    void SetWatchDelay(WatchId watch, std::uint32_t maxDelayMs);
    void RemoveWatch(WatchId watch);
    /// Called each time before the loop sleeps (a backend drains its own event queue here).
    void AddPrepareHook(std::function<void()> hook);

    /// Seam for tools and tests: sees every delivery just before it happens (they time and count
    /// paints with it). Unset, it costs one test per delivery.
    using DispatchObserver = std::function<void(WindowId, std::uint32_t msg, WPARAM, LPARAM)>;
    void SetDispatchObserver(DispatchObserver observer) { m_observer = std::move(observer); }

    /// Runs until PostQuit; returns its exit code. Returns -1 if the loop would wait forever
    /// (nothing posted, no timer, no descriptor) -- a state a real process never reaches.
    int Run();
    /// Runs until pred() is true after a delivery, or until quit; true when pred() held.
    bool RunUntil(const std::function<bool()>& pred);
    /// Delivers everything due now without sleeping; returns the number of deliveries.
    int RunPending();

private:
    struct Timer {
        WindowId window;
        WPARAM id;
        std::int64_t periodNs;
        std::int64_t dueNs;
        std::uint64_t serial;
    };
    struct Posted {
        WindowId window;
        std::uint32_t msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Watch {
        int fd;
        short events;
        FdCallback callback;
        bool removed;
        std::int64_t maxDelayNs;
    };

    enum class StepResult { Delivered, Idle, Quit, Stuck };
    StepResult Step(bool mayBlock);
    bool PollDescriptors(std::int64_t timeoutNs);
    Timer* NextDueTimer();
    std::int64_t NextDeadline() const;

    Clock& m_clock;
    std::map<WindowId, MessageTarget*> m_windows;
    std::deque<Posted> m_posted;
    std::vector<WindowId> m_paintPending;
    std::vector<Timer> m_timers;
    std::uint64_t m_timerSerial = 0;
    std::map<WatchId, Watch> m_watches;
    WatchId m_nextWatch = 1;
    std::vector<std::function<void()>> m_prepareHooks;
    std::vector<WaitDescriptor> m_pollFds;
    std::vector<WatchId> m_pollIds;
    DispatchObserver m_observer;
    bool m_quit = false;
    int m_exitCode = 0;
};

}  // namespace platform

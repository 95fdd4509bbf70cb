/*
 * Checks in what order, and at what clock time, an EventLoop delivers posted messages, paints,
 * timers and watched descriptors. Message targets registered as window 1 note what reaches them.
 * On a VirtualClock time moves only when the test advances it or the loop jumps to the next due
 * timer, so exact stamps can be compared. The descriptor test needs a RealClock, a pipe and a
 * writer thread, and compares against a deadline instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include "platform/event_loop.h"
#include "platform/messages.h"

using namespace platform;

namespace {

struct Recorder : MessageTarget {
    EventLoop* loop = nullptr;
    std::vector<std::string> seen;
    LRESULT DispatchMessage(std::uint32_t msg, WPARAM w, LPARAM) override {
        // The stamp is read from the loop's clock at delivery, so an entry proves both order and
        // time. The loop pointer must be set before anything is delivered.
        const std::int64_t ms = loop->GetClock().NowMs();
        if (msg == WM_PAINT) seen.push_back("paint@" + std::to_string(ms));
        else if (msg == WM_TIMER) seen.push_back("timer" + std::to_string(w) + "@" + std::to_string(ms));
        else seen.push_back("msg" + std::to_string(msg) + "@" + std::to_string(ms));
        return 0;
    }
};

}  // namespace

TEST(EventLoop, PostedBeforePaintBeforeTimer) {
    VirtualClock clock;
    EventLoop loop(clock);
    Recorder r;
    r.loop = &loop;
    loop.RegisterWindow(1, &r);
    loop.SetTimer(1, 7, 10);
    clock.AdvanceMs(10);  // the timer is due
    loop.SetPaintPending(1, true);
    loop.PostMessage(1, WM_USER + 1, 0, 0);
    loop.PostMessage(1, WM_USER + 2, 0, 0);
    loop.RunPending();
    // WM_USER is 1024, hence 1025 and 1026. The timer was due before anything was posted and still
    // comes last.
    const std::vector<std::string> want = {"msg1025@10", "msg1026@10", "paint@10", "timer7@10"};
    EXPECT_EQ(r.seen, want);
}

TEST(EventLoop, LateTimerFiresOnceAndKeepsItsPhase) {
    VirtualClock clock;
    EventLoop loop(clock);
    Recorder r;
    r.loop = &loop;
    loop.RegisterWindow(1, &r);
    loop.SetTimer(1, 3, 40);
    clock.AdvanceMs(135);  // three periods late: one delivery, next due at 160
    loop.RunPending();
    ASSERT_EQ(r.seen.size(), 1u);
    // The phase runs 40, 80, 120, 160. Counting a fresh period from the late delivery would give
    // 175.
    loop.RunUntil([&] { return r.seen.size() == 2; });
    EXPECT_EQ(r.seen[1], "timer3@160");
}

TEST(EventLoop, QuitWaitsForPostedMessagesAndVirtualClockJumps) {
    VirtualClock clock;
    EventLoop loop(clock);
    struct Quitter : MessageTarget {
        EventLoop* loop;
        int ticks = 0;
        LRESULT DispatchMessage(std::uint32_t msg, WPARAM, LPARAM) override {
            if (msg == WM_TIMER && ++ticks == 11) {
                // Quit is posted ahead of WM_CLOSE on purpose: Run must still deliver the close
                // before it returns.
                loop->PostQuit(0);
                loop->PostMessage(1, WM_CLOSE, 0, 0);
            }
            if (msg == WM_CLOSE) closed = true;
            return 0;
        }
        bool closed = false;
    } q;
    q.loop = &loop;
    loop.RegisterWindow(1, &q);
    loop.SetTimer(1, 1126, 1000);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_TRUE(q.closed);
    EXPECT_EQ(clock.NowMs(), 11000);
}

TEST(EventLoop, NothingToWaitForIsReportedNotHung) {
    VirtualClock clock;
    EventLoop loop(clock);
    // With no timer, message or watch nothing could ever wake the loop, so Run returns -1 instead
    // of the quit code.
    EXPECT_EQ(loop.Run(), -1);
}

#ifndef _WIN32
// Descriptors are watched on POSIX only.
TEST(EventLoop, ADelayedDescriptorWaitsForATimerDueWithinItsDelayAndComesFirst) {
    struct Case {
        std::uint32_t delayMs;
        // Ready at about 5 ms, a delay of 300 would end near 305, past the timer at 200, so the
        // read shares the timer's wakeup. A delay of 100 ends near 105 and the read goes alone.
        bool waitsForTimer;
    };
    // The timer is due in 200 ms; the descriptor becomes ready after about 5 ms.
    for (const Case c : {Case{300, true}, Case{100, false}, Case{0, false}}) {
        SCOPED_TRACE(c.delayMs);
        RealClock clock;
        EventLoop loop(clock);
        Recorder r;
        r.loop = &loop;
        loop.RegisterWindow(1, &r);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::int64_t readNs = -1;
        const EventLoop::WatchId watch = loop.AddWatch(fds[0], POLLIN, [&](short) {
            char byte = 0;
            EXPECT_EQ(::read(fds[0], &byte, 1), 1);
            readNs = clock.NowNs();
            r.seen.push_back("fd");
        });
        loop.SetWatchDelay(watch, c.delayMs);
        loop.SetTimer(1, 7, 200);
        const std::int64_t dueNs = clock.NowNs() + 200 * 1000000LL;
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(::write(fds[1], "x", 1), 1);
        });
        loop.RunUntil([&] { return !r.seen.empty(); });
        // Joined before any ASSERT can return, since destroying a joinable thread ends the
        // process.
        writer.join();
        ASSERT_FALSE(r.seen.empty());
        EXPECT_EQ(r.seen[0], "fd") << "what the descriptor holds comes before the timer";
        if (c.waitsForTimer) {
            EXPECT_GE(readNs, dueNs) << "the loop woke for the descriptor alone";
            ASSERT_EQ(r.seen.size(), 2u);
            EXPECT_EQ(r.seen[1].rfind("timer7@", 0), 0u);
        } else {
            EXPECT_LT(readNs, dueNs);
            EXPECT_EQ(r.seen.size(), 1u);
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }
}
#endif

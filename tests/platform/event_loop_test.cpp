#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/messages.h"

using namespace platform;

namespace {

struct Recorder : MessageTarget {
    EventLoop* loop = nullptr;
    std::vector<std::string> seen;
    LRESULT DispatchMessage(std::uint32_t msg, WPARAM w, LPARAM) override {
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
    EXPECT_EQ(loop.Run(), -1);
}

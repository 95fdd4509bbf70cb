// The Win32 backend in this process: what reaches the host message handler, and what the loop makes
// of a close asked from outside. Needs a window system (wine_display.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/host_reply.h"
#include "platform/messages.h"
#include "platform/window_backend.h"
#include "tests/windows/native_sender.h"

using namespace platform;

namespace {

struct Recorder : MessageTarget {
    std::vector<std::uint32_t> messages;
    LRESULT DispatchMessage(std::uint32_t msg, WPARAM, LPARAM) override {
        messages.push_back(msg);
        return 0;
    }
};

struct Backend : ::testing::Test {
    void SetUp() override {
        backend = CreateBackend("win32");
        ASSERT_NE(backend, nullptr);
        std::string error;
        ASSERT_TRUE(backend->Open(loop, &error)) << error;
        window = backend->CreateNamedWindow(L"giftfx-backend-test", 200, 100);
        ASSERT_NE(window, 0u);
        loop.RegisterWindow(window, &recorder);
        // The sender learns its result on its own thread, a moment after the window answered: the
        // loop looks every 20 ms, and gives up after 15 s rather than hang.
        loop.SetTimer(window, 99, 20);
    }
    void TearDown() override {
        if (window) {
            loop.UnregisterWindow(window);
            backend->DestroyWindow(window);
        }
    }
    /// Runs the loop until the sender's call came back (or the limit passed).
    testing_win32::SendOutcome RunUntilAnswered(std::future<testing_win32::SendOutcome>& sent) {
        const auto ticks = [&] { return std::count(recorder.messages.begin(), recorder.messages.end(), WM_TIMER); };
        const auto limit = ticks() + 750;
        loop.RunUntil([&] {
            return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready || ticks() > limit;
        });
        return sent.get();
    }

    RealClock clock;
    EventLoop loop{clock};
    std::unique_ptr<WindowBackend> backend;
    WindowId window = 0;
    Recorder recorder;
};

TEST_F(Backend, CopyDataReachesTheHandlerFieldByFieldAndItsResultTheSender) {
    struct Seen {
        WindowId id = 0;
        WPARAM wParam = 0;
        std::uintptr_t dwData = 0;
        std::string bytes;
        bool nullData = false;
    };
    std::vector<Seen> seen;
    backend->SetHostMessageHandler([&](WindowId id, WPARAM wParam, const COPYDATASTRUCT& data) -> LRESULT {
        Seen s{id, wParam, data.dwData, {}, data.lpData == nullptr};
        if (data.lpData) s.bytes.assign(static_cast<const char*>(data.lpData), data.cbData);
        seen.push_back(s);
        return 42;
    });
    // Bytes as sent: no terminator added, none required, none cut at.
    const char text[] = {'a', 'b', '\0', 'c'};
    auto sent = testing_win32::SendCopyDataFromThread(window, 7, 0x1234, text, sizeof text);
    testing_win32::SendOutcome out = RunUntilAnswered(sent);
    ASSERT_TRUE(out.delivered);
    EXPECT_EQ(out.result, 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, window);
    EXPECT_EQ(seen[0].wParam, 7u);
    EXPECT_EQ(seen[0].dwData, 0x1234u);
    EXPECT_EQ(seen[0].bytes, std::string(text, sizeof text));

    // Nothing to carry: the handler still decides. (wine drops a WM_COPYDATA whose lpData is null
    // between threads; Windows passes it on.)
    auto empty = testing_win32::SendCopyDataFromThread(window, 1, 0, text, 0);
    out = RunUntilAnswered(empty);
    ASSERT_TRUE(out.delivered);
    EXPECT_EQ(out.result, 42);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].wParam, 1u);
    EXPECT_TRUE(seen[1].bytes.empty());

    // Without a handler the sender is told the window is not ready.
    backend->SetHostMessageHandler(nullptr);
    auto unheard = testing_win32::SendCopyDataFromThread(window, 0, 0, text, sizeof text);
    out = RunUntilAnswered(unheard);
    ASSERT_TRUE(out.delivered);
    EXPECT_EQ(out.result, static_cast<LRESULT>(HostReply::RejectedNotReady));
    EXPECT_EQ(seen.size(), 2u);
}

// The loop sleeps until something comes: a message another thread or process sends wakes it (its
// only timer is far off), as does a message posted to the window.
TEST_F(Backend, SentOrPostedMessagesWakeTheSleepingLoop) {
    loop.KillTimer(window, 99);
    loop.SetTimer(window, 99, 15000);
    bool handled = false;
    backend->SetHostMessageHandler([&](WindowId, WPARAM, const COPYDATASTRUCT&) -> LRESULT {
        handled = true;
        return 0;
    });
    const char text[] = "x";
    auto sent = testing_win32::SendCopyDataFromThread(window, 0, 0, text, 1);
    loop.RunUntil([&] { return handled || !recorder.messages.empty(); });
    EXPECT_TRUE(handled);
    EXPECT_TRUE(recorder.messages.empty()) << "woken by the timer, not by the message";
    EXPECT_TRUE(sent.get().delivered);
}

// WM_CLOSE from outside reaches the window through the loop, as a signal's does on Linux; the native
// window stays until the owner destroys it.
TEST_F(Backend, CloseFromOutsideIsPostedToTheLoop) {
    loop.KillTimer(window, 99);
    loop.SetTimer(window, 99, 15000);
    ASSERT_TRUE(testing_win32::PostNativeClose(window));
    loop.RunUntil([&] { return !recorder.messages.empty(); });
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.front(), WM_CLOSE);
}

}  // namespace

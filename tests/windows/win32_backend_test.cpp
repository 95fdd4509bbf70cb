// The Win32 backend in this process: what a host's WM_COPYDATA becomes, and what the loop makes
// of a close asked from outside. Needs a window system (wine_display.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/host_message.h"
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

// WM_COPYDATA is the host link's edge on Windows: it becomes a HostMessage (the clear command, or
// the text up to its first NUL, bounded), and the sink's reply, or Accepted for a queued text, goes
// back to the sender.
TEST_F(Backend, CopyDataBecomesAHostMessageAndTheSinksReplyReachesTheSender) {
    std::vector<HostMessage> seen;
    std::optional<HostReply> reply;
    backend->SetHostMessageSink([&](HostMessage message, HostAnswer answer) -> std::optional<HostReply> {
        EXPECT_FALSE(answer) << "a WM_COPYDATA sender waits for nothing after its call";
        seen.push_back(std::move(message));
        return reply;
    });
    const char text[] = {'a', 'b', '\0', 'c'};
    const std::string big(kHostMaxData + 1, 'x');
    struct Case {
        const char* name;
        WPARAM wParam;
        const char* data;
        std::size_t size;
        std::optional<HostReply> reply;  // the sink's
        LRESULT result;                  // the sender's
        bool reachesSink;
        bool clear;
        std::string bytes;
    } cases[] = {
        {"a text: cut at its NUL, queued", 7, text, sizeof text, std::nullopt, 0, true, false, "ab"},
        {"a text the sink refuses", 0, text, sizeof text, HostReply::RejectedDuplicateKey,
         static_cast<LRESULT>(HostReply::RejectedDuplicateKey), true, false, "ab"},
        // wine drops a WM_COPYDATA whose lpData is null between threads; Windows passes it on.
        {"the clear command, whatever it carries", 1, text, 0, HostReply::Accepted, 0, true, true, ""},
        {"one byte over the bound: refused here", 0, big.c_str(), big.size(), std::nullopt,
         static_cast<LRESULT>(HostReply::RejectedTooLarge), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        reply = c.reply;
        auto sent = testing_win32::SendCopyDataFromThread(window, c.wParam, 0x1234, c.data, static_cast<std::uint32_t>(c.size));
        const testing_win32::SendOutcome out = RunUntilAnswered(sent);
        ASSERT_TRUE(out.delivered);
        EXPECT_EQ(out.result, c.result);
        ASSERT_EQ(seen.size(), c.reachesSink ? 1u : 0u);
        if (c.reachesSink) {
            EXPECT_EQ(seen[0].bClear, c.clear);
            EXPECT_EQ(seen[0].sBytes, c.bytes);
        }
    }

    // Without a sink the sender is told the window is not ready.
    backend->SetHostMessageSink(nullptr);
    seen.clear();
    auto unheard = testing_win32::SendCopyDataFromThread(window, 0, 0, text, sizeof text);
    const testing_win32::SendOutcome out = RunUntilAnswered(unheard);
    ASSERT_TRUE(out.delivered);
    EXPECT_EQ(out.result, static_cast<LRESULT>(HostReply::RejectedNotReady));
    EXPECT_TRUE(seen.empty());
}

// The loop sleeps until something comes: a message another thread or process sends wakes it (its
// only timer is far off), as does a message posted to the window.
TEST_F(Backend, SentOrPostedMessagesWakeTheSleepingLoop) {
    loop.KillTimer(window, 99);
    loop.SetTimer(window, 99, 15000);
    bool handled = false;
    backend->SetHostMessageSink([&](HostMessage, HostAnswer) -> std::optional<HostReply> {
        handled = true;
        return HostReply::Accepted;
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

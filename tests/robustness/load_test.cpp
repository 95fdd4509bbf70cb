// Load and faults on a running giftfx: thousands of texts from concurrent clients, peers that
// misbehave, kill -9 and restart. Figures (reply latency, memory, effect durations) are printed
// for the record; the assertions are about what the process does, with generous bounds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/runtime_dir.h"
#include "tests/robustness/giftfx_process.h"
#include "tests/robustness/instance_fixture.h"
#include "tests/robustness/robust_util.h"
#include "tests/support/harness.h"
#include "tests/support/host_replies.h"

using platform::HostSocketClient;
using robust_test::Instance;
using robust_test::InstallRoot;

namespace {

class LoadTest : public robust_test::InstanceTest {};

struct ClientStats {
    int answered = 0;
    std::vector<double> latencyMs;
    std::string error;
};

}  // namespace

TEST_F(LoadTest, TenThousandTextsFromEightClientsAreAnsweredAndAcceptedInOrder) {
    // Every text is queued on its own: no backlog budget, no combos.
    const robust_test::ScopedEnv noBudget("GIFTFX_BACKLOG_SECONDS", "0");
    const robust_test::ScopedEnv noCombos("GIFTFX_COMBO", "0");
    auto giftfx = Start(robust_test::BalloonText(root.Avatar(), 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect started", 10000), 0);
    const long rssBefore = giftfx->RssKb();

    constexpr int kClients = 8;
    constexpr int kPerClient = 1250;
    std::vector<ClientStats> stats(kClients);
    std::atomic<int> running{kClients};
    std::vector<std::thread> clients;
    const std::string path = SocketPath();
    const auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            ClientStats& s = stats[static_cast<std::size_t>(c)];
            HostSocketClient client;
            if (client.Connect(path, 5000, &s.error) != HostSocketClient::Result::Ok) {
                --running;
                return;
            }
            for (int i = 0; i < kPerClient; ++i) {
                // Key: client, sequence number, 7 -- distinct across all clients.
                const std::string text = robust_test::BalloonText(root.Avatar(), 100 + c, i, 7);
                const auto sent = std::chrono::steady_clock::now();
                std::uint32_t result = 1;
                if (!client.Call(0, 0, text.c_str(), text.size() + 1, 30000, &result, &s.error) || result != 0) break;
                s.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
                ++s.answered;
            }
            --running;
        });
    }
    // The log must keep draining while the clients run: a full pipe would stall the instance.
    while (running > 0) {
        giftfx->Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::vector<double> all;
    for (int c = 0; c < kClients; ++c) {
        EXPECT_EQ(stats[static_cast<std::size_t>(c)].answered, kPerClient)
            << "client " << c << ": " << stats[static_cast<std::size_t>(c)].error;
        all.insert(all.end(), stats[static_cast<std::size_t>(c)].latencyMs.begin(),
                   stats[static_cast<std::size_t>(c)].latencyMs.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_FALSE(all.empty());

    // Every text is taken by the window after its answer: wait for the last one.
    const std::string lastKey = "key=" + std::to_string(100 + kClients - 1) + "," + std::to_string(kPerClient - 1);
    ASSERT_GE(giftfx->WaitLine("accepted kind=1000020 " + lastKey, 60000), 0);
    for (int c = 0; c < kClients - 1; ++c) {
        ASSERT_GE(giftfx->WaitLine("accepted kind=1000020 key=" + std::to_string(100 + c) + "," +
                                       std::to_string(kPerClient - 1) + ",7",
                                   60000),
                  0);
    }
    const long rssAfter = giftfx->RssKb();

    // Per client, the keys were accepted in the order they were sent, none missing or repeated.
    std::map<int, std::vector<int>> order;
    for (const robust_test::Accepted& a : robust_test::AcceptedKeys(giftfx->Lines())) {
        if (a.key1 >= 100) order[a.key1].push_back(a.key2);
    }
    for (int c = 0; c < kClients; ++c) {
        const std::vector<int>& seq = order[100 + c];
        ASSERT_EQ(seq.size(), static_cast<std::size_t>(kPerClient)) << "client " << c;
        for (int i = 0; i < kPerClient; ++i) ASSERT_EQ(seq[static_cast<std::size_t>(i)], i) << "client " << c;
    }
    EXPECT_EQ(giftfx->Count("rejected"), 0u);
    EXPECT_EQ(giftfx->Count("refused"), 0u);

    // The clear command empties the queue: what was not started yet is dropped, nothing more starts.
    HostSocketClient clear;
    ASSERT_EQ(clear.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
    std::uint32_t result = 1;
    ASSERT_TRUE(clear.Call(1, 0, nullptr, 0, 10000, &result, nullptr));
    EXPECT_EQ(result, 0u);
    const long cleared = giftfx->WaitLine("effects cleared count=", 20000);
    ASSERT_GE(cleared, 0);
    const std::size_t startedAtClear = giftfx->Count("effect started");
    const int dropped = std::stoi(giftfx->Lines()[static_cast<std::size_t>(cleared)].text.substr(
        giftfx->Lines()[static_cast<std::size_t>(cleared)].text.find("count=") + 6));
    EXPECT_EQ(static_cast<std::size_t>(dropped) + startedAtClear, 1u + kClients * kPerClient);
    ASSERT_GE(giftfx->WaitLine("window hidden", 30000, static_cast<std::size_t>(cleared)), 0);
    EXPECT_EQ(giftfx->Count("effect started"), startedAtClear);

    // Still answering.
    HostSocketClient late;
    ASSERT_EQ(late.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
    const std::string text = robust_test::QuietText(1, 1, 1);
    ASSERT_TRUE(late.Call(0, 0, text.c_str(), text.size() + 1, 10000, &result, nullptr));
    EXPECT_GE(giftfx->WaitLine("accepted kind=7 key=1,1,1", 10000), 0);

    const double median = all[all.size() / 2];
    const double p99 = all[all.size() * 99 / 100];
    std::printf("load: %zu replies in %.1f s (%.0f/s); reply latency median %.2f ms, 99%% %.2f ms, worst %.2f ms; "
                "RSS %ld KiB before, %ld KiB after (%.0f bytes per accepted text), peak %ld KiB\n",
                all.size(), seconds, static_cast<double>(all.size()) / seconds, median, p99, all.back(), rssBefore,
                rssAfter, static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(all.size()),
                giftfx->PeakRssKb());
    RecordProperty("replies", static_cast<int>(all.size()));
    RecordProperty("worst_reply_ms", static_cast<int>(all.back()));
    // Bounded: every accepted request is kept (the duplicate filter) and every waiting effect is
    // queued, so memory grows with the texts, by a few KiB each (AddressSanitizer's red zones and
    // quarantine make that about four times as much).
    EXPECT_LT(rssAfter - rssBefore, 10000L * 8 * robust_test::kSanitizerMemoryFactor) << "KiB for 10,000 texts";
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

TEST_F(LoadTest, SilentPeersAPeerThatNeverReadsAndTwoHundredAtOnceLeaveTheEffectOnTime) {
    const std::int64_t nominal = BalloonMs();
    auto giftfx = Start(robust_test::BalloonText(root.Avatar(), 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect started", 10000), 0);
    const std::string path = SocketPath();

    // Ten peers that connect and say nothing, held open throughout.
    std::vector<std::unique_ptr<HostSocketClient>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<HostSocketClient>());
        ASSERT_EQ(silent.back()->Connect(path, 5000, nullptr), HostSocketClient::Result::Ok);
    }

    // A peer that sends and sends but never reads a reply: dropped once its replies pile up.
    HostSocketClient deaf;
    ASSERT_EQ(deaf.Connect(path, 5000, nullptr), HostSocketClient::Result::Ok);
    ::fcntl(deaf.Fd(), F_SETFL, O_NONBLOCK);
    int sent = 0;
    const bool dropped = hostlink_test::WaitFor([&] {
        giftfx->Drain();
        for (int burst = 0; burst < 50 && sent < 20000; ++burst) {
            const std::string text = robust_test::QuietText(50, sent, 0);
            std::vector<std::uint8_t> record(platform::kHostHeaderSize, 0);
            record.insert(record.end(), text.begin(), text.end());
            if (::send(deaf.Fd(), record.data(), record.size(), MSG_NOSIGNAL) < 0) break;
            ++sent;
        }
        return giftfx->Count("reason=replies-not-read") == 1;
    }, 30000);
    EXPECT_TRUE(dropped) << sent << " sent";

    // 200 peers at once, one text each: all answered through the connection limit.
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<HostSocketClient>> peers;
    for (int i = 0; i < kPeers; ++i) {
        auto c = std::make_unique<HostSocketClient>();
        ASSERT_EQ(c->Connect(path, 5000, nullptr), HostSocketClient::Result::Ok) << i;
        const std::string text = robust_test::QuietText(60, i, 0);
        ASSERT_TRUE(c->Send(0, 0, text.c_str(), text.size() + 1, nullptr));
        peers.push_back(std::move(c));
    }
    int answered = 0;
    hostlink_test::WaitFor([&] {
        giftfx->Drain();
        answered += testing_support::ReadArrivedReplies(peers);
        return answered == kPeers;
    }, 30000);
    EXPECT_EQ(answered, kPeers);

    // Another host is served while the silent ones still hold their connections.
    HostSocketClient polite;
    ASSERT_EQ(polite.Connect(path, 5000, nullptr), HostSocketClient::Result::Ok);
    const std::string text = robust_test::QuietText(70, 0, 0);
    std::uint32_t result = 1;
    EXPECT_TRUE(polite.Call(0, 0, text.c_str(), text.size() + 1, 10000, &result, nullptr));

    ASSERT_GE(giftfx->WaitLine("effect finished", 30000), 0);
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 1u);
    std::printf("misbehaving peers: %d texts from the deaf peer before its drop; balloon played in %.0f ms "
                "(timeline %lld ms)\n", sent, durations[0], static_cast<long long>(nominal));
    EXPECT_LT(durations[0], static_cast<double>(nominal) * 3 + 3000);
    EXPECT_EQ(giftfx->Count("accepted kind=7 key=60,"), static_cast<std::size_t>(kPeers));
    EXPECT_EQ(giftfx->Count("accepted kind=7 key=70,0,0"), 1u);
    silent.clear();
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
    EXPECT_EQ(giftfx->Count("exit code=0"), 1u);
}

TEST_F(LoadTest, Kill9WhilePlayingThenARestartTakesTheLockAndTheSocketAtOnce) {
    auto first = Start(robust_test::BalloonText(root.Avatar(), 1, 0, 0));
    ASSERT_GE(first->WaitLine("effect started", 10000), 0);
    EXPECT_EQ(first->Signal(SIGKILL), -SIGKILL);

    const auto t0 = std::chrono::steady_clock::now();
    auto second = Start(robust_test::BalloonText(root.Avatar(), 2, 0, 0));
    const double listeningMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(second->Count("another instance"), 0u);
    ASSERT_GE(second->WaitLine("effect started", 10000), 0);
    HostSocketClient c;
    ASSERT_EQ(c.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
    const std::string text = robust_test::QuietText(3, 0, 0);
    std::uint32_t result = 1;
    EXPECT_TRUE(c.Call(0, 0, text.c_str(), text.size() + 1, 10000, &result, nullptr));
    EXPECT_GE(second->WaitLine("accepted kind=7 key=3,0,0", 10000), 0);
    std::printf("restart after kill -9: listening %.0f ms after the start\n", listeningMs);
    EXPECT_EQ(second->Signal(SIGTERM), 0) << robust_test::Tail(second->Output());
}

TEST_F(LoadTest, PastTheBacklogBudgetATextIsAnsweredBusyAndItsKeyIsKept) {
    // A one-second budget: while a balloon plays another one does not fit.
    const robust_test::ScopedEnv budget("GIFTFX_BACKLOG_SECONDS", "1");
    auto giftfx = Start(robust_test::BalloonText(root.Avatar(), 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect started", 10000), 0);
    const auto send = [&](const std::string& text) {
        HostSocketClient client;
        std::uint32_t result = 99;
        EXPECT_EQ(client.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
        EXPECT_TRUE(client.Call(0, 0, text.c_str(), text.size() + 1, 10000, &result, nullptr));
        return result;
    };
    EXPECT_EQ(send(robust_test::BalloonText(root.Avatar(), 2, 0, 0)), 6u);
    EXPECT_GE(giftfx->WaitLine("refused reason=busy key=2,0,0", 10000), 0);
    EXPECT_EQ(send(robust_test::BalloonText(root.Avatar(), 2, 0, 0)), 2u);  // not new
    // Once the balloon has played the queue takes texts again.
    ASSERT_GE(giftfx->WaitLine("window hidden", 20000), 0);
    EXPECT_EQ(send(robust_test::BalloonText(root.Avatar(), 3, 0, 0)), 0u);
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

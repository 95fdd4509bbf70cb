// The flood: 100,000 texts from 1,000 senders reach a real giftfx (headless) as a busy
// room's host sends them (one connection, 32 texts in flight): how fast they are answered, and
// what they cost in memory: the process's resident set before the flood, at its peak, and after
// the waiting gifts are cleared. Two runs: "queue", without a budget or combos, where every text
// waits (bytes per waiting gift), and "busy", with the default budget, where all but the first
// few are answered busy and only their keys are kept (bytes per recorded key).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "effects/effect_kinds.h"
#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"

namespace bench {

namespace {

constexpr int kTexts = 100000;
constexpr int kSenders = 1000;
constexpr int kInFlight = 32;  // well below the 1024 unread answers after which a peer is dropped

/// Resident set (VmRSS) of a live process in KiB; -1 when it can't be read.
long RssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return -1;
}

/// The giftfx to flood: the one beside this benchmark, or GIFTFX_BENCH_GIFTFX (an older build, to
/// compare with; it finds its skin beside itself).
std::string Program() {
    const char* path = std::getenv("GIFTFX_BENCH_GIFTFX");
    return path && *path ? path : BinDir() + "giftfx";
}

/// Text i of the flood: sender i % 1000 sends a balloon (key sender, i, 7).
std::string FloodText(int i) {
    char buf[160];
    const int sender = i % kSenders;
    std::snprintf(buf, sizeof buf, "%d;Sender%03d;sent a balloon;avatars/sender%03d.png;;1;%d;%d;7", EFFECT_BALLOON,
                  sender, sender, sender, i);
    return buf;
}

/// What a waiting gift's strings take: the banner lines and the avatar, as wide strings with their
/// terminators (the same for every text of the flood).
double StringBytes() {
    const std::size_t chars = std::string("Sender000").size() + std::string("sent a balloon").size() +
                              std::string("avatars/sender000.png").size() + 3;
    return static_cast<double>(chars * sizeof(wchar_t));
}

bool Status(platform::HostSocketClient& client, platform::HostStatus* status, std::string& error) {
    std::uint8_t record[platform::kHostReplySize + platform::kHostStatusFields * 4];
    if (!client.Send(platform::kHostStatusWParam, platform::kHostStatusDwData, nullptr, 0, &error) ||
        !client.ReadRecord(5000, record, sizeof record, &error))
        return false;
    for (std::uint32_t i = 0; i < platform::kHostStatusFields; ++i) {
        platform::SetHostStatusValue(*status, static_cast<platform::HostStatusField>(i),
                                     platform::GetLe32(record + platform::kHostReplySize + i * 4));
    }
    return true;
}

/// One giftfx, one flood; false with error on failure.
bool RunFlood(bool budget, FloodRow& row, std::string& error) {
    const InstanceEnv env = MakeInstanceEnv(budget ? "flood-busy" : "flood-queue");
    std::vector<std::string> vars;
    for (const std::string& v : env.Vars(false)) {
        if (v.rfind("GIFTFX_BACKLOG_SECONDS=", 0) != 0 && v.rfind("GIFTFX_COMBO=", 0) != 0) vars.push_back(v);
    }
    if (!budget) {
        vars.push_back("GIFTFX_BACKLOG_SECONDS=0");
        vars.push_back("GIFTFX_COMBO=0");
    }
    Child giftfx;
    platform::HostSocketClient client;
    bool ok = false;
    [&] {
        // The castle plays for several seconds: the flood arrives while one plays.
        if (!giftfx.Start({Program(), GiftText(EFFECT_CASTLE, 1)}, vars, &error)) return;
        const std::int64_t deadline = NowNs() + 10'000'000'000LL;
        platform::HostStatus status;
        bool told = true;
        while (NowNs() < deadline) {
            if (client.Fd() >= 0 || client.Connect(env.SocketPath(), 2000, &error) == platform::HostSocketClient::Result::Ok) {
                // A giftfx that tells no status (an older one) closes the connection instead: give
                // it a second to start its effect.
                if (!Status(client, &status, error)) {
                    told = false;
                    client.Disconnect();
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    if (client.Connect(env.SocketPath(), 2000, &error) != platform::HostSocketClient::Result::Ok) return;
                    break;
                }
                if (status.nPlayingKind != 0) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (told && status.nPlayingKind == 0) {
            error = "giftfx played nothing: " + error;
            return;
        }
        // The first play decodes the castle's pictures and makes the overlay's buffers as it goes:
        // the flood comes during a second castle, which finds them made.
        if (told) {
            while (status.nPlayingKind != 0 && NowNs() < deadline + 20'000'000'000LL) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!Status(client, &status, error)) return;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(8));
        }
        {
            std::string bytes = GiftText(EFFECT_CASTLE, 2);
            bytes.push_back('\0');
            std::uint32_t result = 99;
            if (!client.Call(0, 0, bytes.data(), bytes.size(), 5000, &result, &error)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const long before = RssKiB(giftfx.Pid());

        int sent = 0, answered = 0;
        const std::int64_t t0 = NowNs();
        while (answered < kTexts) {
            while (sent < kTexts && sent - answered < kInFlight) {
                std::string bytes = FloodText(sent++);
                bytes.push_back('\0');
                if (!client.Send(0, 0, bytes.data(), bytes.size(), &error)) return;
            }
            std::uint32_t result = 99;
            if (!client.ReadReply(5000, &result, &error)) return;
            ++answered;
            if (result == static_cast<std::uint32_t>(platform::HostReply::Accepted)) {
                ++row.accepted;
            } else if (result == static_cast<std::uint32_t>(platform::HostReply::Busy)) {
                ++row.busy;
            } else {
                error = "answer " + std::to_string(result);
                return;
            }
        }
        const double seconds = static_cast<double>(NowNs() - t0) / 1e9;
        const long peak = RssKiB(giftfx.Pid());
        if (told && !Status(client, &status, error)) return;
        // Without a status, every text taken is taken to wait (the playing one is a castle).
        if (!told) status.nWaitingGifts = static_cast<std::uint32_t>(row.accepted);

        std::uint32_t result = 99;
        if (!client.Call(1, 0, nullptr, 0, 5000, &result, &error)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long after = RssKiB(giftfx.Pid());
        if (before < 0 || peak < 0 || after < 0) {
            error = "cannot read giftfx's resident set";
            return;
        }
        row.texts = kTexts;
        row.senders = kSenders;
        row.answeredPerS = kTexts / seconds;
        row.waitingGifts = static_cast<int>(status.nWaitingGifts);
        row.keys = kTexts + 2;
        row.rssBeforeMiB = static_cast<double>(before) / 1024;
        row.rssPeakMiB = static_cast<double>(peak) / 1024;
        row.rssAfterMiB = static_cast<double>(after) / 1024;
        ok = true;
    }();
    client.Disconnect();
    giftfx.Stop();
    DropInstanceEnv(env);
    return ok;
}

void BM_Flood(benchmark::State& state) {
    FloodRow queue, busy;
    std::string error;
    bool ok = true;
    for (auto _ : state) {
        ok = RunFlood(false, queue, error) && RunFlood(true, busy, error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(kTexts / queue.answeredPerS + kTexts / busy.answeredPerS);
    }
    if (!ok) {
        GlobalResults().errors["flood"] = error;
        return;
    }
    // The busy run keeps keys and a few waiting gifts; the queue run keys and a waiting gift a text.
    busy.bytesPerKey = (busy.rssPeakMiB - busy.rssBeforeMiB) * 1048576.0 / busy.keys;
    queue.bytesPerKey = busy.bytesPerKey;
    if (queue.waitingGifts > 0) {
        queue.bytesPerGift = ((queue.rssPeakMiB - queue.rssBeforeMiB) * 1048576.0 - busy.bytesPerKey * queue.keys) /
                             queue.waitingGifts;
        queue.stringBytes = StringBytes();
    }
    GlobalResults().flood["queue"] = queue;
    GlobalResults().flood["busy"] = busy;
    state.counters["queue_texts_per_s"] = queue.answeredPerS;
    state.counters["busy_texts_per_s"] = busy.answeredPerS;
    state.counters["bytes_per_gift"] = queue.bytesPerGift;
    state.counters["bytes_per_key"] = busy.bytesPerKey;
}

}  // namespace

void RegisterFloodBenchmarks() {
    benchmark::RegisterBenchmark("flood", BM_Flood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace bench

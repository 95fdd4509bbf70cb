// Group 5: the host socket of a real giftfx (headless) while an effect plays: the round trip of one
// gift text (send to answer), and texts per second from one client.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "effects/effect_kinds.h"
#include "platform/posix/host_socket_client.h"

namespace bench {

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kPipelined = 5000;
constexpr int kInFlight = 32;  // well below the 1024 unread answers after which a peer is dropped

bool ConnectWhenReady(platform::HostSocketClient& client, const std::string& path, std::string& error) {
    const std::int64_t deadline = NowNs() + 10'000'000'000LL;
    while (NowNs() < deadline) {
        if (client.Connect(path, 2000, &error) == platform::HostSocketClient::Result::Ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool SendText(platform::HostSocketClient& client, const std::string& text, std::string& error) {
    std::string bytes = text;
    bytes.push_back('\0');
    return client.Send(0, 0, bytes.data(), bytes.size(), &error);
}

bool Clear(platform::HostSocketClient& client, std::string& error) {
    std::uint32_t result = 1;
    return client.Call(1, 0, nullptr, 0, 5000, &result, &error) && result == 0;
}

// One round of both parts on a connected client; false with error on any failure.
bool Measure(platform::HostSocketClient& client, int& seq, HostRow& row, double& seconds, std::string& error) {
    std::vector<double> rtt;
    rtt.reserve(kRoundTrips);
    const std::int64_t seqStart = NowNs();
    for (int i = 0; i < kRoundTrips; ++i) {
        std::string bytes = GiftText(EFFECT_BALLOON, ++seq);
        bytes.push_back('\0');
        std::uint32_t result = 1;
        const std::int64_t t0 = NowNs();
        if (!client.Call(0, 0, bytes.data(), bytes.size(), 5000, &result, &error)) return false;
        rtt.push_back(static_cast<double>(NowNs() - t0) / 1e3);
        if (result != 0) {
            error = "answer " + std::to_string(result);
            return false;
        }
    }
    const double seqSeconds = static_cast<double>(NowNs() - seqStart) / 1e9;
    if (!Clear(client, error)) return false;

    // Pipelined: keep kInFlight texts unanswered.
    int sent = 0, answered = 0;
    const std::int64_t pipeStart = NowNs();
    while (answered < kPipelined) {
        while (sent < kPipelined && sent - answered < kInFlight) {
            if (!SendText(client, GiftText(EFFECT_BALLOON, ++seq), error)) return false;
            ++sent;
        }
        std::uint32_t result = 1;
        if (!client.ReadReply(5000, &result, &error)) return false;
        if (result != 0) {
            error = "answer " + std::to_string(result);
            return false;
        }
        ++answered;
    }
    const double pipeSeconds = static_cast<double>(NowNs() - pipeStart) / 1e9;
    if (!Clear(client, error)) return false;

    row.texts = kRoundTrips + kPipelined;
    row.rttMedianUs = Median(rtt);
    row.rttP99Us = Quantile(rtt, 0.99);
    row.rttMaxUs = *std::max_element(rtt.begin(), rtt.end());
    row.sequentialPerS = kRoundTrips / seqSeconds;
    row.pipelinedPerS = kPipelined / pipeSeconds;
    seconds = seqSeconds + pipeSeconds;
    return true;
}

void BM_HostSocket(benchmark::State& state) {
    const InstanceEnv env = MakeInstanceEnv("host");
    Child giftfx;
    std::string error;
    HostRow row;
    bool ok = true;
    // The castle plays for several seconds; the texts sent queue behind it, so an effect plays
    // throughout (the waiting ones are cleared after each part).
    if (!giftfx.Start({BinDir() + "giftfx", GiftText(EFFECT_CASTLE, 1)}, env.Vars(false), &error)) {
        error = "cannot start giftfx: " + error;
        ok = false;
    }
    platform::HostSocketClient client;
    int seq = 100;
    for (auto _ : state) {
        double seconds = 0;
        if (ok && !ConnectWhenReady(client, env.SocketPath(), error)) {
            error = "no host socket: " + error;
            ok = false;
        }
        if (ok) ok = Measure(client, seq, row, seconds, error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    client.Disconnect();
    giftfx.Stop();
    DropInstanceEnv(env);
    if (!ok) {
        GlobalResults().errors["host/socket"] = error;
        return;
    }
    GlobalResults().haveHost = true;
    GlobalResults().host = row;
    state.counters["rtt_median_us"] = row.rttMedianUs;
    state.counters["rtt_p99_us"] = row.rttP99Us;
    state.counters["texts_per_s"] = row.sequentialPerS;
    state.counters["pipelined_per_s"] = row.pipelinedPerS;
}

}  // namespace

void RegisterHostBenchmarks() {
    benchmark::RegisterBenchmark("host/socket", BM_HostSocket)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace bench

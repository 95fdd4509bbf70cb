// Group 6: start-up, from exec to the first presented frame (headless, a balloon text), and the
// peak resident set of giftfx once all six effects have played (image cache full).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "effects/effect_kinds.h"
#include "platform/posix/host_socket_client.h"

namespace bench {

namespace {

// Serves both as the registered iteration count and as the reported number of runs, so the two
// agree as long as a failed start returns before the row is written.
constexpr int kStarts = 15;

// exec -> the probe's first present, in ms; negative on failure.
double ProbeFirstFrameMs(int seq, std::string& error) {
    const InstanceEnv env = MakeInstanceEnv("start");
    double ms = -1;
    {
        // The inner block ends the child's lifetime before DropInstanceEnv, so the environment is
        // not dropped under a running probe.
        Child probe;
        if (probe.Start({BinDir() + "giftfx-startup-probe", GiftText(EFFECT_BALLOON, seq)}, env.Vars(false),
                        &error)) {
            const std::string line = probe.WaitForLine("first-frame ns=", 10000, true);
            if (line.empty()) {
                error = "the probe presented no frame: " + probe.Output();
            } else {
                // The probe reports a clock reading, not a duration, so it must use the same clock
                // as StartNs. A start at 1000000000 and a frame at 1042500000 give 42.5 ms.
                const long long ns = std::atoll(line.c_str() + line.find('=') + 1);
                ms = static_cast<double>(ns - probe.StartNs()) / 1e6;
            }
            probe.Stop();
        }
    }
    DropInstanceEnv(env);
    return ms;
}

// exec -> giftfx's own "effect started" line (written in the first paint, before it composes).
double EffectStartedMs(int seq, std::string& error) {
    const InstanceEnv env = MakeInstanceEnv("start");
    double ms = -1;
    {
        Child giftfx;
        if (giftfx.Start({BinDir() + "giftfx", GiftText(EFFECT_BALLOON, seq)}, env.Vars(true), &error)) {
            // Here the time is taken when this process has received the line, so it includes the
            // line's delivery, unlike the probe's own reading.
            const std::string line = giftfx.WaitForLine("effect started", 10000);
            if (line.empty())
                error = "giftfx started no effect: " + giftfx.Output();
            else
                ms = static_cast<double>(NowNs() - giftfx.StartNs()) / 1e6;
            giftfx.Stop();
        }
    }
    DropInstanceEnv(env);
    return ms;
}

void BM_Startup(benchmark::State& state) {
    std::vector<double> probe, started;
    std::string error;
    int seq = 1;
    for (auto _ : state) {
        const double a = ProbeFirstFrameMs(++seq, error);
        // The second start is skipped if the first failed, which keeps the first one's error text.
        // Each launch gets its own number: 2 and 3 in the first iteration, then 4 and 5.
        const double b = a >= 0 ? EffectStartedMs(++seq, error) : -1;
        if (a < 0 || b < 0) {
            GlobalResults().errors["startup/first_frame"] = error;
            state.SkipWithError(error.c_str());
            return;
        }
        probe.push_back(a);
        started.push_back(b);
        // The library expects seconds. The probe's time alone counts as the iteration; the giftfx
        // time goes into the counter and the table.
        state.SetIterationTime(a / 1e3);
    }
    // Reached only when no start failed, so both vectors hold samples and the min and max
    // iterators can be dereferenced.
    StartupRow row;
    row.runs = kStarts;
    row.firstFrameMedianMs = Median(probe);
    row.firstFrameMinMs = *std::min_element(probe.begin(), probe.end());
    row.firstFrameMaxMs = *std::max_element(probe.begin(), probe.end());
    row.effectStartedMedianMs = Median(started);
    GlobalResults().haveStartup = true;
    GlobalResults().startup = row;
    state.counters["first_frame_median_ms"] = row.firstFrameMedianMs;
    state.counters["effect_started_median_ms"] = row.effectStartedMedianMs;
}

// giftfx plays the six effects in real time (about half a minute), then its peak RSS is read.
void BM_PeakRss(benchmark::State& state) {
    const std::vector<EffectCase> cases = EffectCases(7);
    const InstanceEnv env = MakeInstanceEnv("rss");
    std::string error;
    double peak = -1;
    int finished = 0;
    // One play; false with error when it could not be completed.
    auto play = [&](double& seconds) {
        Child giftfx;
        if (cases.empty()) {
            error = "no effect to play";
            return false;
        }
        if (!giftfx.Start({BinDir() + "giftfx", cases[0].text}, env.Vars(true), &error)) return false;
        if (giftfx.WaitForLine("listening", 10000).empty()) {
            error = "giftfx did not listen: " + giftfx.Output();
            return false;
        }
        platform::HostSocketClient client;
        if (client.Connect(env.SocketPath(), 5000, &error) != platform::HostSocketClient::Result::Ok) return false;
        // Starts at 1 because the first text went in on the command line. The others follow over
        // the socket, which is why "listening" is awaited before connecting.
        for (std::size_t i = 1; i < cases.size(); ++i) {
            std::string bytes = cases[i].text;
            bytes.push_back('\0');
            // Preset to a failure value, so a result that is not filled in does not pass for
            // success. A call that goes through but answers nonzero also ends the play.
            std::uint32_t result = 1;
            if (!client.Call(0, 0, bytes.data(), bytes.size(), 5000, &result, &error) || result != 0) return false;
        }
        client.Disconnect();
        const std::int64_t t0 = NowNs();
        for (finished = 0; finished < static_cast<int>(cases.size()); ++finished) {
            if (giftfx.WaitForLine("effect finished", 120000).empty()) break;
        }
        if (finished != static_cast<int>(cases.size())) {
            error = "only " + std::to_string(finished) + " effects finished: " + giftfx.Output();
            return false;
        }
        // Read before Stop, because the kernel's figures for a process go away with it. KiB become
        // MiB: 262144 / 1024 = 256.
        peak = static_cast<double>(PeakRssKiB(giftfx.Pid())) / 1024.0;
        seconds = static_cast<double>(NowNs() - t0) / 1e9;
        giftfx.Stop();
        return peak > 0;
    };
    for (auto _ : state) {
        double seconds = 0;
        if (!play(seconds)) {
            if (error.empty()) error = "VmHWM unreadable";
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    DropInstanceEnv(env);
    // Earlier failures return before peak is assigned, so it is still -1 here. The reason goes to
    // the errors table and haveMemory stays false.
    if (peak <= 0) {
        GlobalResults().errors["memory/peak_rss"] = error;
        return;
    }
    GlobalResults().haveMemory = true;
    // Fields are set one by one because memory also holds imageCacheMiB, which assigning a fresh
    // row would reset.
    GlobalResults().memory.peakRssMiB = peak;
    GlobalResults().memory.effectsPlayed = finished;
    state.counters["peak_rss_MiB"] = peak;
}

}  // namespace

// Manual time makes the library report what SetIterationTime was given, leaving out the set-up and
// clean-up inside the loop.
void RegisterStartupBenchmarks() {
    benchmark::RegisterBenchmark("startup/first_frame", BM_Startup)
        ->Iterations(kStarts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memory/peak_rss", BM_PeakRss)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace bench

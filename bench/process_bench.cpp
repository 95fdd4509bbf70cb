// Group 7: the whole process as a user's machine pays it. The real giftfx plays each effect on a
// private Xvfb (1280 x 800, a window beneath), without and with a compositor (picom), and with the
// Wayland backend on a private headless sway (the same size, a native window beneath); the CPU of
// giftfx and of the X server (and picom) or sway from giftfx's "effect started" line to its "effect
// finished" line, and giftfx's own account of where its time went (its "effect costs" line).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "platform/posix/host_socket_client.h"
#include "tests/x11/x11_test_client.h"
#include "tests/x11/xvfb_server.h"
#if GIFTFX_HAVE_WAYLAND
#include "tests/wayland/sway_server.h"
#endif

namespace bench {

namespace {

/// CPU nanoseconds a process's threads have run so far (the scheduler's account, not the 10 ms
/// ticks of /proc/PID/stat); -1 when it can't be read.
std::int64_t ProcessCpuNs(pid_t pid) {
    if (pid <= 0) return -1;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    std::int64_t total = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        long long ns = 0;
        if (in >> ns) total += ns;
    }
    ::closedir(d);
    return total;
}

/// The value of key=... in a log line; -1 when absent.
long long Field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return std::atoll(line.c_str() + at + key.size() + 2);
}

struct Play {
    ProcessRow row;
    std::int64_t giftfxNs = 0;
    double firstGiftfxPct = 0;
};

/// Reads one play, from "effect started" to "effect finished" and the costs line after it, into
/// row; false with error when it does not come.
bool ReadPlay(Child& giftfx, pid_t server, pid_t compositor, ProcessRow& r, std::int64_t* giftfxNs,
              std::string* error) {
    if (giftfx.WaitForLine("effect started", 15000).empty()) {
        *error = "giftfx started no effect: " + giftfx.Output();
        return false;
    }
    const std::int64_t t0 = NowNs();
    const std::int64_t g0 = ProcessCpuNs(giftfx.Pid());
    const std::int64_t s0 = ProcessCpuNs(server);
    const std::int64_t c0 = ProcessCpuNs(compositor);
    const std::string finished = giftfx.WaitForLine("effect finished", 60000);
    const std::int64_t g1 = ProcessCpuNs(giftfx.Pid());
    const std::int64_t s1 = ProcessCpuNs(server);
    const std::int64_t c1 = ProcessCpuNs(compositor);
    const std::int64_t t1 = NowNs();
    const std::string costs = finished.empty() ? "" : giftfx.WaitForLine("effect costs", 5000);
    if (costs.empty() || g0 < 0 || g1 < 0 || s0 < 0 || s1 < 0) {
        *error = "giftfx did not finish its effect: " + giftfx.Output();
        return false;
    }
    const double wall = static_cast<double>(t1 - t0);
    r.frames = static_cast<int>(Field(costs, "frames"));
    r.playS = wall / 1e9;
    r.giftfxPct = 100.0 * static_cast<double>(g1 - g0) / wall;
    r.serverPct = 100.0 * static_cast<double>(s1 - s0) / wall;
    r.compositorPct = c0 >= 0 && c1 >= 0 ? 100.0 * static_cast<double>(c1 - c0) / wall : -1;
    const double frames = std::max(1, r.frames);
    r.composeMs = static_cast<double>(Field(costs, "compose_us")) / 1e3 / frames;
    r.diffMs = static_cast<double>(Field(costs, "diff_us")) / 1e3 / frames;
    r.maskMs = static_cast<double>(Field(costs, "mask_us")) / 1e3 / frames;
    r.pushMs = static_cast<double>(Field(costs, "push_us")) / 1e3 / frames;
    r.startMs = static_cast<double>(Field(costs, "start_us")) / 1e3;
    if (costs.find(" wakeups=") != std::string::npos)
        r.wakeupsPerFrame = static_cast<double>(Field(costs, "wakeups")) / frames;
    // giftfx's own account, over the same span as its parts.
    r.giftfxMsPerFrame = static_cast<double>(Field(costs, "cpu_us")) / 1e3 / frames;
    r.loopMs = r.giftfxMsPerFrame - r.composeMs - r.diffMs - r.maskMs - r.pushMs - r.startMs / frames;
    *giftfxNs = g1 - g0;
    return true;
}

/// A fresh giftfx plays the effect twice: from its command line (the process's first effect, which
/// also pays what a process does once: fontconfig's set-up, decoding the pictures), then again
/// through the host socket, as an effect plays in a process that runs for hours. The second play
/// is the row; the first gives firstGiftfxPct. False with error on failure.
bool PlayOnDisplay(const std::string& backend, const std::vector<std::string>& displayVars, pid_t server,
                   pid_t compositor, const EffectCase& effect, int seq, Play* out, std::string* error) {
    const InstanceEnv env = MakeInstanceEnv(backend.c_str());
    std::vector<std::string> vars;
    for (const std::string& v : env.Vars(true))
        if (v.rfind("GIFTFX_BACKEND=", 0) != 0) vars.push_back(v);
    vars.push_back("GIFTFX_BACKEND=" + backend);
    vars.insert(vars.end(), displayVars.begin(), displayVars.end());
    bool ok = false;
    {
        Child giftfx;
        ProcessRow first;
        std::int64_t firstNs = 0;
        if (giftfx.Start({BinDir() + "giftfx", GiftText(effect.kind, seq)}, vars, error) &&
            ReadPlay(giftfx, server, compositor, first, &firstNs, error)) {
            platform::HostSocketClient client;
            std::string bytes = GiftText(effect.kind, seq + 1);
            bytes.push_back('\0');
            std::uint32_t result = 1;
            if (client.Connect(env.SocketPath(), 5000, error) != platform::HostSocketClient::Result::Ok ||
                !client.Call(0, 0, bytes.data(), bytes.size(), 5000, &result, error) || result != 0) {
                if (error->empty()) *error = "giftfx refused the second text";
            } else if (ReadPlay(giftfx, server, compositor, out->row, &out->giftfxNs, error)) {
                out->firstGiftfxPct = first.giftfxPct;
                ok = true;
            }
            if (ok && backend == "x11") {
                // The exit counters of the backend: how often the outline went to the server.
                giftfx.Stop();
                giftfx.WaitForLine("x11: window", 2000);
                const std::string log = giftfx.Output();
                const std::size_t at = log.find("x11: window");
                const std::string counters = at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
                out->row.masks = static_cast<int>(Field(counters, "masks"));
            }
            client.Disconnect();
        }
        giftfx.Stop();
    }
    DropInstanceEnv(env);
    return ok;
}

// Plays per effect; the least is taken. GIFTFX_BENCH_PROCESS_RUNS changes it.
int Runs() {
    const char* v = std::getenv("GIFTFX_BENCH_PROCESS_RUNS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 && n <= 100 ? n : 3;
}

void BM_Process(benchmark::State& state, EffectCase effect, bool withCompositor) {
    using giftfx::test::Compositor;
    using giftfx::test::TestClient;
    using giftfx::test::XvfbServer;
    const std::string item = std::string("process/") + effect.name + "/" + (withCompositor ? "picom" : "none");
    auto fail = [&](const std::string& why) {
        GlobalResults().errors[item] = why;
        state.SkipWithError(why.c_str());
    };
    XvfbServer server;
    std::string error;
    if (!server.Start({}, &error)) return fail("no Xvfb: " + error);
    // What the overlay stands over: a window covering the screen, as a host's window would.
    TestClient client(server.Display());
    if (!client.Ok()) return fail("cannot connect to Xvfb");
    const xcb_window_t beneath = client.CreateSolidWindow(0, 0, 1280, 800, 0x2050c0);
    client.Sync();
    Compositor compositor;
    if (withCompositor && !compositor.Start(server.Display(), &error)) return fail("no picom: " + error);
    const pid_t compositorPid = withCompositor ? compositor.Pid() : -1;

    std::vector<Play> plays;
    int seq = 10;
    for (auto _ : state) {
        Play p;
        seq += 2;
        if (!PlayOnDisplay("x11", {"DISPLAY=" + server.Display()}, server.Pid(), compositorPid, effect, seq, &p, &error))
            return fail(error);
        state.SetIterationTime(p.row.playS);
        plays.push_back(p);
    }
    if (plays.empty()) return;
    // Without a compositor, the server also paints the window beneath wherever the outline
    // uncovers it (what a desktop would pay to show itself again there). The same plays once more
    // over a window with no background: what is left is what giftfx's own requests cost.
    double serverOwnPct = -1;
    if (!withCompositor) {
        const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(client.Conn(), beneath, XCB_CW_BACK_PIXMAP, &none);
        client.Sync();
        for (std::size_t i = 0; i < plays.size(); ++i) {
            Play p;
            seq += 2;
            if (!PlayOnDisplay("x11", {"DISPLAY=" + server.Display()}, server.Pid(), compositorPid, effect, seq, &p,
                               &error))
                return fail(error);
            serverOwnPct = serverOwnPct < 0 ? p.row.serverPct : std::min(serverOwnPct, p.row.serverPct);
        }
    }
    // The least of the runs: what the process costs when the machine lets it.
    ProcessRow row = std::min_element(plays.begin(), plays.end(), [](const Play& a, const Play& b) {
                         return a.giftfxNs < b.giftfxNs;
                     })->row;
    row.runs = static_cast<int>(plays.size());
    // The X server's share and the first plays', the least of the runs too (not necessarily the
    // same run's).
    row.firstGiftfxPct = plays.front().firstGiftfxPct;
    for (const Play& p : plays) {
        row.serverPct = std::min(row.serverPct, p.row.serverPct);
        row.firstGiftfxPct = std::min(row.firstGiftfxPct, p.firstGiftfxPct);
    }
    row.serverOwnPct = serverOwnPct;
    GlobalResults().process[std::string(effect.name) + "/" + (withCompositor ? "picom" : "none")] = row;
    state.counters["giftfx_pct"] = row.giftfxPct;
    state.counters["xserver_pct"] = row.serverPct;
}

#if GIFTFX_HAVE_WAYLAND
// The Wayland backend on sway: the display server and the compositor are one process, whose share
// goes to the server's column.
void BM_ProcessWayland(benchmark::State& state, EffectCase effect) {
    const std::string item = std::string("process/") + effect.name + "/sway";
    auto fail = [&](const std::string& why) {
        GlobalResults().errors[item] = why;
        state.SkipWithError(why.c_str());
    };
    giftfx::test::SwayServer sway;
    std::string error;
    if (!sway.Start(1280, 800, 1, &error)) return fail("no sway: " + error);
    std::vector<std::string> displayVars;
    std::vector<std::pair<std::string, std::string>> clientEnv = sway.ClientEnv();
    for (const auto& [name, value] : clientEnv) displayVars.push_back(name + "=" + value);
    // A native window beneath, filling the output.
    giftfx::test::ChildProcess beneath;
    const std::string beneathOut = sway.Dir() + "/beneath.txt";
    if (!beneath.Start({BinDir() + "wayland_test_client", "window", "2050c0"}, clientEnv, beneathOut))
        return fail("cannot start the window beneath");
    for (int i = 0; i < 200 && giftfx::test::ReadTextFile(beneathOut).find("configured") == std::string::npos; ++i)
        ::usleep(20000);

    std::vector<Play> plays;
    int seq = 10;
    for (auto _ : state) {
        Play p;
        seq += 2;
        if (!PlayOnDisplay("wayland", displayVars, sway.Pid(), -1, effect, seq, &p, &error)) return fail(error);
        state.SetIterationTime(p.row.playS);
        plays.push_back(p);
    }
    beneath.Stop();
    if (plays.empty()) return;
    ProcessRow row = std::min_element(plays.begin(), plays.end(), [](const Play& a, const Play& b) {
                         return a.giftfxNs < b.giftfxNs;
                     })->row;
    row.runs = static_cast<int>(plays.size());
    row.firstGiftfxPct = plays.front().firstGiftfxPct;
    for (const Play& p : plays) {
        row.serverPct = std::min(row.serverPct, p.row.serverPct);
        row.firstGiftfxPct = std::min(row.firstGiftfxPct, p.firstGiftfxPct);
    }
    GlobalResults().process[std::string(effect.name) + "/sway"] = row;
    state.counters["giftfx_pct"] = row.giftfxPct;
    state.counters["sway_pct"] = row.serverPct;
}
#endif

}  // namespace

void RegisterProcessBenchmarks() {
    for (bool withCompositor : {false, true}) {
        for (const EffectCase& e : EffectCases()) {
            const std::string name = std::string("process/") + (withCompositor ? "picom/" : "none/") + e.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Process, e, withCompositor)
                ->Iterations(Runs())
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
#if GIFTFX_HAVE_WAYLAND
    for (const EffectCase& e : EffectCases()) {
        const std::string name = std::string("process/sway/") + e.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_ProcessWayland, e)
            ->Iterations(Runs())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
#endif
}

}  // namespace bench

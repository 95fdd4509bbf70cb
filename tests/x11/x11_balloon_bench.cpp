// Measures the CPU time giftfx, the X server and the compositor spend while the balloon effect
// plays, for each way of pushing frames (changed region or whole frame, MIT-SHM or PutImage),
// without and with a compositor. Each run gets a fresh Xvfb.
//
//   x11_balloon_bench [runs]      (default 3; the median of the runs is printed)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/child_process.h"
#include "tests/x11/x11_test_client.h"
#include "tests/x11/xvfb_server.h"

using namespace giftfx::test;
using Clock = std::chrono::steady_clock;

namespace {

// main goes through the four push modes twice, first without and then with a compositor, and calls
// RunOnce the requested number of times for each. RunOnce sets up the processes, reads their CPU
// counters when the effect starts and again when it finishes, and hands back the differences in a
// Sample. The only signal between giftfx and the benchmark is the text giftfx writes to its output
// file, which WaitForLine polls. main reduces each column to its median and prints one row per
// mode; a failed run ends the program with exit code 1.
struct Mode {
    const char* name;
    bool noShm;
    bool fullPush;
};

// All fields are seconds. RunOnce uses one Sample for the counter values at the start and another
// for the differences; compositor stays 0 in runs without one.
struct Sample {
    double giftfx = 0, server = 0, compositor = 0, wall = 0;
};

// Rereads the whole file on each pass, so text written before the call counts too. The match is a
// plain substring, not a full line.
bool WaitForLine(const std::string& path, const char* line, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (ReadTextFile(path).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool RunOnce(const Mode& mode, bool withCompositor, int key, Sample* out) {
    XvfbServer server;
    std::string error;
    if (!server.Start({}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    TestClient client(server.Display());
    client.CreateSolidWindow(0, 0, 1280, 800, 0x2050c0);
    Compositor compositor;
    if (withCompositor && !compositor.Start(server.Display(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/giftfx-bench-XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string runtime = dir;
    const std::string output = runtime + "/output.txt";
    const std::string bin = GIFTFX_BINARY_DIR;
    // The pid keeps benchmarks running side by side apart. Runs within one process share the name,
    // so each run unlinks the block before the next.
    const std::string block = "giftfx-bench-" + std::to_string(getpid());
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", server.Display()}, {"GIFTFX_BACKEND", "x11"}, {"GIFTFX_LOG", "1"},
        {"XDG_RUNTIME_DIR", runtime},  {"GIFTFX_SHM_NAME", block},
        {"GIFTFX_X11_NOSHM", mode.noShm ? "1" : "0"}, {"GIFTFX_X11_FULLPUSH", mode.fullPush ? "1" : "0"},
    };
    ChildProcess giftfx;
    const std::string text = "1000020;Viewer01;sent a balloon;" + bin + "/samples/avatars/avatar1.png;;1;42;7;" +
                             std::to_string(key);
    // Measuring begins once this line shows up, which leaves the startup of giftfx out of the
    // figures.
    bool ok = giftfx.Start({bin + "/bin/giftfx", text}, env, output) &&
              WaitForLine(output, "effect started", std::chrono::seconds(10));
    Sample start;
    start.giftfx = ProcessCpuSeconds(giftfx.Pid());
    start.server = ProcessCpuSeconds(server.Pid());
    start.compositor = withCompositor ? ProcessCpuSeconds(compositor.Pid()) : 0;
    const auto t0 = Clock::now();
    ok = ok && WaitForLine(output, "effect finished", std::chrono::seconds(30));
    if (ok) {
        out->wall = std::chrono::duration<double>(Clock::now() - t0).count();
        // Read before the Stop calls below, while the pids still belong to these processes.
        out->giftfx = ProcessCpuSeconds(giftfx.Pid()) - start.giftfx;
        out->server = ProcessCpuSeconds(server.Pid()) - start.server;
        out->compositor = withCompositor ? ProcessCpuSeconds(compositor.Pid()) - start.compositor : 0;
    } else {
        std::fprintf(stderr, "giftfx did not play:\n%s\n", ReadTextFile(output).c_str());
    }
    // giftfx and the compositor stop before the server, so neither loses its display while
    // running.
    giftfx.Stop();
    compositor.Stop();
    server.Stop();
    ::shm_unlink(("/" + block).c_str());
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return ok;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi returns 0 for text that is no number, which max turns into one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const Mode modes[] = {
        {"changed region, MIT-SHM", false, false},
        {"whole frame,    MIT-SHM", false, true},
        {"changed region, PutImage", true, false},
        {"whole frame,    PutImage", true, true},
    };
    std::printf("CPU seconds while the balloon effect plays (median of %d runs)\n", runs);
    std::printf("%-12s %-26s %8s %8s %8s %7s\n", "display", "push", "giftfx", "Xvfb", "picom", "wall");
    // Counts on across modes, so no two runs send the same text: 3 runs per mode use 100 to 123.
    int key = 100;
    for (bool withCompositor : {false, true}) {
        for (const Mode& mode : modes) {
            std::vector<double> g, s, c, w;
            for (int i = 0; i < runs; ++i) {
                Sample sample;
                if (!RunOnce(mode, withCompositor, key++, &sample)) return 1;
                g.push_back(sample.giftfx);
                s.push_back(sample.server);
                c.push_back(sample.compositor);
                w.push_back(sample.wall);
            }
            // The compositor column is text so that it can hold a dash. to_string gives six
            // decimals and substr keeps four characters: 0.123456 prints as 0.12, 12.345678 as
            // 12.3.
            std::printf("%-12s %-26s %8.2f %8.2f %8s %6.2fs\n", withCompositor ? "picom" : "no compositor",
                        mode.name, Median(g), Median(s),
                        withCompositor ? std::to_string(Median(c)).substr(0, 4).c_str() : "-", Median(w));
            std::fflush(stdout);
        }
    }
    return 0;
}

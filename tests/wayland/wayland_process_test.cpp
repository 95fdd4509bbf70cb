// The giftfx executable on a private headless sway: the overlay blends over a native window and lets
// its clicks through, keeps out of a panel's space, stays whole at output scale 2, hides, shows
// again and exits, and ends with the lost-display code when the compositor goes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/wayland/sway_server.h"
#include "tests/x11/child_process.h"

using namespace giftfx::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kBeneath = 0x2050c0;
constexpr std::uint32_t kPanel = 0x803000;
const std::string kBin = std::string(GIFTFX_BINARY_DIR) + "/bin/";

std::string BalloonText(int key) {
    return "1000020;Viewer01;sent a balloon;" + std::string(GIFTFX_BINARY_DIR) +
           "/samples/avatars/avatar1.png;;1;42;7;" + std::to_string(key);
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

/// Where a screenshot differs from what the desktop shows without the overlay.
struct Differences {
    int inside = 0;       // pixels of the expected rectangle that differ
    int outside = 0;      // the same outside it
    int beneathShown = 0;  // pixels of the rectangle where the window beneath shows unchanged
    Rect box{1 << 30, 1 << 30, -1, -1};  // the bounding box of the differences
};

class GiftfxOnWayland : public ::testing::Test {
protected:
    void TearDown() override {
        giftfx.Stop();
        for (auto& c : clients) c->Stop();
        sway.Stop();
        ::shm_unlink(("/" + block).c_str());
        std::error_code ec;
        if (!runtimeDir.empty()) std::filesystem::remove_all(runtimeDir, ec);
    }
    void StartSway(int width, int height, int scale) {
        std::string error;
        ASSERT_TRUE(sway.Start(width, height, scale, &error)) << error;
        char dir[] = "/tmp/giftfx-wl-run-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        runtimeDir = dir;
    }
    std::vector<std::pair<std::string, std::string>> Env() const {
        auto env = sway.ClientEnv();
        env.insert(env.end(), {
                                  {"GIFTFX_LOG", "1"},
                                  {"XDG_RUNTIME_DIR", runtimeDir},
                                  {"GIFTFX_SHM_NAME", block},
                                  {"LSAN_OPTIONS", "suppressions=" + std::string(GIFTFX_SOURCE_DIR) +
                                                       "/tests/x11/lsan.supp:print_suppressions=0"},
                              });
        return env;
    }
    /// Starts a test client and waits for its first line when it shows something.
    void StartClient(const std::vector<std::string>& args) {
        const std::string out = runtimeDir + "/client" + std::to_string(clients.size()) + ".txt";
        clients.push_back(std::make_unique<ChildProcess>());
        std::vector<std::string> argv{kBin + "wayland_test_client"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(clients.back()->Start(argv, Env(), out));
        if (args[0] == "window" || args[0] == "panel") {
            ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(out).find("configured") != std::string::npos; },
                                  std::chrono::seconds(10)))
                << ReadTextFile(out);
        } else {
            ASSERT_TRUE(clients.back()->Wait(std::chrono::seconds(10)));
            ASSERT_EQ(clients.back()->ExitCode(), 0) << ReadTextFile(out);
        }
    }
    std::string ClientOutput(std::size_t i) const { return ReadTextFile(runtimeDir + "/client" + std::to_string(i) + ".txt"); }
    void StartGiftfx(const std::string& text, std::vector<std::pair<std::string, std::string>> extra = {}) {
        auto env = Env();
        env.insert(env.end(), extra.begin(), extra.end());
        ASSERT_TRUE(giftfx.Start({kBin + "giftfx", text}, env, runtimeDir + "/output.txt"));
    }
    int Send(const std::string& text) {
        ChildProcess send;
        if (!send.Start({kBin + "giftfx-send", text}, Env(), runtimeDir + "/send.txt")) return -1;
        if (!send.Wait(std::chrono::seconds(10))) return -1;
        return send.ExitCode();
    }
    std::string Output() const { return ReadTextFile(runtimeDir + "/output.txt"); }
    /// Compares a screenshot with the desktop beneath: `desktop(x, y)` is true where it shows as it
    /// should without the overlay; `expected` is where the overlay should be; `ignore` is skipped.
    Differences Compare(const Rect& expected, const std::function<bool(std::uint32_t, int, int)>& desktop,
                        const Rect& ignore = {}) {
        Shot s;
        Differences d;
        if (!sway.Screenshot(&s)) return Differences{-1, -1, -1, {}};
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                if (ignore.Contains(x, y)) continue;
                const std::uint32_t p = s.At(x, y);
                const bool in = expected.Contains(x, y);
                if (desktop(p, x, y)) {
                    if (in && p == kBeneath) ++d.beneathShown;
                    continue;
                }
                ++(in ? d.inside : d.outside);
                d.box = {std::min(d.box.left, x), std::min(d.box.top, y), std::max(d.box.right, x + 1),
                         std::max(d.box.bottom, y + 1)};
            }
        }
        return d;
    }
    /// Waits until the overlay shows at least `pixels` pixels inside `expected`.
    Differences WaitForOverlay(const Rect& expected, const std::function<bool(std::uint32_t, int, int)>& desktop,
                               int pixels = 5000, const Rect& ignore = {}) {
        Differences d;
        WaitUntil(
            [&] {
                d = Compare(expected, desktop, ignore);
                return d.inside > pixels;
            },
            std::chrono::seconds(10));
        return d;
    }

    SwayServer sway;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    std::string runtimeDir;
    std::string block = "giftfx-wl-test-" + std::to_string(getpid());
    ChildProcess giftfx;
};

bool Background(std::uint32_t p, int, int) { return p == kSwayBackground; }
bool Beneath(std::uint32_t p, int, int) { return p == kBeneath; }

}  // namespace

TEST_F(GiftfxOnWayland, BlendsOverANativeWindowLetsClicksThroughHidesShowsAndExits) {
    StartSway(1280, 800, 1);
    StartClient({"window", "2050c0"});  // tiled: it fills the output
    // Three balloons, one after the other: several seconds of play. Chosen by default: a Wayland
    // display with layer-shell.
    StartGiftfx(BalloonText(1));
    const Rect centred{140, 50, 1140, 750};
    Differences d = WaitForOverlay(centred, Beneath);
    ASSERT_GT(d.inside, 5000) << Output();
    EXPECT_NE(Output().find("backend wayland"), std::string::npos) << Output();
    EXPECT_EQ(Send(BalloonText(2)), 0);
    EXPECT_EQ(Send(BalloonText(3)), 0);
    EXPECT_EQ(d.outside, 0);
    // Transparent where nothing is drawn: most of the rectangle is still the window beneath.
    EXPECT_GT(d.beneathShown, 1000 * 700 / 2);

    // A click in the middle of the overlay reaches the window beneath.
    StartClient({"click", "640", "400"});
    EXPECT_TRUE(WaitUntil([&] { return ClientOutput(0).find("button") != std::string::npos; },
                          std::chrono::seconds(5)))
        << "the click did not reach the window beneath: " << ClientOutput(0);
    // It was still playing then.
    EXPECT_GT(Compare(centred, Beneath, Rect{600, 360, 700, 460}).inside, 1000);

    // Hidden after the last effect: the window beneath as it was (the cursor's corner aside).
    StartClient({"park", "1279", "799"});
    const Rect cursor{1200, 720, 1280, 800};
    ASSERT_TRUE(WaitUntil([&] { return Output().find("window hidden") != std::string::npos; }, std::chrono::seconds(30)))
        << Output();
    const auto hidden = Clock::now();
    EXPECT_TRUE(WaitUntil([&] { return Compare(centred, Beneath, cursor).inside == 0; }, std::chrono::seconds(5)));

    // Shown again for a new text while the idle countdown runs.
    ASSERT_EQ(Send(BalloonText(4)), 0) << Output();
    EXPECT_GT(WaitForOverlay(centred, Beneath, 5000, cursor).inside, 5000) << Output();

    // The process ends by itself after the idle countdown of about 11 s.
    ASSERT_TRUE(giftfx.Wait(std::chrono::seconds(45))) << "still running after the idle countdown";
    EXPECT_GE(Clock::now() - hidden, std::chrono::seconds(10));
    EXPECT_EQ(giftfx.ExitCode(), 0) << Output();

    // Only what changed went to the compositor: on average well under half the overlay a commit.
    const std::string log = Output();
    const std::size_t at = log.find("wayland: presents");
    ASSERT_NE(at, std::string::npos) << log;
    unsigned long long presents = 0, commits = 0, damaged = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "wayland: presents %llu, commits %llu, pixels damaged %llu", &presents,
                          &commits, &damaged),
              3);
    EXPECT_GT(commits, 20u);
    EXPECT_LE(commits, presents);
    EXPECT_LT(damaged, commits * 1000 * 700 / 2);
}

TEST_F(GiftfxOnWayland, CentredInTheSpaceAPanelLeaves) {
    StartSway(1280, 800, 1);
    StartClient({"panel", "100", "803000"});
    StartGiftfx(BalloonText(5));
    // The 700 rows below the panel: the overlay fills them exactly.
    const Rect centred{140, 100, 1140, 800};
    auto desktop = [](std::uint32_t p, int, int y) { return p == (y < 100 ? kPanel : kSwayBackground); };
    Differences d = WaitForOverlay(centred, desktop);
    ASSERT_GT(d.inside, 5000) << Output();
    EXPECT_EQ(d.outside, 0) << "drawn over the panel or outside the space it leaves";
    // Balloons reach the overlay's top while they rise: it never goes up into the panel.
    for (int i = 0; i < 40; ++i) {
        d = Compare(centred, desktop);
        ASSERT_EQ(d.outside, 0);
        if (d.inside == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST_F(GiftfxOnWayland, WholeAtOutputScaleTwo) {
    // 1280 x 800 in surface units at scale 2: the overlay covers 2000 x 1400 pixels, centred.
    StartSway(2560, 1600, 2);
    StartGiftfx(BalloonText(6));
    const Rect centred{280, 100, 2280, 1500};
    Differences d = WaitForOverlay(centred, Background, 20000);
    ASSERT_GT(d.inside, 20000) << Output();
    EXPECT_EQ(d.outside, 0);
    // Balloons spread over most of the overlay's height: drawn at its full size, not cut at
    // 1000 x 700 pixels.
    EXPECT_GT(d.box.bottom - d.box.top, 900) << "top " << d.box.top << " bottom " << d.box.bottom;
    EXPECT_NE(Output().find("scale 2"), std::string::npos) << Output();
    // Drawn at the output's scale, not enlarged by the compositor: buffers of device pixels, and
    // the overlay's 2 x 2 pixel blocks are seldom four copies of one pixel.
    EXPECT_NE(Output().find("buffers 2000x1400 at scale 2"), std::string::npos) << Output();
    Shot s;
    ASSERT_TRUE(sway.Screenshot(&s));
    int drawn = 0, varied = 0;
    for (int y = centred.top; y + 1 < centred.bottom; y += 2) {
        for (int x = centred.left; x + 1 < centred.right; x += 2) {
            const std::uint32_t p[4] = {s.At(x, y), s.At(x + 1, y), s.At(x, y + 1), s.At(x + 1, y + 1)};
            if (std::all_of(std::begin(p), std::end(p), [](std::uint32_t v) { return v == kSwayBackground; })) continue;
            ++drawn;
            if (!std::all_of(std::begin(p), std::end(p), [&](std::uint32_t v) { return v == p[0]; })) ++varied;
        }
    }
    ASSERT_GT(drawn, 5000);
    EXPECT_GT(varied, drawn / 4) << varied << " of " << drawn << " blocks vary";
}

TEST_F(GiftfxOnWayland, LosingTheCompositorEndsTheProcessWithTheLostDisplayCode) {
    StartSway(1280, 800, 1);
    StartGiftfx(BalloonText(7));
    ASSERT_GT(WaitForOverlay(Rect{140, 50, 1140, 750}, Background).inside, 5000) << Output();
    sway.Kill();
    ASSERT_TRUE(giftfx.Wait(std::chrono::seconds(10))) << "still running without its compositor";
    EXPECT_EQ(giftfx.ExitCode(), 3) << Output();
    EXPECT_NE(Output().find("lost"), std::string::npos) << Output();
}

TEST_F(GiftfxOnWayland, ForcedWithoutACompositorIsAClearFailure) {
    char dir[] = "/tmp/giftfx-wl-run-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runtimeDir = dir;
    StartGiftfx(BalloonText(8), {{"GIFTFX_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", runtimeDir + "/no-such-socket"}});
    ASSERT_TRUE(giftfx.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(giftfx.ExitCode(), 2);
    EXPECT_NE(Output().find("no-such-socket"), std::string::npos) << Output();
}

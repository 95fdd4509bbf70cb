// The giftfx executable on a private Xvfb: it plays in the overlay, hides and arms the idle
// countdown, ends on a signal, and ends with a message when the display goes away.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/child_process.h"
#include "tests/x11/x11_test_client.h"
#include "tests/x11/xvfb_server.h"

using namespace giftfx::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kBeneath = 0x2050c0;
const std::string kBinary = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx";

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

struct Differences {
    int inside = 0;   // pixels of the window's rectangle that are not the window beneath
    int outside = 0;  // the same outside it
};

class GiftfxOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kBinary)) << kBinary << " is not built";
        std::string error;
        ASSERT_TRUE(server.Start({}, &error)) << error;
        client = std::make_unique<TestClient>(server.Display());
        ASSERT_TRUE(client->Ok());
        beneath = client->CreateSolidWindow(0, 0, 1280, 800, kBeneath);
        char dir[] = "/tmp/giftfx-x11-run-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        runtimeDir = dir;
    }
    void TearDown() override {
        giftfx.Stop();
        client.reset();
        compositor.Stop();
        server.Stop();
        // giftfx leaves its shared block behind by design (the host may read the last handle).
        ::shm_unlink(("/" + block).c_str());
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir, ec);
    }
    void StartGiftfx(const std::string& display, const std::string& text) {
        const std::vector<std::pair<std::string, std::string>> env = {
            {"DISPLAY", display},
            {"GIFTFX_BACKEND", "x11"},
            {"GIFTFX_LOG", "1"},
            {"XDG_RUNTIME_DIR", runtimeDir},
            {"GIFTFX_SHM_NAME", block},
            // Sanitizer builds: fontconfig's process-long caches are not leaks of ours.
            {"LSAN_OPTIONS", "suppressions=" + std::string(GIFTFX_SOURCE_DIR) + "/tests/x11/lsan.supp:print_suppressions=0"},
        };
        ASSERT_TRUE(giftfx.Start({kBinary, text}, env, runtimeDir + "/output.txt"));
    }
    std::string Output() const { return ReadTextFile(runtimeDir + "/output.txt"); }
    /// The mapped override-redirect window, if any.
    xcb_window_t Overlay() {
        for (xcb_window_t w : client->Stack()) {
            if (client->OverrideRedirect(w) && client->Mapped(w)) return w;
        }
        return XCB_WINDOW_NONE;
    }
    Differences Compare(int left, int top, int right, int bottom) {
        Screen s;
        Differences d;
        if (!server.Screenshot(&s)) return Differences{-1, -1};
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                if (s.At(x, y) == kBeneath) continue;
                const bool in = x >= left && x < right && y >= top && y < bottom;
                ++(in ? d.inside : d.outside);
            }
        }
        return d;
    }

    XvfbServer server;
    Compositor compositor;
    std::unique_ptr<TestClient> client;
    xcb_window_t beneath = 0;
    std::string runtimeDir;
    std::string block = "giftfx-x11-test-" + std::to_string(getpid());
    ChildProcess giftfx;
};

/// Without and with a compositor.
class GiftfxOnX11Modes : public GiftfxOnX11, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(GiftfxOnX11Modes, PlaysHidesAndArmsTheIdleCountdown) {
    if (GetParam()) {
        std::string error;
        ASSERT_TRUE(compositor.Start(server.Display(), &error)) << error;
    }
    StartGiftfx(server.Display(), BalloonText(1));
    xcb_window_t overlay = XCB_WINDOW_NONE;
    ASSERT_TRUE(WaitUntil([&] { return (overlay = Overlay()) != XCB_WINDOW_NONE; }, std::chrono::seconds(10)))
        << Output();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(client->Geometry(overlay, &x, &y, &w, &h));
    // 1000 x 700, centred on the 1280 x 800 screen.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{140, 50, 1000, 700}));

    // The balloons show inside the window and nowhere else.
    Differences d;
    EXPECT_TRUE(WaitUntil(
        [&] {
            d = Compare(x, y, x + w, y + h);
            return d.inside > 5000;
        },
        std::chrono::seconds(5)))
        << "inside " << d.inside;
    EXPECT_EQ(d.outside, 0);
    EXPECT_EQ(client->Stack().back(), overlay);
    EXPECT_EQ(client->ChildUnderPointer(x + w / 2, y + h / 2), beneath) << "the overlay took the pointer";

    // Hidden after the last effect, the screen as it was.
    ASSERT_TRUE(WaitUntil([&] { return Overlay() == XCB_WINDOW_NONE; }, std::chrono::seconds(30))) << Output();
    EXPECT_TRUE(WaitUntil([&] { return Compare(x, y, x + w, y + h).inside == 0; }, std::chrono::seconds(5)));

    // The idle countdown starts; the exit it ends in is the headless process test's (it runs in real
    // time). Asked to end now, the process closes its window and exits 0.
    EXPECT_TRUE(WaitUntil([&] { return Output().find("giftfx: idle armed") != std::string::npos; },
                          std::chrono::seconds(5)))
        << Output();
    EXPECT_TRUE(giftfx.Running());
    giftfx.Stop();
    EXPECT_EQ(giftfx.ExitCode(), 0) << Output();
}

INSTANTIATE_TEST_SUITE_P(Compositor, GiftfxOnX11Modes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "with_picom" : "shape_fallback");
                         });

namespace {

/// A PNG as straight-alpha RGBA bytes; empty when it can't be read.
std::vector<std::uint8_t> ReadRgba(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

}  // namespace

// A screen at 192 dots per inch: the window is 2000 x 1400, centred, and shows what
// giftfx-render --scale 2 renders.
TEST_F(GiftfxOnX11, DrawsAtTheScaleOfXftDpi) {
    server.Stop();
    client.reset();
    std::string error;
    ASSERT_TRUE(server.Start({"-screen", "0", "2400x1600x24"}, &error)) << error;
    client = std::make_unique<TestClient>(server.Display());
    ASSERT_TRUE(client->Ok());
    beneath = client->CreateSolidWindow(0, 0, 2400, 1600, kBeneath);
    client->SetResources("Xft.dpi:\t192\nXft.antialias:\t1\n");
    ASSERT_TRUE(compositor.Start(server.Display(), &error)) << error;

    const std::string text = BalloonText(1);
    // The frames a screen at 2 shows, each over the window beneath as the compositor blends it.
    const std::string frames = runtimeDir + "/frames";
    ChildProcess render;
    ASSERT_TRUE(render.Start({std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx-render", "--skin", GIFTFX_BINARY_DIR,
                              "--scale", "2", "--frames", frames, text},
                             {}, runtimeDir + "/render.txt"));
    ASSERT_TRUE(render.Wait(std::chrono::seconds(120)));
    ASSERT_EQ(render.ExitCode(), 0) << ReadTextFile(runtimeDir + "/render.txt");
    std::vector<std::vector<std::uint32_t>> expected;
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%04d.png", n);
        int fw = 0, fh = 0;
        const std::vector<std::uint8_t> rgba = ReadRgba(frames + name, &fw, &fh);
        if (rgba.empty()) break;
        ASSERT_EQ((std::vector<int>{fw, fh}), (std::vector<int>{2000, 1400}));
        std::vector<std::uint32_t> over(rgba.size() / 4);
        for (std::size_t i = 0; i < over.size(); ++i) {
            const std::uint8_t* p = &rgba[i * 4];
            std::uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const int under = static_cast<int>(kBeneath >> (16 - 8 * c) & 0xFF);
                const int v = (p[c] * p[3] + under * (255 - p[3]) + 127) / 255;
                out |= static_cast<std::uint32_t>(v) << (16 - 8 * c);
            }
            over[i] = out;
        }
        expected.push_back(std::move(over));
    }
    ASSERT_GT(expected.size(), 60u);

    StartGiftfx(server.Display(), text);
    xcb_window_t overlay = XCB_WINDOW_NONE;
    ASSERT_TRUE(WaitUntil([&] { return (overlay = Overlay()) != XCB_WINDOW_NONE; }, std::chrono::seconds(10)))
        << Output();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(client->Geometry(overlay, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{200, 100, 2000, 1400}));


    // Screenshots while it plays (taken first: comparing takes longer than the effect lasts).
    std::vector<Screen> shots;
    for (int i = 0; i < 12; ++i) {
        Screen s;
        if (server.Screenshot(&s)) shots.push_back(std::move(s));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Some of them is one of those frames (to rounding), pixel for pixel.
    int best = -1;
    for (const Screen& s : shots) {
        for (const std::vector<std::uint32_t>& f : expected) {
            int off = 0;
            int drawn = 0;
            for (int row = 0; row < 1400 && (best < 0 || off < best); ++row) {
                for (int col = 0; col < 2000; ++col) {
                    const std::uint32_t want = f[static_cast<std::size_t>(row) * 2000 + static_cast<std::size_t>(col)];
                    const std::uint32_t got = s.At(x + col, y + row);
                    if (want != kBeneath) ++drawn;
                    for (int c = 0; c < 3; ++c) {
                        const int d = static_cast<int>(want >> (8 * c) & 0xFF) - static_cast<int>(got >> (8 * c) & 0xFF);
                        if (d > 3 || d < -3) {
                            ++off;
                            break;
                        }
                    }
                }
            }
            if (drawn > 20000 && (best < 0 || off < best)) best = off;
        }
    }
    EXPECT_GE(best, 0) << "no screenshot showed the effect";
    EXPECT_LT(best, 200) << "pixels off in the closest frame";
}

TEST_F(GiftfxOnX11, LosingTheDisplayEndsTheProcessWithAMessage) {
    StartGiftfx(server.Display(), BalloonText(2));
    ASSERT_TRUE(WaitUntil([&] { return Overlay() != XCB_WINDOW_NONE; }, std::chrono::seconds(10))) << Output();
    client.reset();
    server.Kill();
    ASSERT_TRUE(giftfx.Wait(std::chrono::seconds(10))) << "still running without its display";
    EXPECT_NE(giftfx.ExitCode(), 0);
    EXPECT_NE(Output().find("lost"), std::string::npos) << Output();
}

TEST_F(GiftfxOnX11, NoDisplayIsAClearFailure) {
    StartGiftfx(":59999", BalloonText(3));
    ASSERT_TRUE(giftfx.Wait(std::chrono::seconds(10)));
    EXPECT_NE(giftfx.ExitCode(), 0);
    EXPECT_NE(Output().find(":59999"), std::string::npos) << Output();
}

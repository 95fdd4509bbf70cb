// The X11 backend against a real X server: each test starts its own Xvfb (and picom where a
// compositor is wanted) and looks at the framebuffer a person would see.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_overlay.h"
#include "tests/x11/x11_test_client.h"
#include "tests/x11/xvfb_server.h"

using namespace platform;
using giftfx::test::Compositor;
using giftfx::test::Screen;
using giftfx::test::TestClient;
using giftfx::test::XvfbServer;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kLeft = 140;  // where the tests put the overlay on the 1280 x 800 screen
constexpr int kTop = 50;
constexpr std::uint32_t kBeneath = 0x2050c0;  // the window under the overlay

// The fixture art: an opaque red square, a translucent green one (alpha 160) and a faint
// white one (alpha 64, under the shape threshold); the rest is transparent.
const Rect kOpaque{100, 100, 300, 300};
const Rect kTranslucent{400, 100, 600, 300};
const Rect kFaint{700, 100, 900, 300};
constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kGreen160 = 0xa000a000;  // premultiplied (0, 255, 0) at 160
constexpr std::uint32_t kWhite64 = 0x40404040;   // premultiplied white at 64

struct Frame {
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(kWidth * kHeight, 0);
    void Fill(const Rect& r, std::uint32_t v) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) px[static_cast<std::size_t>(y * kWidth + x)] = v;
        }
    }
    FrameView View() const { return FrameView{reinterpret_cast<const std::uint8_t*>(px.data()), kWidth, kHeight, kWidth * 4}; }
};

Frame FixtureArt() {
    Frame f;
    f.Fill(kOpaque, kRed);
    f.Fill(kTranslucent, kGreen160);
    f.Fill(kFaint, kWhite64);
    return f;
}

/// Straight fg (premultiplied) over an opaque background.
std::uint32_t Over(std::uint32_t premul, std::uint32_t bg) {
    const std::uint32_t a = premul >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t f = (premul >> shift) & 0xff;
        const std::uint32_t b = (bg >> shift) & 0xff;
        out |= ((f + (b * (255 - a) + 127) / 255) & 0xff) << shift;
    }
    return out;
}

struct Probe {
    const char* what;
    Rect region;  // in window coordinates; its centre is sampled
    std::uint32_t want;
    int tolerance;
};

std::vector<Probe> FixtureProbes(bool blended) {
    if (blended) {
        return {{"opaque", kOpaque, kRed & 0xffffff, 2},
                {"translucent", kTranslucent, Over(kGreen160, kBeneath), 4},
                {"faint", kFaint, Over(kWhite64, kBeneath), 4},
                {"nothing drawn", Rect{450, 450, 550, 550}, kBeneath, 0}};
    }
    // Without blending: the outline comes from alpha >= 128, colours un-premultiplied.
    return {{"opaque", kOpaque, kRed & 0xffffff, 0},
            {"translucent, inside the mask", kTranslucent, 0x00ff00, 1},
            {"faint, outside the mask", kFaint, kBeneath, 0},
            {"nothing drawn", Rect{450, 450, 550, 550}, kBeneath, 0}};
}

bool Near(std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xff);
        const int w = static_cast<int>((want >> shift) & 0xff);
        if (std::abs(g - w) > tolerance) return false;
    }
    return true;
}

std::string Hex(std::uint32_t v) {
    std::ostringstream s;
    s << "#" << std::hex << v;
    return s.str();
}

class Listener final : public BackendListener {
public:
    void OnExpose(WindowId) override { ++exposes; }
    void OnBackendLost(const std::string& why) override { lost = why; }
    int exposes = 0;
    std::string lost;
};

/// Keeps the loop waking up so that RunUntil can check a deadline.
class Ticker final : public MessageTarget {
public:
    LRESULT DispatchMessage(std::uint32_t, WPARAM, LPARAM) override { return 0; }
};

/// One backend on one display, with its own loop.
struct Overlay {
    explicit Overlay(x11::Options options = {}) : backend(options) {
        loop.RegisterWindow(kTickerId, &ticker);
        loop.SetTimer(kTickerId, 1, 5);
        backend.SetListener(&listener);
    }
    bool Open(const std::string& display, std::string* error) {
        setenv("DISPLAY", display.c_str(), 1);
        return backend.Open(loop, error);
    }
    /// Runs the loop until pred holds or timeoutMs passes; returns pred().
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        loop.RunUntil([&] { return pred() || std::chrono::steady_clock::now() >= end; });
        return pred();
    }
    void RunFor(int ms) {
        RunUntil([] { return false; }, ms);
    }
    /// The server has handled all we sent, and we have handled all it sent.
    void Settle() {
        backend.Sync();
        RunFor(20);
        backend.Sync();
    }
    WindowId Show(const Frame& frame) {
        // As the kit does it: created tiny, sized by the layout.
        const WindowId id = backend.CreateWindow(1, 1);
        if (!id) return 0;
        backend.ResizeWindow(id, kWidth, kHeight);
        backend.MoveWindow(id, kLeft, kTop);
        backend.ShowWindow(id, true);
        backend.Present(id, frame.View(), Rect{0, 0, kWidth, kHeight});
        Settle();
        return id;
    }

    static constexpr WindowId kTickerId = 1;
    RealClock clock;
    EventLoop loop{clock};
    Ticker ticker;
    Listener listener;
    x11::X11Backend backend;
};

class X11Display : public ::testing::Test {
protected:
    void StartServer(const std::vector<std::string>& args = {}) {
        std::string error;
        ASSERT_TRUE(server.Start(args, &error)) << error;
        client = std::make_unique<TestClient>(server.Display());
        ASSERT_TRUE(client->Ok());
    }
    void StartCompositor() {
        std::string error;
        ASSERT_TRUE(compositor.Start(server.Display(), &error)) << error;
    }
    void OpenOverlay(Overlay& o) {
        std::string error;
        ASSERT_TRUE(o.Open(server.Display(), &error)) << error;
    }

    /// Where most display tests start: a server started with xvfbArgs, a window of kBeneath under the
    /// whole screen (beneath), a compositor when asked for, and an overlay with options opened on that
    /// display (overlay) that shows first in its window (shown). Call through ASSERT_NO_FATAL_FAILURE.
    void ShowOverBeneath(const Frame& first, const std::vector<std::string>& xvfbArgs = {}, bool withCompositor = false,
                         const x11::Options& options = {}) {
        StartServer(xvfbArgs);
        if (HasFatalFailure()) return;
        beneath = client->CreateSolidWindow(0, 0, 1280, 800, kBeneath);
        if (withCompositor) StartCompositor();
        if (HasFatalFailure()) return;
        overlay.emplace(options);
        OpenOverlay(*overlay);
        if (HasFatalFailure()) return;
        shown = overlay->Show(first);
        ASSERT_NE(shown, 0u);
    }
    /// Waits (a compositor paints when it likes) until every probe shows; reports the first
    /// that does not.
    ::testing::AssertionResult ScreenShows(Overlay& o, const std::vector<Probe>& probes, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string failure;
        for (;;) {
            o.Settle();
            Screen s;
            if (!server.Screenshot(&s)) return ::testing::AssertionFailure() << "no screenshot";
            failure.clear();
            for (const Probe& p : probes) {
                const int x = kLeft + (p.region.left + p.region.right) / 2;
                const int y = kTop + (p.region.top + p.region.bottom) / 2;
                const std::uint32_t got = s.At(x, y);
                if (!Near(got, p.want, p.tolerance)) {
                    failure = std::string(p.what) + ": got " + Hex(got) + ", want " + Hex(p.want);
                    break;
                }
            }
            if (failure.empty()) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() >= end) return ::testing::AssertionFailure() << failure;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    XvfbServer server;
    Compositor compositor;
    std::unique_ptr<TestClient> client;
    xcb_window_t beneath = 0;
    std::optional<Overlay> overlay;  // goes before the server
    WindowId shown = 0;
};

}  // namespace

TEST(X11Open, FailsWithAReasonWhenNoDisplayAnswers) {
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* display;  // nullptr: unset
        const char* mentions;
    };
    const Case cases[] = {{nullptr, "DISPLAY is not set"}, {":59999", ":59999"}, {"nonsense", "nonsense"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "(unset)");
        if (c.display) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        RealClock clock;
        EventLoop loop(clock);
        x11::X11Backend backend;
        std::string error;
        EXPECT_FALSE(backend.Open(loop, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // Nothing to do with a backend that never opened, and nothing breaks.
        EXPECT_EQ(backend.CreateWindow(kWidth, kHeight), 0u);
    }
    if (saved) {
        setenv("DISPLAY", keep.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

TEST(X11Open, FactoryBuildsTheX11Backend) {
    const auto backend = CreateBackend("x11");
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->Name(), "x11");
}

TEST_F(X11Display, WindowIsHiddenOverrideRedirectArgbAndNeverTakesInput) {
    StartServer();
    Overlay o;
    OpenOverlay(o);
    const WindowId id = o.backend.CreateWindow(kWidth, kHeight);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(o.backend.NativeHandle(id), id);
    o.Settle();
    EXPECT_FALSE(client->Mapped(id));
    EXPECT_FALSE(o.backend.IsVisible(id));
    EXPECT_TRUE(client->OverrideRedirect(id));
    EXPECT_EQ(client->Depth(id), 32);
    EXPECT_EQ(client->InputHint(id), 0);

    o.backend.MoveWindow(id, kLeft, kTop);
    o.backend.ShowWindow(id, true);
    o.Settle();
    EXPECT_TRUE(client->Mapped(id));
    EXPECT_TRUE(o.backend.IsVisible(id));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(client->Geometry(id, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{kLeft, kTop, kWidth, kHeight}));
    o.backend.ResizeWindow(id, 300, 200);
    o.backend.ResizeWindow(id, 0, 200);  // refused
    o.Settle();
    ASSERT_TRUE(client->Geometry(id, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{300, 200}));
    EXPECT_EQ(client->InputShapeRectangles(id), 0) << "the window must let clicks through";

    o.backend.ShowWindow(id, false);
    o.Settle();
    EXPECT_FALSE(client->Mapped(id));
    EXPECT_FALSE(o.backend.IsVisible(id));

    o.backend.DestroyWindow(id);
    o.Settle();
    EXPECT_FALSE(o.backend.IsVisible(id));
    EXPECT_EQ(o.backend.Stats().errors, 0u);
    EXPECT_EQ(o.backend.CreateWindow(0, kHeight), 0u);
    EXPECT_EQ(o.backend.CreateWindow(kWidth, 100000), 0u);
}

TEST_F(X11Display, WorkAreaIsThePrimaryMonitorLessThePanels) {
    StartServer();
    Overlay o;
    OpenOverlay(o);
    Rect r = o.backend.WorkArea();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 1280, 800}));
    client->SetWorkArea(0, 30, 1280, 740);  // a panel on top and one below
    r = o.backend.WorkArea();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 30, 1280, 770}));
    client->SetWorkArea(5000, 5000, 10, 10);  // nonsense: the monitor stands
    r = o.backend.WorkArea();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 1280, 800}));
}

TEST(X11Monitors, TheMonitorHoldingMostOfTheWindowElseTheNearestElseTheFirst) {
    const std::vector<Rect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}, {-1280, 0, 0, 1024}};
    struct Case {
        const char* what;
        Rect window;
        std::size_t want;
    };
    const Case cases[] = {
        {"inside the second", {2000, 100, 3000, 800}, 1},
        {"across, mostly the second", {1500, 0, 2500, 700}, 1},
        {"across, mostly the first", {1000, 0, 2000, 700}, 0},
        {"on the third, left of the origin", {-1000, 10, -10, 700}, 2},
        {"outside, nearest the third", {-3000, 0, -2000, 700}, 2},
        {"outside, below the second", {3000, 3000, 3100, 3100}, 1},
        {"a window of no size at the origin", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(x11::NearestMonitor(monitors, c.window), c.want);
    }
}

// Two RandR monitors side by side on one screen: the window is centred in the work area of the
// monitor that holds it, cut by the panels the window manager announces.
TEST_F(X11Display, WorkAreaOfAWindowIsThatOfItsMonitor) {
    StartServer();
    ASSERT_TRUE(client->SetMonitors({{0, 0, 640, 800}, {640, 0, 640, 800}}, 1));
    client->SetWorkArea(0, 30, 1280, 770);  // a panel along the top of both
    Overlay o;
    OpenOverlay(o);
    const WindowId id = o.backend.CreateWindow(200, 100);
    ASSERT_NE(id, 0u);
    const auto rect = [](const Rect& r) { return std::vector<int>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(rect(o.backend.WorkArea()), (std::vector<int>{640, 30, 1280, 800})) << "the primary's";
    EXPECT_EQ(rect(o.backend.WorkAreaOf(id)), (std::vector<int>{0, 30, 640, 800})) << "at the origin: the left one";
    o.backend.MoveWindow(id, 900, 300);
    EXPECT_EQ(rect(o.backend.WorkAreaOf(id)), (std::vector<int>{640, 30, 1280, 800}));
    o.backend.MoveWindow(id, 560, 300);  // 80 on the left, 120 on the right
    EXPECT_EQ(rect(o.backend.WorkAreaOf(id)), (std::vector<int>{640, 30, 1280, 800}));
}

TEST_F(X11Display, StaysAboveWindowsThatComeLaterOrAreRaised) {
    // Without Composite nothing keeps a covered window's pixels: what comes into view again
    // must be drawn again from the Expose events.
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt(), {"-extension", "Composite"}));
    Overlay& o = *overlay;
    const WindowId id = shown;
    EXPECT_EQ(client->Stack().back(), id);

    const xcb_window_t later = client->CreateSolidWindow(200, 200, 300, 300, 0xffff00);
    EXPECT_TRUE(o.RunUntil([&] { return client->Stack().back() == id; })) << "not above a new window";
    // What the new window covered is drawn again.
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
    client->Raise(beneath);
    EXPECT_TRUE(o.RunUntil([&] { return client->Stack().back() == id; })) << "not above a raised window";

    // Hidden, it does not fight for the top.
    o.backend.ShowWindow(id, false);
    o.Settle();
    client->Raise(later);
    o.RunFor(100);
    EXPECT_EQ(client->Stack().back(), later);
    // Shown again, it comes to the top.
    o.backend.ShowWindow(id, true);
    o.Settle();
    EXPECT_EQ(client->Stack().back(), id);
}

TEST_F(X11Display, PointerOverTheOverlayReachesTheWindowBeneath) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt()));
    const WindowId id = shown;
    ASSERT_TRUE(overlay->backend.Shaped(id));
    // Both over a drawn (inside the shape) and an empty part of the overlay.
    EXPECT_EQ(client->ChildUnderPointer(kLeft + 200, kTop + 200), beneath);
    EXPECT_EQ(client->ChildUnderPointer(kLeft + 500, kTop + 500), beneath);
}

namespace {

struct DisplayCase {
    const char* name;
    std::vector<std::string> xvfbArgs;
    bool compositor;
    x11::Options options;
    bool wantArgb;
    bool wantShm;
};

x11::Options SmallRequests() {
    x11::Options o;
    o.noShm = true;
    o.maxRequestBytes = 64 * 1024;
    return o;
}

const DisplayCase kDisplayCases[] = {
    {"shape_fallback", {}, false, {}, true, true},
    {"compositor", {}, true, {}, true, true},
    {"no_mit_shm", {"-extension", "MIT-SHM"}, false, {}, true, false},
    {"no_mit_shm_compositor", {"-extension", "MIT-SHM"}, true, {}, true, false},
    {"no_composite_no_argb_visual", {"-extension", "Composite"}, false, {}, false, true},
    {"plain_put_in_small_requests", {}, false, SmallRequests(), true, false},
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class X11Shows : public X11Display, public ::testing::WithParamInterface<DisplayCase> {};

}  // namespace

TEST_P(X11Shows, FixtureArtOverAColouredWindow) {
    const DisplayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt(), c.xvfbArgs, c.compositor, c.options));
    Overlay& o = *overlay;
    const WindowId id = shown;
    EXPECT_EQ(o.backend.HasArgbVisual(), c.wantArgb);
    EXPECT_EQ(o.backend.Composited(), c.compositor);
    EXPECT_EQ(o.backend.UsesShm(id), c.wantShm);
    EXPECT_EQ(o.backend.Shaped(id), !c.compositor);
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(c.compositor)));
    if (c.options.maxRequestBytes) {
        EXPECT_GT(o.backend.Stats().plainRequests, 10u) << "a whole frame must be cut into many requests";
    }
    EXPECT_EQ(o.backend.Stats().errors, 0u);
    EXPECT_TRUE(o.listener.lost.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, X11Shows, ::testing::ValuesIn(kDisplayCases),
                         [](const ::testing::TestParamInfo<DisplayCase>& i) { return std::string(i.param.name); });

TEST_F(X11Display, CompositorStartingAndStoppingSwitchesTheMode) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt()));
    Overlay& o = *overlay;
    const WindowId id = shown;
    EXPECT_TRUE(o.backend.Shaped(id));
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));

    StartCompositor();
    EXPECT_TRUE(o.RunUntil([&] { return o.backend.Composited(); }));
    EXPECT_FALSE(o.backend.Shaped(id));
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(true)));

    compositor.Stop();
    EXPECT_TRUE(o.RunUntil([&] { return !o.backend.Composited(); }));
    EXPECT_TRUE(o.backend.Shaped(id));
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
}

TEST_F(X11Display, OnlyTheChangedRegionIsPushed) {
    Frame frame = FixtureArt();
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(frame));
    Overlay& o = *overlay;
    const WindowId id = shown;
    const Rect whole{0, 0, kWidth, kHeight};
    // Mapping sends the whole window once, then the drawn part of the art; the Expose events
    // that mapping and growing the mask cause ask for nothing more.
    EXPECT_EQ(o.backend.Stats().pixelsPushed, kWidth * kHeight + (kFaint.right - kOpaque.left) * (kOpaque.bottom - kOpaque.top));

    // The kit invalidates everything; only a 10 x 10 block really changed.
    const Rect block{500, 500, 510, 510};
    frame.Fill(block, kRed);
    std::uint64_t before = o.backend.Stats().pixelsPushed;
    o.backend.Present(id, frame.View(), whole);
    o.Settle();
    EXPECT_EQ(o.backend.Stats().pixelsPushed - before, 100u);
    EXPECT_TRUE(ScreenShows(o, {{"changed block", block, kRed & 0xffffff, 0}}));

    // The same frame again: nothing to send.
    before = o.backend.Stats().pixelsPushed;
    o.backend.Present(id, frame.View(), whole);
    o.Settle();
    EXPECT_EQ(o.backend.Stats().pixelsPushed - before, 0u);

    // A change outside the dirty rectangle is the kit's business: not looked at.
    frame.Fill(Rect{0, 0, 10, 10}, kRed);
    o.backend.Present(id, frame.View(), block);
    o.Settle();
    EXPECT_EQ(o.backend.Stats().pixelsPushed - before, 0u);
}

TEST_F(X11Display, ExposeWhileAFrameTimerRunsIsRepaintedOnce) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt()));
    Overlay& o = *overlay;
    const WindowId id = shown;
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
    // A playing effect's frame timer: the backend's events may wait for its next tick.
    o.loop.SetTimer(Overlay::kTickerId, 1, 40);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t before = o.backend.Stats().pixelsPushed;
        client->ScribbleAndExpose(id, kOpaque.left, kOpaque.top, kOpaque.Width(), kOpaque.Height(), 0xff0000ff);
        // Only the loop runs (no round trip that would read the event for it).
        EXPECT_TRUE(o.RunUntil([&] { return o.backend.Stats().pixelsPushed != before; }, 2000));
        o.RunFor(100);
        EXPECT_EQ(o.backend.Stats().pixelsPushed - before, static_cast<std::uint64_t>(kOpaque.Width() * kOpaque.Height()));
        EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
    }
    EXPECT_EQ(o.backend.Stats().errors, 0u);
}

TEST_F(X11Display, FullPushSendsEveryFrameWhole) {
    x11::Options options;
    options.fullPush = true;
    const Frame frame = FixtureArt();
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(frame, {}, false, options));
    Overlay& o = *overlay;
    const WindowId id = shown;
    const std::uint64_t before = o.backend.Stats().pixelsPushed;
    o.backend.Present(id, frame.View(), Rect{0, 0, 1, 1});
    o.Settle();
    EXPECT_EQ(o.backend.Stats().pixelsPushed - before, static_cast<std::uint64_t>(kWidth) * kHeight);
}

TEST_F(X11Display, FrameGivenWhileHiddenShowsWhenShown) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(Frame{}));
    Overlay& o = *overlay;
    const WindowId id = shown;
    o.backend.ShowWindow(id, false);
    o.Settle();
    const std::uint64_t before = o.backend.Stats().pixelsPushed;
    o.backend.Present(id, FixtureArt().View(), Rect{0, 0, kWidth, kHeight});
    o.Settle();
    EXPECT_EQ(o.backend.Stats().pixelsPushed, before) << "an unmapped window keeps nothing";
    EXPECT_TRUE(ScreenShows(o, {{"hidden", kOpaque, kBeneath, 0}}));
    o.backend.ShowWindow(id, true);
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
}

TEST_F(X11Display, BadFramesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(Frame{}));
    Overlay& o = *overlay;
    const WindowId id = shown;
    const std::uint64_t presents = o.backend.Stats().presents;
    const std::vector<std::uint32_t> small(10 * 10, kRed);
    const auto* px = reinterpret_cast<const std::uint8_t*>(small.data());
    const FrameView bad[] = {
        {nullptr, kWidth, kHeight, kWidth * 4},
        {px, 10, 10, 8},   // stride shorter than a row
        {px, 10, 10, 42},  // stride not whole pixels
        {px, -10, 10, 40},
        {px + 1, 9, 9, 40},  // misaligned
    };
    for (const FrameView& f : bad) o.backend.Present(id, f, Rect{0, 0, kWidth, kHeight});
    EXPECT_EQ(o.backend.Stats().presents, presents);
    // A smaller frame is fine: it covers the window's top-left corner only.
    o.backend.Present(id, FrameView{px, 10, 10, 40}, Rect{-50, -50, 5000, 5000});
    o.Settle();
    EXPECT_EQ(o.backend.Stats().presents, presents + 1);
    EXPECT_EQ(o.backend.Stats().errors, 0u);
    // Unknown windows are ignored.
    o.backend.Present(id + 12345, FixtureArt().View(), Rect{0, 0, kWidth, kHeight});
    o.backend.ShowWindow(id + 12345, true);
    o.Settle();
    EXPECT_EQ(o.backend.Stats().errors, 0u);
}

TEST_F(X11Display, AnXErrorOnOneRequestIsNotFatal) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(Frame{}));
    Overlay& o = *overlay;
    const WindowId first = shown;
    // Another client destroys the overlay under our feet: every request on it now fails.
    client->Destroy(first);
    o.backend.Present(first, FixtureArt().View(), Rect{0, 0, kWidth, kHeight});
    o.backend.MoveWindow(first, 0, 0);
    o.backend.ShowWindow(first, false);
    o.Settle();
    EXPECT_GT(o.backend.Stats().errors, 0u);
    EXPECT_FALSE(o.backend.Lost());
    EXPECT_TRUE(o.listener.lost.empty());
    o.backend.DestroyWindow(first);

    const WindowId second = o.Show(FixtureArt());
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(ScreenShows(o, FixtureProbes(false)));
}

TEST_F(X11Display, LosingTheServerIsReported) {
    ASSERT_NO_FATAL_FAILURE(ShowOverBeneath(FixtureArt()));
    Overlay& o = *overlay;
    const WindowId id = shown;
    server.Kill();
    EXPECT_TRUE(o.RunUntil([&] { return !o.listener.lost.empty(); })) << "no OnBackendLost";
    EXPECT_TRUE(o.backend.Lost());
    EXPECT_NE(o.listener.lost.find("lost"), std::string::npos) << o.listener.lost;
    // Calls after the loss are harmless no-ops.
    o.backend.Present(id, FixtureArt().View(), Rect{0, 0, kWidth, kHeight});
    o.backend.ShowWindow(id, false);
    o.backend.DestroyWindow(id);
    EXPECT_EQ(o.backend.CreateWindow(kWidth, kHeight), 0u);
    const Rect r = o.backend.WorkArea();
    EXPECT_TRUE(r.Empty());
}

TEST_F(X11Display, BackendAndLoopMayEndInEitherOrder) {
    StartServer();
    {
        // The backend goes first; the loop runs on without it.
        RealClock clock;
        EventLoop loop(clock);
        Ticker ticker;
        loop.RegisterWindow(1, &ticker);
        loop.SetTimer(1, 1, 5);
        setenv("DISPLAY", server.Display().c_str(), 1);
        auto backend = std::make_unique<x11::X11Backend>();
        std::string error;
        ASSERT_TRUE(backend->Open(loop, &error)) << error;
        const WindowId id = backend->CreateWindow(kWidth, kHeight);
        backend->ShowWindow(id, true);
        backend.reset();
        int ticks = 0;
        struct Counter final : MessageTarget {
            int* n;
            explicit Counter(int* c) : n(c) {}
            LRESULT DispatchMessage(std::uint32_t, WPARAM, LPARAM) override { return ++*n; }
        } counter(&ticks);
        loop.RegisterWindow(2, &counter);
        loop.SetTimer(2, 1, 10);
        loop.RunUntil([&] { return ticks >= 5; });
        EXPECT_EQ(ticks, 5);
        EXPECT_TRUE(client->Stack().empty() || client->Stack().back() != id) << "the window outlived its backend";
    }
    {
        // The loop goes first (the order of locals in main).
        std::unique_ptr<x11::X11Backend> backend;
        {
            RealClock clock;
            EventLoop loop(clock);
            backend = std::make_unique<x11::X11Backend>();
            std::string error;
            ASSERT_TRUE(backend->Open(loop, &error)) << error;
            backend->CreateWindow(kWidth, kHeight);
        }
        backend.reset();
    }
}

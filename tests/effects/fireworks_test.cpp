/*
 * Plays the fireworks effect on fixture art and checks its timeline through the recorded draws.
 * EffectRun writes the skin, sends the command and runs until the window hides; the tests then
 * look up paints by the tick before them and compare positions, sizes, alpha and order. The second
 * test leaves out one picture at a time and checks which draws disappear while the length of the
 * run stays the same.
 */
#include <gtest/gtest.h>

#include "tests/effects/effect_run.h"

using namespace testing_support;

namespace {

const char kFireworks[] = "1000018;Viewer01;sent fireworks;avatar.png;;1;1;2;3";
// Distinct sizes make scaling and centring visible. Pictures not listed here come out at 20 x 20,
// as yh04 and f05 show below.
const std::vector<FixtureSize> kArt = {
    {"yhbg.webp", 300, 200}, {"yh01.webp", 100, 100}, {"f06.webp", 200, 160}, {"f01.webp", 100, 100}};

// In drawing order, which the missing-picture test depends on: a gap hides the pictures after it
// in the same list.
const wchar_t* const kRockets[] = {L"yh01.webp", L"yh02.webp", L"yh03.webp", L"yh04.webp", L"yh05.webp"};
const wchar_t* const kBursts[] = {L"f06.webp", L"f01.webp", L"f02.webp", L"f03.webp", L"f04.webp", L"f05.webp"};

// Index of the first draw of a picture in a paint, or -1.
int DrawIndex(const Harness& h, const PaintLog& p, const wchar_t* file) {
    // Draws are matched by bitmap handle, so a picture the harness has no image for gives -1.
    const kit::TImageInfo* info = h.Image(Pic(file));
    for (std::size_t i = 0; i < p.draws.size(); ++i)
        if (info && p.draws[i].image == info->hBitmap) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(Fireworks, TimelineFromWhatIsDrawn) {
    EffectRun run(kFireworks, kArt);
    Harness& h = *run.h;
    ASSERT_TRUE(run.hidden);
    EXPECT_EQ(h.ticks, 48);
    EXPECT_EQ(h.clock.NowMs(), 1920);
    ASSERT_EQ(h.paints.size(), 48u);
    // One paint for each tick from 0 to 47, so an index into the paints is also a tick. Fatal,
    // because the checks below index by tick.
    for (std::size_t p = 0; p < h.paints.size(); ++p) ASSERT_EQ(h.paints[p].tick, static_cast<int>(p));

    for (int t = 0; t <= 46; ++t)
        EXPECT_TRUE(IsBlit(run.Blits(t, L"yhbg.webp"), {67, 0, 300, 200, 255})) << "tick " << t;
    EXPECT_TRUE(h.paints[47].draws.empty());  // after tick 47 nothing, then Finish

    // Rise: 700 - ((700 - y) / 16) x step, the division first; rocket 3 rests at y 282.
    for (int t = 0; t <= 15; ++t) {
        // (700 - 177) / 16 = 32 in whole numbers, so tick 15 is at 700 - 480 = 220 and tick 16
        // jumps the remaining 43 to the rest position.
        EXPECT_TRUE(IsBlit(run.Blits(t, L"yh01.webp"), {266, 700 - 32 * t, 100, 100, 255})) << "tick " << t;
        EXPECT_TRUE(IsBlit(run.Blits(t, L"yh04.webp"), {622, 700 - 26 * t, 20, 20, 255})) << "tick " << t;
        for (const wchar_t* b : kBursts) EXPECT_TRUE(run.Blits(t, b).empty()) << "tick " << t;
    }

    // Tick 16: rockets at rest at 1.0 - 0.2 (in double: 100 -> 79, 20 -> 15), bursts at 0.2 centred.
    EXPECT_TRUE(IsBlit(run.Blits(16, L"yh01.webp"), {266, 177, 79, 79, 255}));
    EXPECT_TRUE(IsBlit(run.Blits(16, L"yh02.webp"), {682, 142, 15, 15, 255}));
    // The centre is 485 + 40 / 2 = 505 and 204 + 32 / 2 = 220; it stays there at every scale, as
    // 405 + 100 and 140 + 80 show at full size.
    EXPECT_TRUE(IsBlit(run.Blits(16, L"f06.webp"), {485, 204, 40, 32, 255}));
    // Centred on 266,177, the resting top left corner of yh01, not on that rocket's middle.
    EXPECT_TRUE(IsBlit(run.Blits(16, L"f01.webp"), {256, 167, 20, 20, 255}));
    EXPECT_TRUE(IsBlit(run.Blits(16, L"f02.webp"), {680, 140, 4, 4, 255}));

    // Tick 31: scale 0.95000017; the rockets are 0.0499998 of their size (a 20-pixel one vanishes).
    EXPECT_TRUE(IsBlit(run.Blits(31, L"yh01.webp"), {266, 177, 4, 4, 255}));
    EXPECT_TRUE(run.Blits(31, L"yh02.webp").empty());
    // From 0.2 at tick 16 the scale reaches 0.95 after 15 ticks, 0.05 for each: 200 x 0.95 = 190.
    EXPECT_TRUE(IsBlit(run.Blits(31, L"f06.webp"), {410, 144, 190, 152, 255}));
    EXPECT_TRUE(IsBlit(run.Blits(31, L"f01.webp"), {219, 130, 95, 95, 255}));

    // Tick 32 on: full bursts held, centred on their points; no rockets.
    for (int t = 32; t <= 46; ++t) {
        EXPECT_TRUE(IsBlit(run.Blits(t, L"f06.webp"), {405, 140, 200, 160, 255})) << "tick " << t;
        EXPECT_TRUE(IsBlit(run.Blits(t, L"f01.webp"), {216, 127, 100, 100, 255})) << "tick " << t;
        EXPECT_TRUE(IsBlit(run.Blits(t, L"f05.webp"), {377, 211, 20, 20, 255})) << "tick " << t;
        for (const wchar_t* r : kRockets) EXPECT_TRUE(run.Blits(t, r).empty()) << "tick " << t;
    }

    // Background, rockets, bursts, banner, in this order.
    const PaintLog& p16 = h.paints[16];
    const int bg = DrawIndex(h, p16, L"yhbg.webp");
    // The last rocket against the first burst, to show that one list is finished before the other
    // begins.
    const int rocket = DrawIndex(h, p16, L"yh05.webp");
    const int burst = DrawIndex(h, p16, L"f06.webp");
    EXPECT_LT(bg, DrawIndex(h, p16, L"yh01.webp"));
    EXPECT_LT(rocket, burst);
    EXPECT_LT(DrawIndex(h, p16, L"f01.webp"), DrawIndex(h, p16, L"f05.webp"));
    EXPECT_EQ(p16.draws.back().dest, CDuiRect(375, 280, 375 + kBannerW, 280 + kBannerH));

    // The banner slides down 10 a tick from 120 and stops at 120 + 16 x 10 = 280, on the tick the
    // bursts open.
    EXPECT_EQ(run.BannerTop(0), 120);
    EXPECT_EQ(run.BannerTop(1), 130);
    EXPECT_EQ(run.BannerTop(15), 270);
    EXPECT_EQ(run.BannerTop(16), 280);
    EXPECT_EQ(run.BannerTop(46), 280);
}

// Rockets and bursts are separate lists: without yh02 only yh01 flies, yet at tick 20 all six
// bursts are drawn. A missing background affects neither.
TEST(Fireworks, AMissingPictureEndsItsListsLoopAndKeepsTheTiming) {
    struct Case {
        const char* missing;
        int tick;                   // the paint looked at
        std::vector<bool> rockets;  // yh01 ... yh05 drawn
        std::vector<bool> bursts;   // f06, f01 ... f05 drawn
        bool background;
    };
    const Case cases[] = {
        {"f01.webp", 32, {false, false, false, false, false}, {true, false, false, false, false, false}, true},
        {"f06.webp", 20, {true, true, true, true, true}, {false, false, false, false, false, false}, true},
        {"yh02.webp", 5, {true, false, false, false, false}, {false, false, false, false, false, false}, true},
        {"yh02.webp", 20, {true, false, false, false, false}, {true, true, true, true, true, true}, true},
        {"yhbg.webp", 20, {true, true, true, true, true}, {true, true, true, true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.missing) + " tick " + std::to_string(c.tick));
        std::vector<FixtureSize> art = kArt;
        // A 0 x 0 entry stands for a picture left out. It comes after the sizes in kArt, so for a
        // name listed there the later entry has to win.
        art.push_back({c.missing, 0, 0});
        EffectRun run(kFireworks, art);
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(run.h->ticks, 48);
        EXPECT_EQ(run.h->paints.size(), 48u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(run.Blits(c.tick, kRockets[i]).size(), c.rockets[i] ? 1u : 0u) << i;
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(run.Blits(c.tick, kBursts[i]).size(), c.bursts[i] ? 1u : 0u) << i;
        EXPECT_EQ(run.Blits(c.tick, L"yhbg.webp").size(), c.background ? 1u : 0u);
        // Any top will do here: -1 would mean the banner wasn't drawn.
        EXPECT_NE(run.BannerTop(c.tick), -1);
    }
}

#include <gtest/gtest.h>

#include "tests/effects/effect_run.h"

using namespace testing_support;

namespace {

// Body pictures of distinct sizes, so each scaled frame shows its truncation.
const std::vector<FixtureSize> kCarArt = {{"car1.webp", 200, 100}, {"car2.webp", 300, 150}, {"car3.webp", 250, 120}};

std::string CarCommand(const std::string& variant) { return "1000019;Viewer01;sent a car;avatar.png;;" + variant + ";1;2;3"; }

struct CarCase {
    const char* variant;
    const wchar_t* body;
    const wchar_t* stop;
    const wchar_t* light;
    int ticks;        // the tick that finishes
    Blit start;       // before the first tick
    Blit tick1;
    int lastMoving;   // the last drive-in tick that moves the car
    Blit lastMove;
    int keyTick;      // one more drive-in frame: the scale just below, or for the second car just above, 1.0
    Blit key;
    int standFrom;    // first paint in the stop phase; it lasts seven paints
    Blit stand;
    CDuiPoint stopAt, lightAt;
    Blit firstOff, lastOff;  // drive-off: first paint and last painted frame (after tick ticks - 1)
    int bannerFrom;  // banner top: 120 + 4 per drive-in tick of the first car, then still
};

// Widths and heights follow single-precision rounding: 1.2499998 x 200 is 249, 0.95000058 x 300 is 285.
const CarCase kCars[] = {
    {"1", L"car1.webp", L"car1_t1.webp", L"car1_light.webp", 30,
     {0, 200, 40, 20, 255}, {6, 201, 52, 26, 255}, 14, {84, 214, 208, 104, 255}, 13, {78, 213, 196, 98, 255},
     15, {84, 214, 208, 104, 255}, {195, 326}, {215, 245},
     {90, 215, 213, 106, 239}, {126, 221, 249, 124, 143}, 180},
    {"2", L"car2.webp", L"car2_t1.webp", L"car2_light.webp", 29,
     {900, 300, 480, 240, 255}, {852, 297, 465, 232, 255}, 13, {276, 261, 285, 142, 255}, 12, {324, 264, 300, 150, 255},
     14, {276, 261, 300, 150, 255}, {324, 362}, {499, 334},
     {240, 258, 291, 145, 231}, {24, 240, 237, 118, 87}, 120},
    {"3", L"car3.webp", L"car3_t1.webp", L"car3_light.webp", 28,
     {900, 300, 100, 48, 255}, {852, 303, 112, 54, 255}, 12, {324, 336, 250, 120, 255}, 11, {372, 333, 237, 114, 255},
     13, {324, 336, 250, 120, 255}, {601, 427}, {324, 380},
     {276, 339, 262, 125, 231}, {-12, 357, 337, 161, 87}, 120},
};

}  // namespace

TEST(Car, EachVariantPlaysItsTimelineFromWhatIsDrawn) {
    for (const CarCase& c : kCars) {
        SCOPED_TRACE(std::string("variant ") + c.variant);
        EffectRun run(CarCommand(c.variant), kCarArt);
        Harness& h = *run.h;
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(h.ticks, c.ticks);
        EXPECT_EQ(h.clock.NowMs(), c.ticks * 80);
        ASSERT_EQ(h.paints.size(), static_cast<std::size_t>(c.ticks));  // after ticks 0 ... ticks - 1
        for (std::size_t p = 0; p < h.paints.size(); ++p) ASSERT_EQ(h.paints[p].tick, static_cast<int>(p));

        EXPECT_TRUE(IsBlit(run.Blits(0, c.body), c.start));
        EXPECT_TRUE(IsBlit(run.Blits(1, c.body), c.tick1));
        EXPECT_TRUE(IsBlit(run.Blits(c.lastMoving, c.body), c.lastMove));
        EXPECT_TRUE(IsBlit(run.Blits(c.keyTick, c.body), c.key));
        for (int t = c.standFrom; t <= c.standFrom + 7; ++t)
            EXPECT_TRUE(IsBlit(run.Blits(t, c.body), c.stand)) << "tick " << t;
        EXPECT_TRUE(IsBlit(run.Blits(c.standFrom + 8, c.body), c.firstOff));
        EXPECT_TRUE(IsBlit(run.Blits(c.ticks - 1, c.body), c.lastOff));

        // Overlays at natural size only while the car stands; two flashes, the third flag never shows.
        for (int t = 0; t < c.ticks; ++t) {
            const bool standing = t >= c.standFrom && t < c.standFrom + 7;
            const bool flash = t == c.standFrom + 1 || t == c.standFrom + 4;
            if (standing)
                EXPECT_TRUE(IsBlit(run.Blits(t, c.stop), {c.stopAt.x, c.stopAt.y, 20, 20, 255})) << "tick " << t;
            else
                EXPECT_TRUE(run.Blits(t, c.stop).empty()) << "tick " << t;
            if (flash)
                EXPECT_TRUE(IsBlit(run.Blits(t, c.light), {c.lightAt.x, c.lightAt.y, 20, 20, 255})) << "tick " << t;
            else
                EXPECT_TRUE(run.Blits(t, c.light).empty()) << "tick " << t;
        }

        EXPECT_EQ(run.BannerTop(0), 120);
        EXPECT_EQ(run.BannerTop(1), c.bannerFrom == 180 ? 124 : 120);
        EXPECT_EQ(run.BannerTop(15), c.bannerFrom);
        EXPECT_EQ(run.BannerTop(c.ticks - 1), c.bannerFrom);
    }
}

TEST(Car, AnyOtherVariantPlaysTheFirstCar) {
    for (const char* variant : {"0", "4", "-3", "1000"}) {
        SCOPED_TRACE(variant);
        EffectRun run(CarCommand(variant), kCarArt);
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(run.h->ticks, 30);
        EXPECT_TRUE(IsBlit(run.Blits(0, L"car1.webp"), {0, 200, 40, 20, 255}));
        EXPECT_TRUE(run.Blits(0, L"car2.webp").empty());
        EXPECT_TRUE(run.Blits(0, L"car3.webp").empty());
    }
}

TEST(Car, AFlashShowsInOnePaintOnly) {
    EffectRun run(CarCommand("1"), kCarArt, /*bRun=*/false);
    Harness& h = *run.h;
    ASSERT_TRUE(h.RunUntil([&] { return run.After(16) != nullptr; }));
    ASSERT_EQ(h.BlitsOf(h.paints.back(), Pic(L"car1_light.webp")).size(), 1u);
    h.OpenWindow().Stage()->Invalidate();
    h.loop.RunPending();
    ASSERT_EQ(h.ticks, 16);
    ASSERT_EQ(h.paints.size(), 18u);
    const PaintLog& again = h.paints.back();
    EXPECT_TRUE(h.BlitsOf(again, Pic(L"car1_light.webp")).empty());
    EXPECT_EQ(h.BlitsOf(again, Pic(L"car1_t1.webp")).size(), 1u);
    EXPECT_EQ(h.BlitsOf(again, Pic(L"car1.webp")).size(), 1u);
    // The next flash comes with tick 19 as usual.
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(h.ticks, 30);
    EXPECT_EQ(run.Blits(19, L"car1_light.webp").size(), 1u);
}

TEST(Car, MissingPicturesLeaveOutWhatNeedsThemAndKeepTheTiming) {
    struct Case {
        const char* missing;
        bool body, stop, light;
    };
    // Without the body neither overlay shows; a missing overlay hides only itself.
    const Case cases[] = {{"car1.webp", false, false, false},
                          {"car1_t1.webp", true, false, true},
                          {"car1_light.webp", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        std::vector<FixtureSize> art = kCarArt;
        art.push_back({c.missing, 0, 0});
        EffectRun run(CarCommand("1"), art);
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(run.h->ticks, 30);
        EXPECT_EQ(run.h->paints.size(), 30u);
        int bodies = 0, stops = 0, lights = 0;
        for (int t = 0; t < 30; ++t) {
            bodies += static_cast<int>(run.Blits(t, L"car1.webp").size());
            stops += static_cast<int>(run.Blits(t, L"car1_t1.webp").size());
            lights += static_cast<int>(run.Blits(t, L"car1_light.webp").size());
            EXPECT_NE(run.BannerTop(t), -1) << "tick " << t;
        }
        EXPECT_EQ(bodies, c.body ? 30 : 0);
        EXPECT_EQ(stops, c.stop ? 7 : 0);
        EXPECT_EQ(lights, c.light ? 2 : 0);
    }
}

#include <gtest/gtest.h>

#include "tests/effects/light_effect_run.h"

using namespace testing_support;
using kit::CDuiRect;

namespace {

constexpr const char* kCommand = "1000017;Viewer01;sent a steamship;avatar.png;;1;42;7;1001";
const wchar_t* const kSea[3] = {L"sea.webp", L"sea2.webp", L"sea3.webp"};

// Ship 100 x 50; wide lights so their angles read back exactly.
std::vector<FixtureSize> Art() {
    return {{"sea.webp", 300, 150},   {"sea2.webp", 300, 160},         {"sea3.webp", 300, 170},
            {"ship.webp", 100, 50}, {"ship_light1.png", 400, 300}, {"ship_light2.png", 300, 250}};
}

/// The sea picture the paint after the tick shows, -1 for none.
int SeaShown(const LightEffectRun& run, int tick) {
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        if (!run.Blits(tick, kSea[i]).empty()) {
            EXPECT_EQ(shown, -1) << "two seas after tick " << tick;
            shown = i;
        }
    }
    return shown;
}

/// Where the pivot (px, py) of a w x h light landed, from the corners drawn.
std::pair<double, double> PivotOf(const kit::DrawRecord& r, double w, double h, double px, double py) {
    return {r.points[0] + (r.points[2] - r.points[0]) * px / w + (r.points[4] - r.points[0]) * py / h,
            r.points[1] + (r.points[3] - r.points[1]) * px / w + (r.points[5] - r.points[1]) * py / h};
}

}  // namespace

TEST(Steamship, TimelineFromWhatIsDrawn) {
    LightEffectRun run(kCommand, Art());
    ASSERT_TRUE(run.hidden);
    Harness& h = *run.h;
    EXPECT_EQ(h.ticks, 37);
    EXPECT_EQ(h.clock.NowMs(), 2960);
    ASSERT_EQ(h.paints.size(), 37u);
    EXPECT_TRUE(run.After(36).draws.empty());  // 270 degrees and alpha 63 never show

    // Before the first tick: the sea at 128 along the bottom and light 1 at 160; no ship, no banner.
    const auto sea = run.Blits(0, L"sea.webp");
    ASSERT_EQ(sea.size(), 1u);
    EXPECT_EQ(sea[0].dest, CDuiRect(0, 550, 1000, 700));
    EXPECT_EQ(sea[0].src, CDuiRect(0, 0, 300, 150));
    EXPECT_EQ(sea[0].alpha, 128);
    ASSERT_EQ(run.Lights(0).size(), 1u);
    EXPECT_EQ(AngleOf(run.Lights(0)[0]), 160);
    EXPECT_TRUE(run.Blits(0, L"ship.webp").empty());
    EXPECT_EQ(run.BannerTop(0), -1);
    EXPECT_EQ(run.Blits(1, L"sea.webp")[0].alpha, 192);

    for (int t = 0; t <= 35; ++t) {
        // The sea picture: 0 up to tick 7, then 1, 2, 0, 1, 2 from ticks 8, 14, 20, 26, 32.
        const int expectedSea = t < 8 ? 0 : t < 14 ? 1 : t < 20 ? 2 : t < 26 ? 0 : t < 32 ? 1 : 2;
        EXPECT_EQ(SeaShown(run, t), expectedSea) << t;

        // Light 1 in every painted frame; light 2 only after ticks 16 to 23, at the same angle.
        const int angle = t <= 2 ? 160 : t <= 15 ? 160 - 10 * (t - 2) : t <= 24 ? 30 : (390 - 10 * (t - 24)) % 360;
        const auto lights = run.Lights(t);
        const std::size_t expectedLights = (t >= 16 && t <= 23) ? 2 : 1;
        ASSERT_EQ(lights.size(), expectedLights) << t;
        for (const kit::DrawRecord& l : lights) EXPECT_EQ(AngleOf(l), angle) << t;
        // Light 1 turns about (200, 200) of its picture, placed at (400, 75); light 2 about
        // (150, 200), placed at (300, 62).
        const auto p1 = PivotOf(lights[0], 400, 300, 200, 200);
        EXPECT_NEAR(p1.first, 600, 1.0) << t;
        EXPECT_NEAR(p1.second, 275, 1.0) << t;
        if (lights.size() == 2) {
            const auto p2 = PivotOf(lights[1], 300, 250, 150, 200);
            EXPECT_NEAR(p2.first, 450, 1.0) << t;
            EXPECT_NEAR(p2.second, 262, 1.0) << t;
        }

        // The ship and the banner from phase 1 on; both move during phase 1, rest in the pause,
        // and the ship sails on in phase 3 as everything fades.
        if (t < 2) {
            EXPECT_TRUE(run.Blits(t, L"ship.webp").empty()) << t;
            continue;
        }
        const int moves = t <= 15 ? t - 2 : t <= 24 ? 13 : 13 + (t - 24);
        const int alpha = t <= 24 ? 255 : 255 - 16 * (t - 24);
        const auto ship = run.Blits(t, L"ship.webp");
        ASSERT_EQ(ship.size(), 1u) << t;
        EXPECT_EQ(ship[0].dest.left, 100 + 6 * moves) << t;
        EXPECT_EQ(ship[0].dest.top, 260 + moves) << t;
        EXPECT_EQ(ship[0].alpha, alpha) << t;
        EXPECT_EQ(run.Blits(t, kSea[expectedSea])[0].alpha, alpha) << t;
        EXPECT_EQ(run.BannerTop(t), 120 + 10 * std::min(t - 2, 14)) << t;
    }
    // The single-precision scale: 0.5 at first, 0.98000026 and 1.0200002 at the end of its growth,
    // 1.4599998 in the last painted frame (a double would give 146 x 73 there).
    const auto ShipSize = [&](int t) {
        const kit::DrawRecord r = run.Blits(t, L"ship.webp").at(0);
        return std::make_pair(r.dest.GetWidth(), r.dest.GetHeight());
    };
    EXPECT_EQ(ShipSize(2), std::make_pair(50, 25));
    EXPECT_EQ(ShipSize(14), std::make_pair(98, 49));
    EXPECT_EQ(ShipSize(15), std::make_pair(102, 51));
    EXPECT_EQ(ShipSize(24), std::make_pair(102, 51));
    EXPECT_EQ(ShipSize(35), std::make_pair(145, 72));
    EXPECT_EQ(run.Blits(35, L"ship.webp")[0].dest.left, 244);
    EXPECT_EQ(run.Blits(35, L"ship.webp")[0].dest.top, 284);
    EXPECT_EQ(run.Blits(35, L"ship.webp")[0].alpha, 79);
    EXPECT_EQ(AngleOf(run.Lights(35)[0]), 280);
}

TEST(Steamship, WithoutTheSecondLightNeitherShinesAndMissingPicturesChangeNoTiming) {
    std::vector<FixtureSize> art = Art();
    art.push_back({"ship_light2.png", 0, 0});
    art.push_back({"sea2.webp", 0, 0});
    LightEffectRun run(kCommand, art);
    ASSERT_TRUE(run.hidden);
    EXPECT_EQ(run.h->ticks, 37);
    for (int t = 0; t <= 35; ++t) {
        EXPECT_TRUE(run.Lights(t).empty()) << t;
        // The frames that would show sea2 show no sea.
        const bool sea2 = (t >= 8 && t < 14) || (t >= 26 && t < 32);
        EXPECT_EQ(SeaShown(run, t), sea2 ? -1 : (t < 8 || (t >= 20 && t < 26)) ? 0 : 2) << t;
    }
    EXPECT_EQ(run.Blits(35, L"ship.webp").size(), 1u);
}

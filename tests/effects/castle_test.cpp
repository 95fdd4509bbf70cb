#include <gtest/gtest.h>

#include "tests/effects/light_effect_run.h"

using namespace testing_support;
using kit::CDuiRect;

namespace {

constexpr const char* kCommand = "1000015;Viewer01;sent a castle;avatar.png;;1;42;7;1001";

/// Ticks of the build-up phases from the picture heights (0 for a missing picture).
struct BuildUp {
    int p0, p1, p2;
};
BuildUp ExpectedBuildUp(int h1, int hc, int h2) {
    BuildUp b{h1 / 12 + 1, 1, 1};
    while (!(h1 / 2 + 12 * b.p1 > hc / 2)) ++b.p1;
    const int c = h1 / 2 + 12 * b.p1;
    while (!(c + 12 * b.p2 >= hc && 12 * b.p2 >= h2)) ++b.p2;
    return b;
}

// Castle 400 x 300, front cloud 120 rows, back cloud 100 rows, a wide light for reading angles.
std::vector<FixtureSize> Art(int h1 = 120, int castleW = 400, int hc = 300, int h2 = 100) {
    return {{"castle_cloud1.webp", 900, h1},  {"castle.webp", castleW, hc},      {"castle_cloud2.webp", 800, h2},
            {"castle_shine.webp", 200, 50}, {"castle_light.png", 500, 100}};
}

}  // namespace

TEST(Castle, TimelineFromWhatIsDrawn) {
    LightEffectRun run(kCommand, Art());
    ASSERT_TRUE(run.hidden);
    Harness& h = *run.h;
    // Build-up 11 + 8 + 12 ticks, then 33 more; the paint after the last tick but one draws nothing.
    const BuildUp b = ExpectedBuildUp(120, 300, 100);
    ASSERT_EQ(b.p0, 11);  // a 120-row front cloud takes 11 frames, not 10
    ASSERT_EQ(b.p0 + b.p1 + b.p2, 31);
    EXPECT_EQ(h.ticks, 31 + 33);
    EXPECT_EQ(h.clock.NowMs(), 64 * 80);
    ASSERT_EQ(h.paints.size(), 64u);
    EXPECT_TRUE(run.After(63).draws.empty());

    // Phase 0: the front cloud rises 12 rows a frame, alone; it is cut back to its height.
    EXPECT_TRUE(run.Blits(0, L"castle_cloud1.webp").empty());
    for (int t = 1; t <= 10; ++t) {
        const auto cloud = run.Blits(t, L"castle_cloud1.webp");
        ASSERT_EQ(cloud.size(), 1u) << t;
        EXPECT_EQ(cloud[0].dest, CDuiRect(0, 700 - 12 * t, 1000, 700));
        EXPECT_EQ(cloud[0].src, CDuiRect(0, 0, 900, 12 * t));
        EXPECT_TRUE(run.Blits(t, L"castle.webp").empty());
        EXPECT_EQ(run.BannerTop(t), -1);
    }
    EXPECT_EQ(run.Blits(11, L"castle_cloud1.webp")[0].dest, CDuiRect(0, 580, 1000, 700));

    // Phases 1 and 2: the castle's top rows stand on the base line 700 - 60 and climb 12 a frame;
    // the banner slides down during phase 1 only.
    for (int t = 11; t <= 31; ++t) {
        const int rows = t <= 19 ? 60 + 12 * (t - 11) : std::min(300, 156 + 12 * (t - 19));
        const auto castle = run.Blits(t, L"castle.webp");
        ASSERT_EQ(castle.size(), 1u) << t;
        EXPECT_EQ(castle[0].dest, CDuiRect(300, 640 - rows, 700, 640)) << t;
        EXPECT_EQ(castle[0].src, CDuiRect(0, 0, 400, rows)) << t;
        EXPECT_EQ(castle[0].alpha, 255);
        EXPECT_EQ(run.BannerTop(t), 120 + 10 * std::min(t - 11, 8)) << t;
        // The back cloud rises behind the castle from phase 2 on.
        const auto back = run.Blits(t, L"castle_cloud2.webp");
        if (t < 20) {
            EXPECT_TRUE(back.empty()) << t;
        } else {
            const int rows2 = std::min(100, 12 * (t - 19));
            ASSERT_EQ(back.size(), 1u) << t;
            EXPECT_EQ(back[0].dest, CDuiRect(0, 640 - rows2, 1000, 640)) << t;
            EXPECT_EQ(back[0].src, CDuiRect(0, 0, 800, rows2)) << t;
        }
        // The avatar shows in its window once more than 228 rows are up (240 after tick 26).
        const auto avatar = run.Avatars(t);
        if (rows <= 228) {
            EXPECT_TRUE(avatar.empty()) << t;
        } else {
            ASSERT_EQ(avatar.size(), 1u) << t;
            EXPECT_EQ(avatar[0].dest, CDuiRect(300 + 190, 640 - rows + 213, 300 + 260, 640 - rows + 283));
            EXPECT_TRUE(avatar[0].roundClip);
        }
        if (t < 31) {
            EXPECT_TRUE(run.Lights(t).empty()) << t;
        }
    }
    EXPECT_TRUE(run.Avatars(25).empty());
    EXPECT_EQ(run.Avatars(26).size(), 1u);

    // Phase 3: the light swings 15 ... 1 while the shine slides 60 ... 200; phase 4: light at 0.
    for (int t = 31; t <= 56; ++t) {
        const auto lights = run.Lights(t);
        ASSERT_EQ(lights.size(), 1u) << t;
        EXPECT_EQ(AngleOf(lights[0]), t <= 45 ? 15 - (t - 31) : 0) << t;
        const auto shine = run.Blits(t, L"castle_shine.webp");
        if (t <= 45) {
            ASSERT_EQ(shine.size(), 1u) << t;
            EXPECT_EQ(shine[0].dest, CDuiRect(400, 60 + 10 * (t - 31), 600, 110 + 10 * (t - 31)));
        } else {
            EXPECT_TRUE(shine.empty()) << t;
        }
    }
    // At 0 degrees the light sits unturned 60 pixels from the right edge, 30 from the top.
    const auto still = run.Lights(50);
    EXPECT_EQ((std::vector<int>(still[0].points, still[0].points + 6)), (std::vector<int>{440, 30, 940, 30, 440, 130}));

    // Phase 4: clouds and avatar fade 255 ... 135; phase 5: clouds gone, avatar at 123, castle
    // 255, 231 ... 135 (111 never shows).
    for (int t = 46; t <= 56; ++t) {
        const int alpha = 255 - 12 * (t - 46);
        EXPECT_EQ(run.Blits(t, L"castle_cloud1.webp")[0].alpha, alpha) << t;
        EXPECT_EQ(run.Blits(t, L"castle_cloud2.webp")[0].alpha, alpha) << t;
        EXPECT_EQ(run.Avatars(t)[0].alpha, alpha) << t;
        EXPECT_EQ(run.Blits(t, L"castle.webp")[0].alpha, 255) << t;
    }
    for (int t = 57; t <= 62; ++t) {
        EXPECT_TRUE(run.Blits(t, L"castle_cloud1.webp").empty()) << t;
        EXPECT_TRUE(run.Blits(t, L"castle_cloud2.webp").empty()) << t;
        EXPECT_TRUE(run.Lights(t).empty()) << t;
        EXPECT_EQ(run.Avatars(t)[0].alpha, 123) << t;
        EXPECT_EQ(run.Blits(t, L"castle.webp")[0].alpha, 255 - 24 * (t - 57)) << t;
        EXPECT_EQ(run.BannerTop(t), 200) << t;
    }
}

TEST(Castle, BuildUpLengthFollowsThePictureHeights) {
    struct Case {
        int h1, hc, h2;  // 0: the picture is missing
    };
    for (const Case& k : {Case{120, 300, 100}, Case{0, 300, 100}, Case{122, 300, 100}, Case{200, 40, 50},
                          Case{120, 300, 0}, Case{0, 0, 0}, Case{30, 700, 650}}) {
        SCOPED_TRACE(::testing::Message() << "heights " << k.h1 << ", " << k.hc << ", " << k.h2);
        LightEffectRun run(kCommand, Art(k.h1, 400, k.hc, k.h2));
        ASSERT_TRUE(run.hidden);
        const BuildUp b = ExpectedBuildUp(k.h1, k.hc, k.h2);
        const int built = b.p0 + b.p1 + b.p2;
        EXPECT_EQ(run.h->ticks, built + 33);
        // The banner comes with phase 1 and slides only during it; the light starts with phase 3.
        EXPECT_EQ(run.BannerTop(b.p0 - 1), -1);
        EXPECT_EQ(run.BannerTop(b.p0), 120);
        EXPECT_EQ(run.BannerTop(built), 120 + 10 * b.p1);
        EXPECT_TRUE(run.Lights(built - 1).empty());
        ASSERT_EQ(run.Lights(built).size(), 1u);
        EXPECT_EQ(AngleOf(run.Lights(built)[0]), 15);
        // Every castle drawn stands on the base line; none is drawn from beyond the picture.
        for (const PaintLog& p : run.h->paints) {
            for (const kit::DrawRecord& r : run.h->BlitsOf(p, Pic(L"castle.webp"))) {
                EXPECT_EQ(r.dest.bottom, 700 - k.h1 / 2) << "tick " << p.tick;
                EXPECT_LE(r.src.bottom, k.hc) << "tick " << p.tick;
            }
        }
    }
}

TEST(Castle, ACastleShorterThanTheCloudsHalfSkipsItsOversizedFrames) {
    // Phase 1 lasts one frame and leaves 112 rows of a 40-row castle: those frames draw no castle,
    // and phase 2 cuts the rows back to 40.
    LightEffectRun run(kCommand, Art(200, 400, 40, 50));
    ASSERT_TRUE(run.hidden);
    EXPECT_TRUE(run.Blits(17, L"castle.webp").empty());
    EXPECT_TRUE(run.Blits(18, L"castle.webp").empty());
    const auto castle = run.Blits(19, L"castle.webp");
    ASSERT_EQ(castle.size(), 1u);
    EXPECT_EQ(castle[0].src, CDuiRect(0, 0, 400, 40));
    EXPECT_EQ(castle[0].dest, CDuiRect(300, 560, 700, 600));
}

TEST(Castle, AnAvatarWindowOffTheStageLeavesOnlyTheAvatarOut) {
    // A castle 1600 wide hangs 300 pixels past each edge, so its avatar window lies left of the stage.
    LightEffectRun run(kCommand, Art(120, 1600, 300, 100));
    ASSERT_TRUE(run.hidden);
    for (int t = 26; t <= 62; ++t) {
        EXPECT_TRUE(run.Avatars(t).empty()) << t;
        ASSERT_EQ(run.Blits(t, L"castle.webp").size(), 1u) << t;
        EXPECT_EQ(run.Blits(t, L"castle.webp")[0].dest.left, -300);
    }
}

TEST(Castle, MissingPicturesChangeNoTiming) {
    // No shine, no light, no avatar: the same 64 ticks, the castle drawn without its avatar.
    const std::string command = "1000015;Viewer01;sent a castle;nobody.png;;1;42;7;1001";
    std::vector<FixtureSize> art = Art();
    art.push_back({"castle_shine.webp", 0, 0});
    art.push_back({"castle_light.png", 0, 0});
    LightEffectRun run(command, art);
    ASSERT_TRUE(run.hidden);
    EXPECT_EQ(run.h->ticks, 64);
    for (const PaintLog& p : run.h->paints) {
        for (const kit::DrawRecord& r : p.draws) EXPECT_NE(r.kind, kit::DrawRecord::Kind::Image3Points);
        EXPECT_EQ(run.BannerTop(p.tick), -1);  // no avatar, no banner
    }
    EXPECT_EQ(run.Blits(40, L"castle.webp").size(), 1u);
    EXPECT_EQ(run.Blits(40, L"castle_cloud1.webp").size(), 1u);
}

#include <gtest/gtest.h>

#include "tests/effects/effect_run.h"

using namespace testing_support;

namespace {

const char kPlane[] = "1000016;Viewer01;sent a plane;avatar.png;;1;1;2;3";
const std::vector<FixtureSize> kArt = {{"cloud.webp", 1000, 300}, {"plane.webp", 200, 100}};

// The cloud's one blit: destination, source part and alpha.
struct Cloud {
    CDuiRect dest, src;
    int alpha;
};

::testing::AssertionResult IsCloud(const std::vector<kit::DrawRecord>& blits, const Cloud& e) {
    if (blits.size() != 1) return ::testing::AssertionFailure() << blits.size() << " cloud blits";
    const kit::DrawRecord& r = blits[0];
    if (r.dest == e.dest && r.src == e.src && r.alpha == e.alpha) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dest (" << r.dest.left << ", " << r.dest.top << ", " << r.dest.right
                                         << ", " << r.dest.bottom << ") src (" << r.src.left << ", " << r.src.top
                                         << ", " << r.src.right << ", " << r.src.bottom << ") alpha " << r.alpha;
}

// A 1000 x 300 cloud sits on the bottom edge; scrolling s cuts s from its source and its destination.
Cloud Bottom(int s, int alpha) { return {CDuiRect(0, 400, 1000 - s, 700 - s), CDuiRect(s, s, 1000, 300), alpha}; }

}  // namespace

TEST(Plane, TimelineFromWhatIsDrawn) {
    EffectRun run(kPlane, kArt);
    Harness& h = *run.h;
    ASSERT_TRUE(run.hidden);
    EXPECT_EQ(h.ticks, 36);
    EXPECT_EQ(h.clock.NowMs(), 2880);
    ASSERT_EQ(h.paints.size(), 36u);
    for (std::size_t p = 0; p < h.paints.size(); ++p) ASSERT_EQ(h.paints[p].tick, static_cast<int>(p));

    // Fade-in: the cloud alone at 128, then 192; no plane, no banner.
    for (int t : {0, 1}) {
        EXPECT_TRUE(IsCloud(run.Blits(t, L"cloud.webp"), Bottom(0, t == 0 ? 128 : 192))) << "tick " << t;
        EXPECT_EQ(h.paints[static_cast<std::size_t>(t)].draws.size(), 1u) << "tick " << t;
    }
    EXPECT_TRUE(IsCloud(run.Blits(2, L"cloud.webp"), Bottom(0, 255)));
    EXPECT_TRUE(IsBlit(run.Blits(2, L"plane.webp"), {100, 260, 100, 50, 255}));
    EXPECT_EQ(run.BannerTop(2), 120);

    // Fly-in: 13 moving frames (0.54 ... 1.02), scrolling from tick 3.
    EXPECT_TRUE(IsCloud(run.Blits(3, L"cloud.webp"), Bottom(1, 255)));
    EXPECT_TRUE(IsBlit(run.Blits(3, L"plane.webp"), {106, 261, 108, 54, 255}));
    EXPECT_TRUE(IsBlit(run.Blits(15, L"plane.webp"), {178, 273, 204, 102, 255}));
    EXPECT_TRUE(IsBlit(run.Blits(16, L"plane.webp"), {178, 273, 204, 102, 255}));
    EXPECT_TRUE(IsCloud(run.Blits(16, L"cloud.webp"), Bottom(14, 255)));

    // Hop: up 3 and right 2 for three frames, then back.
    for (int t = 17; t <= 19; ++t) EXPECT_TRUE(IsBlit(run.Blits(t, L"plane.webp"), {180, 270, 204, 102, 255})) << t;
    EXPECT_TRUE(IsBlit(run.Blits(20, L"plane.webp"), {178, 273, 204, 102, 255}));
    EXPECT_TRUE(IsCloud(run.Blits(20, L"cloud.webp"), Bottom(18, 255)));

    // Fly-off: plane and cloud fade together; the last painted frame follows tick 34.
    EXPECT_TRUE(IsBlit(run.Blits(21, L"plane.webp"), {184, 274, 212, 106, 239}));
    EXPECT_TRUE(IsCloud(run.Blits(21, L"cloud.webp"), Bottom(19, 239)));
    EXPECT_TRUE(IsBlit(run.Blits(34, L"plane.webp"), {262, 287, 315, 157, 31}));  // 1.58 x 200 is 315.99998
    EXPECT_TRUE(IsCloud(run.Blits(34, L"cloud.webp"), Bottom(32, 31)));
    EXPECT_TRUE(h.paints[35].draws.empty());

    EXPECT_EQ(run.BannerTop(3), 130);
    EXPECT_EQ(run.BannerTop(15), 250);
    EXPECT_EQ(run.BannerTop(16), 260);
    EXPECT_EQ(run.BannerTop(34), 260);
}

TEST(Plane, CloudsOfOtherSizes) {
    struct Case {
        int w, h, tick;
        bool drawn;
        Cloud cloud;
    };
    const Case cases[] = {
        // Taller than the stage: from the top, squeezed into the stage height less the scroll.
        {1000, 800, 3, true, {CDuiRect(0, 0, 999, 699), CDuiRect(1, 1, 1000, 800), 255}},
        // Narrower and short: bottom-aligned, stretched across the stage.
        {500, 100, 10, true, {CDuiRect(0, 600, 992, 692), CDuiRect(8, 8, 500, 100), 255}},
        // Scrolled past a small picture: the destination is empty, nothing is drawn.
        {20, 20, 30, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EffectRun run(kPlane, {{"cloud.webp", c.w, c.h}, {"plane.webp", 200, 100}});
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(run.h->ticks, 36);
        if (c.drawn)
            EXPECT_TRUE(IsCloud(run.Blits(c.tick, L"cloud.webp"), c.cloud));
        else
            EXPECT_TRUE(run.Blits(c.tick, L"cloud.webp").empty());
        EXPECT_EQ(run.Blits(c.tick, L"plane.webp").size(), 1u);
    }
}

TEST(Plane, AMissingPictureLeavesOutOnlyItself) {
    for (const char* missing : {"cloud.webp", "plane.webp"}) {
        SCOPED_TRACE(missing);
        std::vector<FixtureSize> art = kArt;
        art.push_back({missing, 0, 0});
        EffectRun run(kPlane, art);
        ASSERT_TRUE(run.hidden);
        EXPECT_EQ(run.h->ticks, 36);
        EXPECT_EQ(run.h->paints.size(), 36u);
        const bool bCloudMissing = std::string(missing) == "cloud.webp";
        for (int t = 0; t < 35; ++t) {
            EXPECT_EQ(run.Blits(t, L"cloud.webp").size(), bCloudMissing ? 0u : 1u) << t;
            EXPECT_EQ(run.Blits(t, L"plane.webp").size(), bCloudMissing && t >= 2 ? 1u : 0u) << t;
            EXPECT_EQ(run.BannerTop(t) != -1, t >= 2) << t;
        }
    }
}

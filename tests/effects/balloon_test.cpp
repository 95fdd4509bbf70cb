/*
 * Plays a balloon effect from start to hidden on a virtual clock and checks it through the
 * recorded paints: where each picture was drawn, how opaque, and after which tick. BalloonRun does
 * the whole playback in its constructor, so a test body only reads the finished log. Paint 0 comes
 * before the first tick, so paint p shows the state after tick p. The last test leaves playback
 * out and compares the jitter's number generator with known values.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "effects/jitter_random.h"
#include "tests/support/harness.h"

using namespace testing_support;

namespace {

const CDuiPoint kRest[8] = {{365, 20}, {590, 38}, {312, 101}, {492, 144}, {300, 452}, {631, 207}, {634, 495}, {327, 228}};

std::wstring Balloon(int i) { return Pic((L"hot" + std::to_wstring(i + 1) + L".webp").c_str()); }

struct BalloonRun {
    // Takes the sizes by value because it appends the banner background to the caller's list. The
    // files must exist before Start plays the command that names avatar.png.
    explicit BalloonRun(std::vector<FixtureSize> sizes = {}) : root(TempDir()) {
        sizes.push_back({"giftsendbg.webp", 251, 44});
        WriteFixtureSkin(root, sizes);
        WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        h = std::make_unique<Harness>(root);
        h->Start("1000020;Viewer01;sent a balloon;avatar.png;;1;42;7;1001");
        hidden = h->RunUntilHidden();
    }
    std::string root;
    std::unique_ptr<Harness> h;
    bool hidden = false;
};

}  // namespace

TEST(Balloon, TimelineFromWhatIsDrawn) {
    BalloonRun run;
    Harness& h = *run.h;
    ASSERT_TRUE(run.hidden);
    // Paints before the first tick and after ticks 1 ... 66; tick 67 finishes (67 x 40 ms).
    ASSERT_EQ(h.paints.size(), 67u);
    EXPECT_EQ(h.ticks, 67);
    EXPECT_EQ(h.clock.NowMs(), 2680);
    // The checks below use a tick number as the index into paints, which holds only if paint p was
    // logged at tick p.
    for (std::size_t p = 0; p < h.paints.size(); ++p) ASSERT_EQ(h.paints[p].tick, static_cast<int>(p));

    auto y0 = [&](int paint) {
        auto b = h.BlitsOf(h.paints[static_cast<std::size_t>(paint)], Balloon(0));
        // Yields -1 unless the picture was drawn exactly once, so a missing or doubled balloon
        // fails the comparison.
        return b.size() == 1 ? b[0].dest.top : -1;
    };
    EXPECT_EQ(y0(0), 658);
    EXPECT_EQ(y0(14), 70);
    // The climb is 42 a paint: 700 - 42 = 658 at paint 0 and 700 - 15 * 42 = 70 at paint 14.
    // Another full step would give 28, but paint 15 is already at the rest top, 20.
    EXPECT_EQ(y0(15), 20);
    for (int step = 1; step <= 15; ++step) {
        auto b = h.BlitsOf(h.paints[static_cast<std::size_t>(step - 1)], Balloon(4));
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].dest.top, 700 - 15 * step);
        EXPECT_EQ(b[0].alpha, 255);
    }

    // Hover: the jitter shows only in the first paint after ticks 16, 25, 34 and 43.
    int moved = 0;
    for (int t = 15; t <= 46; ++t) {
        const bool jitter = t == 16 || t == 25 || t == 34 || t == 43;
        for (int i = 0; i < 8; ++i) {
            auto b = h.BlitsOf(h.paints[static_cast<std::size_t>(t)], Balloon(i));
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(b[0].dest.left, kRest[i].x);
            EXPECT_EQ(b[0].alpha, 255);
            const int dy = b[0].dest.top - kRest[i].y;
            if (jitter) {
                EXPECT_TRUE(dy == 0 || dy == 1) << "tick " << t;
                moved += dy;
            } else {
                EXPECT_EQ(dy, 0) << "tick " << t;
            }
        }
    }
    // Offsets of 0 pass the check above, so this sum proves that some balloon did move.
    EXPECT_GT(moved, 0);

    // Fade: 245 ... 65 after ticks 47 ... 65; the paint after tick 66 draws nothing, not even the banner.
    for (int t = 47; t <= 65; ++t) {
        auto b = h.BlitsOf(h.paints[static_cast<std::size_t>(t)], Balloon(2));
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].alpha, 255 - 10 * (t - 46));
        EXPECT_EQ(b[0].dest.top, kRest[2].y);
    }
    EXPECT_TRUE(h.paints[66].draws.empty());
}

TEST(Balloon, BannerSlidesDownWhileTheBalloonsRise) {
    BalloonRun run;
    Harness& h = *run.h;
    auto bannerTop = [&](int paint) {
        for (const kit::DrawRecord& r : h.paints[static_cast<std::size_t>(paint)].draws) {
            // The banner is recognised by its box: 251 x 44 with its left edge at 375.
            if (r.dest.left == 500 - 125 && r.dest.GetWidth() == 251 && r.dest.GetHeight() == 44) return r.dest.top;
        }
        return -1;
    };
    EXPECT_EQ(bannerTop(0), 120);
    EXPECT_EQ(bannerTop(1), 124);
    EXPECT_EQ(bannerTop(14), 176);
    EXPECT_EQ(bannerTop(15), 180);
    EXPECT_EQ(bannerTop(65), 180);
}

TEST(Balloon, AMissingPictureLeavesAGapAndChangesNoTiming) {
    // A size of 0 x 0 makes hot3.webp, which is Balloon(2), a missing picture.
    BalloonRun run({{"hot3.webp", 0, 0}});
    Harness& h = *run.h;
    ASSERT_TRUE(run.hidden);
    EXPECT_EQ(h.ticks, 67);
    EXPECT_EQ(h.paints.size(), 67u);
    // Stops at 66 because the last paint draws nothing.
    for (std::size_t p = 0; p < 66; ++p) {
        EXPECT_TRUE(h.BlitsOf(h.paints[p], Balloon(1)).size() == 1);
        EXPECT_EQ(h.Image(Balloon(2)), nullptr);
    }
}

TEST(Balloon, SameClockSamePictures) {
    // The jitter is seeded from the loop's clock: two runs on the virtual clock draw the same.
    auto positions = [] {
        // Local to the lambda, so the first run ends before the second starts; two may not
        // overlap.
        BalloonRun run;
        std::vector<CDuiRect> out;
        for (const PaintLog& p : run.h->paints)
            for (int i = 0; i < 8; ++i)
                for (const kit::DrawRecord& r : run.h->BlitsOf(p, Balloon(i))) out.push_back(r.dest);
        return out;
    };
    const std::vector<CDuiRect> a = positions();
    // 528 boxes, the empty last paint adding none; without this, two empty lists would compare
    // equal.
    EXPECT_EQ(a.size(), 66u * 8u);
    EXPECT_EQ(a, positions());
}

// The jitter is the same on every platform: glibc's rand(), whatever the C library in use.
TEST(Balloon, JitterIsGlibcRandEverywhere) {
    CJitterRandom seedOne(1);
    EXPECT_EQ(seedOne.Next(), 1804289383);
    EXPECT_EQ(seedOne.Next(), 846930886);
    EXPECT_EQ(seedOne.Next(), 1681692777);
#if defined(__GLIBC__)
    // The last two seeds lie above the signed 32-bit range.
    for (const unsigned seed : {0u, 1700000000u, 2147483648u, 4294967295u}) {
        std::srand(seed);
        CJitterRandom jitter(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(jitter.Next(), std::rand()) << "seed " << seed << " draw " << i;
    }
#endif
}

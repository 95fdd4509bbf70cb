#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/harness.h"

using namespace testing_support;

namespace {

struct BannerRun {
    /// background: a solid colour for the banner's background picture instead of the fixture's.
    BannerRun(const std::string& text, bool withAvatar, int bannerWidth = 251, std::uint32_t background = 0)
        : root(TempDir()) {
        WriteFixtureSkin(root, {{"giftsendbg.webp", bannerWidth, 44}});
        if (background != 0)
            WriteSolidPng(root + "/SkinRes/RoomRes/gifteffect/giftsendbg.webp", bannerWidth, 44, background);
        if (withAvatar) WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        h = std::make_unique<Harness>(root);
        h->keepFrames = true;
        h->Start(text);
        h->loop.RunPending();  // the first paint
    }
    const kit::DrawRecord* BannerBlit(int width) const {
        for (const kit::DrawRecord& r : h->paints.at(0).draws)
            if (r.kind == kit::DrawRecord::Kind::Blit && r.dest.GetWidth() == width && r.dest.GetHeight() == 44 &&
                r.dest.top == 120)
                return &r;
        return nullptr;
    }
    std::vector<kit::DrawRecord> Texts() const {
        std::vector<kit::DrawRecord> out;
        for (const kit::DrawRecord& r : h->paints.at(0).draws)
            if (r.kind == kit::DrawRecord::Kind::Text) out.push_back(r);
        return out;
    }
    std::string root;
    std::unique_ptr<Harness> h;
};

}  // namespace

TEST(SenderBanner, ComposedFromAvatarBackgroundAndTwoLines) {
    BannerRun run("1000020;Viewer01;sent a balloon;avatar.png;;1;1;2;3", true);
    const kit::DrawRecord* banner = run.BannerBlit(251);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->dest.left, 500 - 251 / 2);
    EXPECT_EQ(banner->alpha, 255);
    // Composed once, in the first paint: the avatar in its circle, the background, two lines.
    const auto& draws = run.h->paints[0].draws;
    const kit::TImageInfo* avatar = run.h->Image(kit::FromUtf8(run.root + "/avatar.png"));
    ASSERT_EQ(avatar, nullptr);  // cached under the name as passed, not the resolved path
    avatar = run.h->Image(L"avatar.png");
    ASSERT_NE(avatar, nullptr);
    bool sawAvatar = false;
    for (const kit::DrawRecord& r : draws) {
        if (r.image == avatar->hBitmap) {
            sawAvatar = true;
            EXPECT_EQ(r.dest, CDuiRect(0, 0, 40, 40));
            EXPECT_TRUE(r.roundClip);
        }
    }
    EXPECT_TRUE(sawAvatar);
    const auto texts = run.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, L"Viewer01");
    EXPECT_EQ(texts[0].dest.left, 44);
    EXPECT_EQ(texts[0].dest.top, 4);
    EXPECT_EQ(texts[1].text, L"sent a balloon");
    EXPECT_EQ(texts[1].dest.top, 22);
    // A second paint blends the cached banner and composes nothing.
    run.h->clock.AdvanceMs(40);
    run.h->loop.RunPending();
    ASSERT_GE(run.h->paints.size(), 2u);
    for (const kit::DrawRecord& r : run.h->paints[1].draws) EXPECT_NE(r.kind, kit::DrawRecord::Kind::Text);
}

TEST(SenderBanner, MissingAvatarMeansNoBannerAtAll) {
    // One run at a time: the kit is the process's, and a run detaches it when it ends.
    {
        BannerRun run("1000020;Viewer01;sent;missing.png;;1;1;2;3", false);
        EXPECT_EQ(run.BannerBlit(251), nullptr);
        EXPECT_TRUE(run.Texts().empty());
    }
    BannerRun empty("1000020;Viewer01;sent;;;1;1;2;3", false);
    EXPECT_EQ(empty.BannerBlit(251), nullptr);
}

TEST(SenderBanner, EmptyLineLeavesTheRestAndLongLineIsCutAtTheEdge) {
    BannerRun run("1000020;;a very long second line that runs far beyond the banner's right edge;avatar.png;;1;1;2;3",
                  true, 120);
    ASSERT_NE(run.BannerBlit(120), nullptr);
    const auto texts = run.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GT(texts[0].dest.right, 120);  // laid out whole, not wrapped
    EXPECT_EQ(texts[0].clip.right, 120);  // the banner's edge cuts it
    // In the presented frame the banner ends at its own right edge.
    const auto& frame = run.h->frames.at(0);
    const int left = 500 - 60;
    EXPECT_EQ(frame[static_cast<std::size_t>(120 + 30) * 1000 + static_cast<std::size_t>(left + 120 + 2)] >> 24, 0u);
}

namespace {

/// Pixels of the first banner line's box whose colour is far from grey (the line is drawn white).
int ColouredPixelsOfTheFirstLine(const BannerRun& run, int* boxWidth) {
    const auto texts = run.Texts();
    if (texts.empty()) return -1;
    const kit::DrawRecord& t = texts[0];
    *boxWidth = t.dest.GetWidth();
    const int left = 500 - 251 / 2;
    const auto& frame = run.h->frames.at(0);
    int coloured = 0;
    for (int y = t.dest.top; y < t.dest.bottom; ++y) {
        for (int x = t.dest.left; x < std::min(t.dest.right, t.clip.right); ++x) {
            const std::uint32_t px = frame[static_cast<std::size_t>(120 + y) * 1000 + static_cast<std::size_t>(left + x)];
            const int r = static_cast<int>((px >> 16) & 0xFF), g = static_cast<int>((px >> 8) & 0xFF),
                      b = static_cast<int>(px & 0xFF);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++coloured;
        }
    }
    return coloured;
}

}  // namespace

TEST(SenderBanner, EmojiAreDrawnInColourBesideChineseAndLatin) {
#if defined(_WIN32)
    // The tests run under wine, which can't load the bitmap-only colour emoji face (its prefix maps the
    // emoji face onto an outline one); the Windows tests check layered colour glyphs with a font of
    // their own.
    GTEST_SKIP() << "no colour emoji face under wine";
#endif
    struct Case {
        const char* line;
        bool colour;
    };
    const Case cases[] = {
        {"Viewer", false},
        {"\xe5\xb0\x8f\xe6\x98\x8e", false},                                  // 小明
        {"\xf0\x9f\x98\x80", true},                                          // 😀
        {"\xf0\x9f\x8e\x88", true},                                          // 🎈
        {"\xe5\xb0\x8f\xe6\x98\x8e\xf0\x9f\x98\x80ok\xf0\x9f\x8e\x88", true},  // 小明😀ok🎈
    };
    int plainWidth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // On a grey background only an emoji can give coloured pixels (the line is drawn white).
        BannerRun run(std::string("1000020;") + c.line + ";;avatar.png;;1;1;2;3", true, 251, 0xFF404040);
        ASSERT_NE(run.BannerBlit(251), nullptr);
        int width = 0;
        const int coloured = ColouredPixelsOfTheFirstLine(run, &width);
        if (c.colour) {
            EXPECT_GT(coloured, 40) << "an emoji is drawn in its own colours";
        } else {
            EXPECT_LT(coloured, 5);
        }
        if (std::string(c.line) == "\xe5\xb0\x8f\xe6\x98\x8e") plainWidth = width;
        if (std::string(c.line).size() > 8) {
            EXPECT_GT(width, plainWidth + 20) << "the emoji take their room";
        }
    }
}

TEST(ComboBanner, TheCountFollowsTheSecondLineAndNothingElseChanges) {
    // The same two gifts played twice, the second time with the second gift sent twice: the frames
    // differ only in the banner, right of where its texts begin (the "×2").
    const std::string first = "1000018;Ann;sent fireworks;avatar.png;;1;1;1;1";
    const auto frames = [&](int repeats) {
        const std::string root = TempDir();
        WriteFixtureSkin(root, {{"giftsendbg.webp", 251, 44}});
        WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        Harness h(root);
        h.keepFrames = true;
        h.Start(first);
        h.loop.RunPending();
        for (int i = 0; i < repeats; ++i) h.Send("1000018;Bo;sent fireworks;avatar.png;;1;2;2;" + std::to_string(i));
        h.loop.RunPending();
        EXPECT_TRUE(h.RunUntilHidden());
        return std::move(h.frames);
    };
    const auto single = frames(1);
    const auto combo = frames(2);
    ASSERT_EQ(single.size(), combo.size());
    int changed = 0;
    for (std::size_t f = 0; f < single.size(); ++f) {
        ASSERT_EQ(single[f].size(), combo[f].size());
        int minX = 1000, maxX = -1, minY = 700, maxY = -1;  // the banner moves: per frame
        for (std::size_t i = 0; i < single[f].size(); ++i) {
            if (single[f][i] == combo[f][i]) continue;
            const int x = static_cast<int>(i % 1000), y = static_cast<int>(i / 1000);
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        if (maxX < 0) continue;
        ++changed;
        EXPECT_GT(minX, 375 + 44 + 20) << f;  // right of the avatar and of the start of "sent fireworks"
        EXPECT_LT(maxX, 375 + 251) << f;
        EXPECT_LT(maxY - minY, 44) << f;
    }
    EXPECT_GT(changed, 10) << "no count drawn";
}

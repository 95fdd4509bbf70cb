#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace testing_support;

namespace {

struct BannerRun {
    BannerRun(const std::string& text, bool withAvatar, int bannerWidth = 251) : root(TempDir()) {
        WriteFixtureSkin(root, {{"giftsendbg.webp", bannerWidth, 44}});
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
    BannerRun run("1000020;Viewer01;sent;missing.png;;1;1;2;3", false);
    EXPECT_EQ(run.BannerBlit(251), nullptr);
    EXPECT_TRUE(run.Texts().empty());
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

// Window level: every effect with every picture (artwork, lights, banner background and avatar)
// replaced by something hostile plays exactly the timeline it plays with no pictures at all, caches
// nothing, and the window takes and plays the next text afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_factory.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "tests/robustness/bad_files.h"
#include "tests/robustness/giftfx_process.h"
#include "tests/support/harness.h"

using robust_test::Bad;
using testing_support::Harness;

namespace {

constexpr int kKinds[] = {EFFECT_CASTLE, EFFECT_PLANE, EFFECT_STEAMSHIP, EFFECT_FIREWORKS, EFFECT_CAR, EFFECT_BALLOON};

std::string Text(int kind, const std::string& avatar, int key) {
    return std::to_string(kind) + ";sender;sent a gift;" + avatar + ";;2;5;6;" + std::to_string(key);
}

struct Timeline {
    int ticks = 0;
    std::int64_t ms = 0;
    std::size_t paints = 0;
};

// All six effects queued at once, played to the end; then one more text.
Timeline PlayAll(const std::string& root, const std::string& avatar, bool* nextPlayed) {
    Harness h(root);
    h.Start(Text(kKinds[0], avatar, 0));
    h.loop.RunPending();
    for (std::size_t i = 1; i < std::size(kKinds); ++i) h.Send(Text(kKinds[i], avatar, static_cast<int>(i)));
    EXPECT_TRUE(h.RunUntilHidden());
    const Timeline t{h.ticks, h.clock.NowMs(), h.paints.size()};
    EXPECT_EQ(kit::CPaintManagerUI::GetImageCache().Size(), 0u) << "nothing hostile may be cached";
    EXPECT_EQ(h.OpenWindow().Requests().size(), std::size(kKinds));
    h.Send(Text(EFFECT_BALLOON, avatar, 99));
    h.loop.RunPending();
    EXPECT_TRUE(h.Visible()) << "the next text plays";
    *nextPlayed = h.RunUntilHidden() && h.OpenWindow().Requests().size() == std::size(kKinds) + 1;
    return t;
}

std::vector<std::string> EveryPicturePath(const std::string& root) {
    std::vector<std::string> out;
    for (const PictureSet& set : PictureSets()) {
        for (const auto* list : {&set.images, &set.lights}) {
            for (const wchar_t* name : *list) {
                std::string file = kit::ToUtf8(name);
                for (char& c : file) {
                    if (c == '\\') c = '/';
                }
                out.push_back(root + "/" + file);
            }
        }
    }
    return out;
}

}  // namespace

TEST(BadArtwork, EveryEffectKeepsTheTimelineOfMissingPictures) {
    robust_test::EnterEmptyFolder();
    // Baseline: no skin folder and no avatar at all.
    const std::string bare = testing_support::TempDir();
    bool nextPlayed = false;
    const Timeline missing = PlayAll(bare, bare + "/no-avatar.png", &nextPlayed);
    ASSERT_TRUE(nextPlayed);
    ASSERT_GT(missing.ticks, 100);

    for (const robust_test::BadCase& c : robust_test::AllBadCases()) {
        SCOPED_TRACE(c.name);
        const std::string root = testing_support::TempDir();
        testing_support::MakeDirs(root + "/SkinRes/RoomRes/gifteffect");
        const std::string avatar = root + "/avatar.png";
        std::unique_ptr<robust_test::GrowingFile> growing;
        if (c.kind == Bad::Growing) {
            // One file, growing all along, behind every name.
            robust_test::MakeBad(Bad::Growing, avatar);
            growing = std::make_unique<robust_test::GrowingFile>(avatar);
            for (const std::string& p : EveryPicturePath(root)) ASSERT_EQ(::symlink(avatar.c_str(), p.c_str()), 0);
        } else {
            robust_test::MakeBad(c.kind, avatar);
            for (const std::string& p : EveryPicturePath(root)) robust_test::MakeBad(c.kind, p);
        }
        const Timeline bad = PlayAll(root, avatar, &nextPlayed);
        EXPECT_EQ(bad.ticks, missing.ticks);
        EXPECT_EQ(bad.ms, missing.ms);
        EXPECT_EQ(bad.paints, missing.paints);
        EXPECT_TRUE(nextPlayed);
        growing.reset();
        std::filesystem::remove_all(root);
    }
    std::filesystem::remove_all(bare);
}

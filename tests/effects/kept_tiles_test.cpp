// Frames composed from the tiles kept from the last frame are the frames composed whole: every
// effect on the sample skin's art (stretched, faded, turned pictures; the banner), frame by frame,
// on screens at 1, 1.5 (tiles' edges at every third logical unit's device pixel) and 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/paint_manager.h"
#include "stage/gift_effect_ui.h"
#include "tests/support/harness.h"

using namespace testing_support;

namespace {

/// A digest of every presented frame, in order.
std::vector<std::uint64_t> PlayFrames(const std::string& command, bool redrawAll, double scale) {
    Harness h(GIFTFX_BINARY_DIR);
    h.backend.SetScale(scale);
    std::vector<std::uint64_t> digests;
    h.backend.SetFrameSink([&](platform::WindowId, const platform::FrameView& f, const platform::Rect&) {
        std::uint64_t d = 0xCBF29CE484222325ull;
        for (int y = 0; y < f.height; ++y) {
            const unsigned char* row = f.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.stride);
            for (int x = 0; x < f.width * 4; ++x) d = (d ^ row[x]) * 0x100000001B3ull;
        }
        digests.push_back(d);
    });
    h.Start(command, redrawAll);
    EXPECT_TRUE(h.RunUntilHidden());
    return digests;
}

}  // namespace

TEST(KeptTiles, EveryEffectsFramesEqualFramesComposedWhole) {
    const std::string avatar = std::string(GIFTFX_BINARY_DIR) + "/samples/avatars/avatar1.png";
    const char* const effects[] = {
        "1000020;Ann;sent balloons;%s;;1;1;1;1",     "1000019;Ann;sent a car;%s;;1;1;2;1",
        "1000019;Ann;sent a car;%s;;2;1;2;2",        "1000019;Ann;sent a car;%s;;3;1;2;3",
        "1000015;王小红;送出了一座城堡;%s;;1;1;3;1", "1000018;Bob;lit the fireworks;%s;;1;1;4;1",
        "1000016;Li;sent a plane;%s;;1;1;5;1",       "1000017;Carol;sent a steamship;%s;;1;1;6;1",
    };
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const char* format : effects) {
            std::string command = format;
            command.replace(command.find("%s"), 2, avatar);
            SCOPED_TRACE(command + " at scale " + std::to_string(scale));
            const std::vector<std::uint64_t> kept = PlayFrames(command, false, scale);
            const std::vector<std::uint64_t> whole = PlayFrames(command, true, scale);
            ASSERT_GT(whole.size(), 20u);
            ASSERT_EQ(kept.size(), whole.size());
            for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], whole[i]) << "frame " << i;
        }
    }
}

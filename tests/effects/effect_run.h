#pragma once
// One effect played to its end on fixture art, with what each paint drew, looked up by the frame
// tick that preceded it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace testing_support {

/// The banner background's fixture size: the banner is the one blit of this size at x 375.
constexpr int kBannerW = 251;
constexpr int kBannerH = 44;

struct EffectRun {
    /// Plays the command on fixture art of the given sizes; stops when the window hides.
    explicit EffectRun(const std::string& command, std::vector<FixtureSize> sizes = {}, bool bRun = true)
        : root(TempDir()) {
        sizes.push_back({"giftsendbg.webp", kBannerW, kBannerH});
        WriteFixtureSkin(root, sizes);
        WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        h = std::make_unique<Harness>(root);
        h->Start(command);
        if (bRun) hidden = h->RunUntilHidden();
    }

    /// The first paint after the given tick (tick 0: the paint before the first tick), or null.
    const PaintLog* After(int tick) const {
        for (const PaintLog& p : h->paints)
            if (p.tick == tick) return &p;
        return nullptr;
    }
    /// The blits of a picture in the first paint after the tick.
    std::vector<kit::DrawRecord> Blits(int tick, const wchar_t* file) const {
        const PaintLog* p = After(tick);
        return p ? h->BlitsOf(*p, Pic(file)) : std::vector<kit::DrawRecord>{};
    }
    /// The top of the banner in the first paint after the tick; -1 when it wasn't drawn.
    int BannerTop(int tick) const {
        const PaintLog* p = After(tick);
        if (!p) return -1;
        for (const kit::DrawRecord& r : p->draws) {
            if (r.dest.left == 500 - kBannerW / 2 && r.dest.GetWidth() == kBannerW &&
                r.dest.GetHeight() == kBannerH)
                return r.dest.top;
        }
        return -1;
    }

    std::string root;
    std::unique_ptr<Harness> h;
    bool hidden = false;
};

/// Where and how a picture was blended: destination x, y, width, height and constant alpha.
struct Blit {
    int x, y, w, h, alpha;
};

inline ::testing::AssertionResult IsBlit(const std::vector<kit::DrawRecord>& blits, const Blit& e) {
    if (blits.size() != 1) return ::testing::AssertionFailure() << blits.size() << " blits, expected 1";
    const kit::DrawRecord& r = blits[0];
    const Blit got{r.dest.left, r.dest.top, r.dest.GetWidth(), r.dest.GetHeight(), r.alpha};
    if (got.x == e.x && got.y == e.y && got.w == e.w && got.h == e.h && got.alpha == e.alpha)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn at (" << got.x << ", " << got.y << ") " << got.w << " x " << got.h
                                         << " alpha " << got.alpha << ", expected (" << e.x << ", " << e.y << ") "
                                         << e.w << " x " << e.h << " alpha " << e.alpha;
}

}  // namespace testing_support

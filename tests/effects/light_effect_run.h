#pragma once
// The castle or steamship played to its end on fixture art, with what each paint drew looked up by
// the frame tick that preceded it, and the turned lights read back from their corner points.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace testing_support {

struct LightEffectRun {
    static constexpr int kBannerW = 251;
    static constexpr int kBannerH = 44;

    LightEffectRun(const std::string& command, std::vector<FixtureSize> sizes) : root(TempDir()) {
        sizes.push_back({"giftsendbg.webp", kBannerW, kBannerH});
        WriteFixtureSkin(root, sizes);
        WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        // A picture missing from the skin is also looked for relative to the current folder: run
        // in the fixture's own folder so another skin there (a build folder's sample) can't stand in.
        char cwd[PATH_MAX];
        const bool haveCwd = getcwd(cwd, sizeof cwd) != nullptr;
        if (chdir(root.c_str()) != 0) ADD_FAILURE() << "can't enter " << root;
        h = std::make_unique<Harness>(root);
        h->Start(command);
        hidden = h->RunUntilHidden();
        if (haveCwd && chdir(cwd) != 0) ADD_FAILURE() << "can't return to " << cwd;
    }

    /// The first paint after the tick (tick 0: the paint before the first tick); fails the test
    /// when there is none.
    const PaintLog& After(int tick) const {
        for (const PaintLog& p : h->paints)
            if (p.tick == tick) return p;
        ADD_FAILURE() << "no paint after tick " << tick;
        static const PaintLog none;
        return none;
    }
    std::vector<kit::DrawRecord> Blits(int tick, const wchar_t* file) const { return h->BlitsOf(After(tick), Pic(file)); }
    /// The avatar drawn on the stage (not into the banner) after the tick.
    std::vector<kit::DrawRecord> Avatars(int tick) const {
        std::vector<kit::DrawRecord> out;
        for (const kit::DrawRecord& r : h->BlitsOf(After(tick), L"avatar.png"))
            if (r.dest.GetWidth() != 40) out.push_back(r);
        return out;
    }
    /// The top of the banner after the tick; -1 when it wasn't drawn.
    int BannerTop(int tick) const {
        for (const kit::DrawRecord& r : After(tick).draws)
            if (r.kind == kit::DrawRecord::Kind::Blit && r.dest.left == 500 - kBannerW / 2 &&
                r.dest.GetWidth() == kBannerW && r.dest.GetHeight() == kBannerH)
                return r.dest.top;
        return -1;
    }
    /// The turned lights drawn after the tick, in drawing order.
    std::vector<kit::DrawRecord> Lights(int tick) const {
        std::vector<kit::DrawRecord> out;
        for (const kit::DrawRecord& r : After(tick).draws)
            if (r.kind == kit::DrawRecord::Kind::Image3Points) out.push_back(r);
        return out;
    }

    std::string root;
    std::unique_ptr<Harness> h;
    bool hidden = false;
};

/// The angle a light was turned by, in whole degrees 0 ... 359, read from its top edge (use a wide
/// light so the rounding of the corners can't blur it).
inline int AngleOf(const kit::DrawRecord& r) {
    const double a = std::atan2(r.points[3] - r.points[1], r.points[2] - r.points[0]) * 180.0 / 3.14159265358979;
    const int deg = static_cast<int>(std::lround(a));
    return (deg % 360 + 360) % 360;
}

}  // namespace testing_support

#pragma once
// What the animation fuzz targets check of every animation that opens: sizes within the limits,
// frame durations sane, and every frame (played twice over, as a looping gift does) premultiplied.
#include <cstdint>
#include <cstdlib>

#include "kit/animation_decode.h"

namespace fuzz_support {

inline void PlayAndCheck(kit::Animation& anim, const kit::AnimationLimits& limits, int maxFrames) {
    if (anim.Width() <= 0 || anim.Height() <= 0 || anim.FrameCount() <= 0 || anim.FrameCount() > limits.maxFrames)
        std::abort();
    if (anim.PlayMs() > limits.maxPlayMs) std::abort();
    const int frames = anim.FrameCount() < maxFrames ? anim.FrameCount() : maxFrames;
    const std::size_t count = static_cast<std::size_t>(anim.Width()) * static_cast<std::size_t>(anim.Height());
    for (int play = 0; play < 2; ++play) {
        for (int n = 0; n < frames; ++n) {
            if (anim.FrameMs(n) < kit::kMinFrameMs) std::abort();
            if (!anim.Render(n)) return;  // a frame that doesn't decode ends the gift
            const std::uint32_t* px = anim.Pixels();
            if (!px) std::abort();
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t p = px[i], a = p >> 24;
                if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) std::abort();
            }
        }
    }
}

}  // namespace fuzz_support

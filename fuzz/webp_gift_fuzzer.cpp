// Any bytes as a gift's animated WebP: opened under the caps (smaller ones, so that each input is
// quick), then every frame decoded in order twice, as a gift that loops plays it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/animation_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::AnimationLimits limits;
    limits.maxDimension = 512;
    limits.maxPixels = 1u << 18;
    limits.maxFrames = 64;
    kit::AnimationOptions options;
    std::string reason;
    std::unique_ptr<kit::Animation> anim = kit::OpenAnimationData(std::vector<std::uint8_t>(data, data + size),
                                                                  kit::AnimationFormat::WebP, options, limits, reason);
    if (!anim) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (anim->Width() > limits.maxDimension || anim->Height() > limits.maxDimension) std::abort();
    fuzz_support::PlayAndCheck(*anim, limits, limits.maxFrames);
    return 0;
}

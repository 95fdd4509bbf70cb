// Any bytes as a gift's Lottie document: its nesting and image assets checked by our code, then
// loaded by rlottie under the caps and a few frames rendered into a small box, twice over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/animation_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::AnimationLimits limits;
    limits.maxLottieBytes = 256u << 10;
    limits.maxFrames = 300;
    kit::AnimationOptions options;
    options.fitWidth = 64;
    options.fitHeight = 48;
    options.folder = "/nonexistent/";
    // The avatar slot is filled whenever the document has an image asset of that id.
    static const std::uint32_t face[4] = {0xFF00FF00u, 0xFF00FF00u, 0x80000080u, 0u};
    options.replaceAsset = "avatar";
    options.replacement = {face, 2, 2};
    std::string reason;
    std::unique_ptr<kit::Animation> anim = kit::OpenAnimationData(std::vector<std::uint8_t>(data, data + size),
                                                                  kit::AnimationFormat::Lottie, options, limits, reason);
    if (!anim) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (anim->Width() != 64 || anim->Height() != 48) std::abort();
    fuzz_support::PlayAndCheck(*anim, limits, 8);
    return 0;
}

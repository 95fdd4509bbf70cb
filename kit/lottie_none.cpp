/*
 * Takes the place of the rlottie decoder in builds without it: support is reported as absent and
 * opening always fails.
 */
#include "kit/animation_decode.h"

namespace kit {

bool LottieSupported() { return false; }

std::unique_ptr<Animation> detail::OpenLottie(std::vector<std::uint8_t> /*bytes*/, const AnimationOptions& /*options*/,
                                              const AnimationLimits& /*limits*/, std::string& reason) {
    reason = "Lottie is not supported by this build";
    return nullptr;
}

}  // namespace kit

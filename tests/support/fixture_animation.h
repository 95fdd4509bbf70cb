#pragma once
// Animation files for the tests, the fuzz seeds and the benchmarks, made on the spot: animated WebPs
// of solid-colour frames with known durations, and small Lottie documents.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SolidFrame {
    std::uint32_t argb;  ///< straight (not premultiplied) 0xAARRGGBB
    int ms;              ///< how long it shows
};

/// A lossless animated WebP of w x h whose frames are each one colour.
std::vector<std::uint8_t> EncodeAnimatedWebP(int w, int h, const std::vector<SolidFrame>& frames);
/// Writes bytes to path; false when it can't.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);

}  // namespace testing_support

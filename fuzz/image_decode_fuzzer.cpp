// Any bytes as an image file, with the limits the image cache uses; a decoded picture must be
// whole, within the limits and properly premultiplied, and a refused one must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::DecodedImage img;
    const kit::ImageLimits& limits = kit::DefaultImageLimits();
    const kit::ImageStatus st = kit::DecodeImage(data, size, 0, img, limits);
    if (st != kit::ImageStatus::Ok) {
        if (img.width != 0 || img.height != 0 || !img.pixels.empty()) std::abort();
        return 0;
    }
    if (img.width <= 0 || img.height <= 0 || img.width > limits.maxDimension || img.height > limits.maxDimension)
        std::abort();
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height)) std::abort();
    bool notOpaque = false;
    for (const std::uint32_t p : img.pixels) {
        const std::uint32_t a = p >> 24;
        if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) std::abort();
        notOpaque = notOpaque || a != 0xFF;
    }
    // With mask 0 a cleared pixel is transparent, so the flag says exactly whether any pixel is.
    if (img.alpha != notOpaque) std::abort();
    return 0;
}

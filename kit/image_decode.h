// Safe reading and decoding of image files (WebP, PNG, JPEG) into premultiplied 32-bit pixels.
// Files come from outside the process (the skin folder, other users' avatars), so every size is
// checked against limits before anything is allocated, and no library may print, exit or throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

enum class ImageStatus {
    Ok, CantOpen, NotRegularFile, Empty, TooSmall, TooLarge, Unreadable, Undecodable, OverCaps,
    CacheFull,   // within the caps, but the caller's budget could not make room for it
    OverMemory,  // the decoder asked for more memory than a picture of its size can need
};

/// Short English words for diagnostics, e.g. "not a regular file".
const char* ImageStatusText(ImageStatus s);

struct ImageLimits {
    std::size_t maxFileBytes = 32u << 20;  // files larger than this are refused unread
    int maxDimension = 8192;               // width or height above this: refused before any pixel is allocated
    std::uint64_t maxPixels = 16u << 20;   // width*height above this: refused before allocating
    /// Asked, once the header is within the caps and before any pixel is allocated, to make room for
    /// this many bytes of decoded pixels; false refuses the picture (CacheFull). May be asked twice.
    std::function<bool(std::uint64_t bytes)> reserve;
};
const ImageLimits& DefaultImageLimits();

/// Reads a whole regular file without ever blocking: FIFOs, devices, directories and sockets are refused
/// (NotRegularFile), files over limits.maxFileBytes are refused unread, and at most maxFileBytes+1 bytes are
/// read, so a file that grows while read is refused as TooLarge; one that shrinks gives what was read.
/// An empty file gives Empty. On any failure `out` is left empty.
ImageStatus ReadImageFile(const std::string& path, std::vector<std::uint8_t>& out,
                          const ImageLimits& limits = DefaultImageLimits());

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied ARGB32 as a native 32-bit value 0xAARRGGBB (cairo's layout;
                                        // on little endian the bytes are blue, green, red, alpha), rows top-down,
                                        // stride = width
    bool alpha = false;                 // some pixel has alpha below 255 or was cleared as the mask colour
};

/// Decodes WebP ("RIFF"...."WEBP"), PNG or JPEG bytes; 11 bytes or fewer are TooSmall, anything else is
/// Undecodable. Dimensions are checked against the limits from the header, before pixels are allocated
/// (OverCaps). No decoder allocates by a length the file declares: PNG's ancillary chunks (text, ICC
/// profiles, ...) are skipped unread and no single libpng allocation may exceed what the widest row
/// needs; libjpeg keeps no markers and may take only what a picture of the header's size needs. A
/// decoder that asks for more is refused (OverMemory). Each colour channel becomes channel*alpha/255 (truncating); a resulting pixel equal to `mask`
/// becomes 0. `alpha` is set when any pixel has alpha below 255 or was masked. Animated WebP and truncated
/// files are Undecodable. On any failure `out` is left empty. Never throws.
ImageStatus DecodeImage(const std::uint8_t* data, std::size_t size, std::uint32_t mask, DecodedImage& out,
                        const ImageLimits& limits = DefaultImageLimits());

}  // namespace kit

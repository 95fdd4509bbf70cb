#pragma once
// Pixel work that needs no server: finding what changed between two frames, converting the
// kit's premultiplied ARGB32 to a visual's pixel layout, and building a 1-bit mask from alpha.
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform::x11 {

/// How the server wants pixels of one visual in a ZPixmap image.
struct PixelLayout {
    int bitsPerPixel = 32;  // 16, 24 or 32
    int scanlinePad = 32;   // bits
    std::uint32_t redMask = 0x00ff0000;
    std::uint32_t greenMask = 0x0000ff00;
    std::uint32_t blueMask = 0x000000ff;
    std::uint32_t alphaMask = 0;  // the bits a depth-32 visual leaves for alpha; 0 for depth 24
    bool msbFirst = false;        // the server's image byte order
};

/// How the frame's colours reach the window.
enum class ColourMode {
    /// A compositor blends the window: premultiplied ARGB as the kit made it.
    Premultiplied,
    /// Nothing blends: un-premultiplied colours, alpha bits full; a shape mask cuts the outline.
    Opaque,
};

/// True for the layouts supported by ConvertRect.
bool IsSupported(const PixelLayout& layout);
/// Bytes of one image row of the given width, padded as the server wants.
std::size_t RowBytes(const PixelLayout& layout, int width);
/// True when rows of the kit's frame can be copied unchanged.
bool IsNativeArgb(const PixelLayout& layout, ColourMode mode);

/// One premultiplied ARGB pixel back to straight colour (alpha kept).
std::uint32_t Unpremultiply(std::uint32_t argb);

/// Converts rect r of src (stride in pixels) into dst, whose first byte is r's top-left pixel.
void ConvertRect(const std::uint32_t* src, int srcStridePx, const Rect& r, const PixelLayout& layout,
                 ColourMode mode, std::uint8_t* dst, std::size_t dstStride);

/// The smallest rectangle inside `within` that holds every pixel where a and b differ
/// (strides in pixels); empty when they are equal there.
Rect ChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within);

/// How the server lays out a 1-bit image (XYPixmap of depth 1).
struct BitmapLayout {
    int unit = 32;          // bitmap scanline unit in bits: 8, 16 or 32
    int pad = 32;           // bitmap scanline pad in bits
    bool lsbBitFirst = true;
    bool msbByteFirst = false;
};

/// The smallest rectangle inside `within` that holds every pixel that is inside the mask
/// (alpha >= threshold) in one of a and b and outside it in the other; empty when none is.
Rect MaskChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within,
                     std::uint8_t threshold);

std::size_t MaskRowBytes(const BitmapLayout& layout, int width);
/// Writes rows [top, bottom) of a mask `width` pixels wide: a bit is set where the pixel's
/// alpha is at least threshold. dst points at row `top`.
void BuildMaskRows(const std::uint32_t* src, int srcStridePx, int width, int top, int bottom,
                   std::uint8_t threshold, const BitmapLayout& layout, std::uint8_t* dst,
                   std::size_t dstStride);

}  // namespace platform::x11

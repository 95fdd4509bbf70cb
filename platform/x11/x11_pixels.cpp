#include "platform/x11/x11_pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

constexpr bool kHostMsbFirst = std::endian::native == std::endian::big;

bool ValidMask(std::uint32_t mask) {
    if (mask == 0) return false;
    // One contiguous run of bits.
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

/// Table taking an 8-bit channel to its bits in a pixel value.
std::array<std::uint32_t, 256> ChannelTable(std::uint32_t mask) {
    std::array<std::uint32_t, 256> t{};
    if (mask == 0) return t;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t maxv = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u);
    for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint64_t v = (static_cast<std::uint64_t>(c) * maxv + 127) / 255;
        t[c] = static_cast<std::uint32_t>(v << shift) & mask;
    }
    return t;
}

/// 65536 / a, rounded, so that c * 255 / a is (c * 255 * table[a] + 0x8000) >> 16.
const std::array<std::uint32_t, 256>& ReciprocalTable() {
    static const std::array<std::uint32_t, 256> t = [] {
        std::array<std::uint32_t, 256> r{};
        for (std::uint32_t a = 1; a < 256; ++a) r[a] = (65536u + a / 2) / a;
        return r;
    }();
    return t;
}

inline std::uint32_t UnpremultiplyFast(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const std::uint32_t k = ReciprocalTable()[a];
    auto ch = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xff;
        return std::min<std::uint32_t>(255, (c * 255 * k + 0x8000) >> 16);
    };
    return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

inline void Store(std::uint8_t* d, std::uint32_t v, int bytes, bool msbFirst) {
    if (msbFirst) {
        for (int i = bytes - 1; i >= 0; --i) {
            d[i] = static_cast<std::uint8_t>(v);
            v >>= 8;
        }
    } else {
        for (int i = 0; i < bytes; ++i) {
            d[i] = static_cast<std::uint8_t>(v);
            v >>= 8;
        }
    }
}

}  // namespace

bool IsSupported(const PixelLayout& l) {
    const bool bpp = l.bitsPerPixel == 16 || l.bitsPerPixel == 24 || l.bitsPerPixel == 32;
    const bool pad = l.scanlinePad == 8 || l.scanlinePad == 16 || l.scanlinePad == 32;
    return bpp && pad && ValidMask(l.redMask) && ValidMask(l.greenMask) && ValidMask(l.blueMask);
}

std::size_t RowBytes(const PixelLayout& l, int width) {
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(l.bitsPerPixel);
    const std::size_t pad = static_cast<std::size_t>(l.scanlinePad);
    return (bits + pad - 1) / pad * pad / 8;
}

bool IsNativeArgb(const PixelLayout& l, ColourMode mode) {
    return mode == ColourMode::Premultiplied && l.bitsPerPixel == 32 && l.redMask == 0x00ff0000 &&
           l.greenMask == 0x0000ff00 && l.blueMask == 0x000000ff &&
           (l.alphaMask == 0xff000000 || l.alphaMask == 0) && l.msbFirst == kHostMsbFirst;
}

std::uint32_t Unpremultiply(std::uint32_t argb) { return UnpremultiplyFast(argb); }

void ConvertRect(const std::uint32_t* src, int srcStridePx, const Rect& r, const PixelLayout& l,
                 ColourMode mode, std::uint8_t* dst, std::size_t dstStride) {
    if (r.Empty()) return;
    const auto w = static_cast<std::size_t>(r.Width());
    const auto stride = static_cast<std::ptrdiff_t>(srcStridePx);
    if (IsNativeArgb(l, mode)) {
        for (int y = r.top; y < r.bottom; ++y) {
            std::memcpy(dst, src + y * stride + r.left, w * 4);
            dst += dstStride;
        }
        return;
    }
    const bool opaque = mode == ColourMode::Opaque;
    // Native 32-bit layout with straight colours: the common no-compositor case.
    if (opaque && l.bitsPerPixel == 32 && l.redMask == 0x00ff0000 && l.greenMask == 0x0000ff00 &&
        l.blueMask == 0x000000ff && l.msbFirst == kHostMsbFirst) {
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint32_t* s = src + y * stride + r.left;
            auto* d = reinterpret_cast<std::uint32_t*>(dst);  // image rows are 4-byte aligned
            for (std::size_t x = 0; x < w; ++x) d[x] = UnpremultiplyFast(s[x]) | 0xff000000u;
            dst += dstStride;
        }
        return;
    }
    const auto tr = ChannelTable(l.redMask);
    const auto tg = ChannelTable(l.greenMask);
    const auto tb = ChannelTable(l.blueMask);
    const auto ta = ChannelTable(l.alphaMask);
    const int bytes = l.bitsPerPixel / 8;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* s = src + y * stride + r.left;
        std::uint8_t* d = dst;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t p = opaque ? (UnpremultiplyFast(s[x]) | 0xff000000u) : s[x];
            const std::uint32_t v =
                tr[(p >> 16) & 0xff] | tg[(p >> 8) & 0xff] | tb[p & 0xff] | ta[p >> 24];
            Store(d, v, bytes, l.msbFirst);
            d += bytes;
        }
        dst += dstStride;
    }
}

Rect ChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within) {
    if (within.Empty()) return Rect{};
    const int n = within.Width();
    int top = -1;
    int bottom = -1;
    int minLeft = n;
    int maxRight = 0;
    for (int y = within.top; y < within.bottom; ++y) {
        const std::uint32_t* ra = a + static_cast<std::ptrdiff_t>(y) * strideA + within.left;
        const std::uint32_t* rb = b + static_cast<std::ptrdiff_t>(y) * strideB + within.left;
        if (std::memcmp(ra, rb, static_cast<std::size_t>(n) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y + 1;
        // Only the columns outside the box found so far can widen it.
        int l = 0;
        while (l < minLeft && ra[l] == rb[l]) ++l;
        minLeft = std::min(minLeft, l);
        int r = n;
        while (r > maxRight && ra[r - 1] == rb[r - 1]) --r;
        maxRight = std::max(maxRight, r);
    }
    if (top < 0) return Rect{};
    return Rect{within.left + minLeft, top, within.left + maxRight, bottom};
}

Rect MaskChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within,
                     std::uint8_t threshold) {
    if (within.Empty()) return Rect{};
    const std::uint32_t min = static_cast<std::uint32_t>(threshold) << 24;
    Rect box;
    for (int y = within.top; y < within.bottom; ++y) {
        const std::uint32_t* ra = a + static_cast<std::ptrdiff_t>(y) * strideA;
        const std::uint32_t* rb = b + static_cast<std::ptrdiff_t>(y) * strideB;
        int l = within.left;
        while (l < within.right && ((ra[l] & 0xff000000u) >= min) == ((rb[l] & 0xff000000u) >= min)) ++l;
        if (l == within.right) continue;
        int r = within.right;
        while (((ra[r - 1] & 0xff000000u) >= min) == ((rb[r - 1] & 0xff000000u) >= min)) --r;
        box = UnionRect(box, Rect{l, y, r, y + 1});
    }
    return box;
}

std::size_t MaskRowBytes(const BitmapLayout& l, int width) {
    const auto pad = static_cast<std::size_t>(l.pad);
    return (static_cast<std::size_t>(width) + pad - 1) / pad * pad / 8;
}

void BuildMaskRows(const std::uint32_t* src, int srcStridePx, int width, int top, int bottom,
                   std::uint8_t threshold, const BitmapLayout& l, std::uint8_t* dst,
                   std::size_t dstStride) {
    if (width <= 0 || bottom <= top) return;
    // Where each column's bit lives: the unit holding it, the bit inside the unit by bit order,
    // then the byte inside the unit by byte order.
    const int unitBytes = l.unit / 8;
    std::vector<std::uint32_t> byteOf(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> bitOf(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const int i = x % l.unit;
        const int bitInUnit = l.lsbBitFirst ? i : l.unit - 1 - i;
        const int byteInUnit = l.msbByteFirst ? unitBytes - 1 - bitInUnit / 8 : bitInUnit / 8;
        byteOf[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>((x / l.unit) * unitBytes + byteInUnit);
        bitOf[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(1u << (bitInUnit % 8));
    }
    const std::size_t rowBytes = MaskRowBytes(l, width);
    const std::uint32_t min = static_cast<std::uint32_t>(threshold) << 24;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStridePx;
        std::memset(dst, 0, rowBytes);
        for (int x = 0; x < width; ++x) {
            if ((s[x] & 0xff000000u) >= min) dst[byteOf[static_cast<std::size_t>(x)]] |= bitOf[static_cast<std::size_t>(x)];
        }
        dst += dstStride;
    }
}

}  // namespace platform::x11

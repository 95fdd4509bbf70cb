/*
 * Turns premultiplied ARGB frames into the bytes an X server expects, and finds which part of a
 * frame changed. ConvertRect picks the cheapest way the layout allows: a plain copy, a 32-bit
 * unpremultiply, or a table lookup per channel. ChangedRect and MaskChangedRect give the bounding
 * box of the differences in pixels or in outline, and BuildMaskRows packs the outline into one bit
 * per pixel. The SSE2 paths must give the same results as the scalar code, which also finishes the
 * columns left over.
 */
#include "platform/x11/x11_pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::x11 {

namespace {

constexpr bool kHostMsbFirst = std::endian::native == std::endian::big;

// Shifted down, a solid run is one less than a power of two, so adding 1 shares no bit with it:
// 0xf800 becomes 0x1f, and 0x1f & 0x20 is 0. A mask with a gap such as 0x5 leaves 0x5 & 0x6 = 4
// and is refused.
bool ValidMask(std::uint32_t mask) {
    if (mask == 0) return false;
    // One contiguous run of bits.
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

/// Table taking an 8-bit channel to its bits in a pixel value.
std::array<std::uint32_t, 256> ChannelTable(std::uint32_t mask) {
    std::array<std::uint32_t, 256> t{};
    // A layout without alpha gets a table of zeros, so its lookup adds nothing to the pixel.
    if (mask == 0) return t;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const std::uint32_t maxv = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u);
    for (std::uint32_t c = 0; c < 256; ++c) {
        // Scales 0..255 to 0..maxv, rounded to nearest. For mask 0xf800, maxv is 31 and c 128
        // gives (3968 + 127) / 255 = 16, which shifted by 11 is 0x8000. The product is 64-bit
        // because a wide mask would overflow 32.
        const std::uint64_t v = (static_cast<std::uint64_t>(c) * maxv + 127) / 255;
        t[c] = static_cast<std::uint32_t>(v << shift) & mask;
    }
    return t;
}

/// 65536 / a, rounded, so that c * 255 / a is (c * 255 * table[a] + 0x8000) >> 16.
const std::array<std::uint32_t, 256>& ReciprocalTable() {
    static const std::array<std::uint32_t, 256> t = [] {
        std::array<std::uint32_t, 256> r{};
        // Entry 0 stays 0, as there is no reciprocal. For a = 128 the entry is 512, and c = 64
        // gives (64 * 255 * 512 + 0x8000) >> 16 = 128.
        for (std::uint32_t a = 1; a < 256; ++a) r[a] = (65536u + a / 2) / a;
        return r;
    }();
    return t;
}

// Divides each colour by alpha through the reciprocal table and keeps alpha itself. Opaque pixels
// come back unchanged, and alpha 0 gives 0 whatever the colour bits hold.
inline std::uint32_t UnpremultiplyFast(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    const std::uint32_t k = ReciprocalTable()[a];
    auto ch = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xff;
        // The largest sum, 255 * 255 * 65536 + 0x8000, still fits 32 bits. The clamp matters when
        // a colour exceeds its alpha, which a properly premultiplied pixel never has.
        return std::min<std::uint32_t>(255, (c * 255 * k + 0x8000) >> 16);
    };
    return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// Writes the low bytes of v one at a time, so the host's byte order and the alignment of d play no
// part. 0x123456 in three bytes is 12 34 56 with msbFirst and 56 34 12 without.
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

#if defined(__SSE2__)
/// Bit i set where pixel i of the four is inside the mask (alpha >= threshold).
inline int Inside4(__m128i px, __m128i limit) {
    // Alpha in the top byte, its sign flipped so that a signed compare orders it as unsigned.
    const __m128i a = _mm_xor_si128(_mm_and_si128(px, _mm_set1_epi32(static_cast<int>(0xff000000u))),
                                    _mm_set1_epi32(static_cast<int>(0x80000000u)));
    // The compare marks the pixels below the limit, so the bits are inverted. With threshold 128,
    // alpha 0x80 flips to 0, equal to the limit and inside; 0x7f flips to a negative number and is
    // outside.
    return ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(a, limit))) & 0xf;
}

// Flips the sign bit just as Inside4 does to the alphas; the two must stay in step.
inline __m128i InsideLimit(std::uint32_t min) { return _mm_set1_epi32(static_cast<int>(min ^ 0x80000000u)); }

/// Unpremultiplies n straight pixels with full alpha bits, exactly as UnpremultiplyFast does:
/// (c x 255 x k + 0x8000) >> 16 in 16-bit halves, k the reciprocal of each pixel's alpha.
void UnpremultiplyOpaqueRow(const std::uint32_t* s, std::uint32_t* d, std::size_t n) {
    const auto& recip = ReciprocalTable();
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i c255 = _mm_set1_epi16(255);
    // k for alpha 1 is 65536, one more than a lane holds; 65535 gives the same results there.
    auto k = [&](std::uint32_t p) {
        const std::uint32_t a = p >> 24;
        // For alpha 255 the factor 257 returns each colour unchanged. For alpha 0 the factor is 0,
        // so the pixel turns black.
        return static_cast<short>(a == 1 ? 65535 : (a == 255 ? 257 : recip[a]));
    };
    auto half = [&](__m128i v, std::uint32_t p0, std::uint32_t p1) {
        const __m128i c = _mm_unpacklo_epi8(v, zero);
        // Computed as c x 256 - c. The largest result, 65025, fits an unsigned 16-bit lane.
        const __m128i x = _mm_sub_epi16(_mm_slli_epi16(c, 8), c);  // c x 255
        const short k0 = k(p0), k1 = k(p1);
        const __m128i kk = _mm_set_epi16(k1, k1, k1, k1, k0, k0, k0, k0);
        // The high half of the product is the shift by 16. Bit 15 of the low half is the carry
        // that adding 0x8000 would have produced, so adding it rounds as the scalar code does.
        const __m128i r = _mm_add_epi16(_mm_mulhi_epu16(x, kk), _mm_srli_epi16(_mm_mullo_epi16(x, kk), 15));
        // The saturating subtraction leaves only the excess over 255, and taking that away gives
        // the smaller of r and 255.
        return _mm_sub_epi16(r, _mm_subs_epu16(r, c255));  // at most 255
    };
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i alpha = _mm_and_si128(v, alphaBits);
        __m128i out;
        // Most pixels of a frame are wholly transparent or wholly opaque.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBits)) == 0xffff) {
            // Premultiplied and straight colours are the same at full alpha, so the four pixels
            // are copied.
            out = v;
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) {
            // Wholly transparent pixels become opaque black, as the scalar code makes them.
            out = alphaBits;
        } else {
            const __m128i lo = half(v, s[x], s[x + 1]);
            // The shift brings pixels 2 and 3 into the low eight bytes, the ones half unpacks.
            const __m128i hi = half(_mm_srli_si128(v, 8), s[x + 2], s[x + 3]);
            out = _mm_or_si128(_mm_packus_epi16(lo, hi), alphaBits);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
    }
    // The last zero to three pixels, so nothing past n is read or written.
    for (; x < n; ++x) d[x] = UnpremultiplyFast(s[x]) | 0xff000000u;
}
#endif

}  // namespace

// The alpha mask is not tested, because a visual without alpha has a mask of 0. A bitsPerPixel of
// 0, left when the server lists no format for the depth, fails here.
bool IsSupported(const PixelLayout& l) {
    const bool bpp = l.bitsPerPixel == 16 || l.bitsPerPixel == 24 || l.bitsPerPixel == 32;
    const bool pad = l.scanlinePad == 8 || l.scanlinePad == 16 || l.scanlinePad == 32;
    return bpp && pad && ValidMask(l.redMask) && ValidMask(l.greenMask) && ValidMask(l.blueMask);
}

// Rounds the row up to whole scanline pads. Width 3 at 24 bits is 72 bits, which a pad of 32
// raises to 96, or 12 bytes. The pad must not be 0, which IsSupported ensures.
std::size_t RowBytes(const PixelLayout& l, int width) {
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(l.bitsPerPixel);
    const std::size_t pad = static_cast<std::size_t>(l.scanlinePad);
    return (bits + pad - 1) / pad * pad / 8;
}

// True when a frame's pixels can be copied byte for byte. An alpha mask of 0 qualifies too, since
// the copied alpha then lands in bits that the layout gives to no channel.
bool IsNativeArgb(const PixelLayout& l, ColourMode mode) {
    return mode == ColourMode::Premultiplied && l.bitsPerPixel == 32 && l.redMask == 0x00ff0000 &&
           l.greenMask == 0x0000ff00 && l.blueMask == 0x000000ff &&
           (l.alphaMask == 0xff000000 || l.alphaMask == 0) && l.msbFirst == kHostMsbFirst;
}

std::uint32_t Unpremultiply(std::uint32_t argb) { return UnpremultiplyFast(argb); }

// Writes rect r of the frame with r's own top left corner at dst. The source stride counts pixels
// and the destination stride bytes; padding at a row's end is left as it was. An empty rect writes
// nothing.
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
    // In this mode pixels are unpremultiplied and given full alpha; in the others they go out
    // premultiplied as they are.
    const bool opaque = mode == ColourMode::Opaque;
    // Native 32-bit layout with straight colours: the common no-compositor case.
    if (opaque && l.bitsPerPixel == 32 && l.redMask == 0x00ff0000 && l.greenMask == 0x0000ff00 &&
        l.blueMask == 0x000000ff && l.msbFirst == kHostMsbFirst) {
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint32_t* s = src + y * stride + r.left;
            auto* d = reinterpret_cast<std::uint32_t*>(dst);  // image rows are 4-byte aligned
#if defined(__SSE2__)
            UnpremultiplyOpaqueRow(s, d, w);
#else
            for (std::size_t x = 0; x < w; ++x) d[x] = UnpremultiplyFast(s[x]) | 0xff000000u;
#endif
            dst += dstStride;
        }
        return;
    }
    // Built once per call, so each pixel costs four lookups instead of divisions, whatever the
    // width of the channels.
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
            // The channels can be joined with OR because each table yields only bits inside its
            // own mask.
            const std::uint32_t v =
                tr[(p >> 16) & 0xff] | tg[(p >> 8) & 0xff] | tb[p & 0xff] | ta[p >> 24];
            Store(d, v, bytes, l.msbFirst);
            d += bytes;
        }
        dst += dstStride;
    }
}

namespace {

/// The first column in [from, n) where the rows differ; n when none does.
int FirstDifference(const std::uint32_t* a, const std::uint32_t* b, int from, int n) {
    // Skips eight equal pixels at a time. The block that differs, or a rest shorter than eight, is
    // left to the pixel loop, which finds the exact column.
    int i = from;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        const __m128i d1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 4)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(d0, d1), _mm_setzero_si128())) != 0xFFFF) break;
    }
#endif
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

/// One past the last column in [stop, n) where the rows differ; stop when none does.
int LastDifference(const std::uint32_t* a, const std::uint32_t* b, int stop, int n) {
    // The same search from the right. The blocks stop at the given limit, so no column left of
    // stop is read.
    int i = n;
#if defined(__SSE2__)
    for (; i - 8 >= stop; i -= 8) {
        const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 8)));
        const __m128i d1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 4)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(d0, d1), _mm_setzero_si128())) != 0xFFFF) break;
    }
#endif
    while (i > stop && a[i - 1] == b[i - 1]) --i;
    return i;
}

}  // namespace

// The bounding box of all pixels that differ in any bit; an empty rect when none does. With within
// at {10, 5, 30, 20}, differences in row 7 at columns 3 to 5 and in row 9 at column 8 give {13, 7,
// 19, 10}. Both images are addressed with the same coordinates.
Rect ChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within) {
    if (within.Empty()) return Rect{};
    const int n = within.Width();
    int top = -1;
    int bottom = -1;
    // Columns count from within.left here. n and 0 are the values that the first differing row
    // replaces.
    int minLeft = n;
    int maxRight = 0;
    for (int y = within.top; y < within.bottom; ++y) {
        const std::uint32_t* ra = a + static_cast<std::ptrdiff_t>(y) * strideA + within.left;
        const std::uint32_t* rb = b + static_cast<std::ptrdiff_t>(y) * strideB + within.left;
        const int l = FirstDifference(ra, rb, 0, n);
        // Must come before the search from the right, which starts at l + 1 and relies on column l
        // being different.
        if (l == n) continue;
        if (top < 0) top = y;
        bottom = y + 1;
        minLeft = std::min(minLeft, l);
        // Only the columns right of the box found so far can widen it.
        maxRight = std::max(maxRight, LastDifference(ra, rb, std::max(maxRight, l + 1), n));
    }
    if (top < 0) return Rect{};
    return Rect{within.left + minLeft, top, within.left + maxRight, bottom};
}

// Like ChangedRect, but a pixel counts only when it crosses the threshold. With 128, alpha 200 to
// 130 is no change, while 130 to 120 is one; colour is ignored.
Rect MaskChangedRect(const std::uint32_t* a, int strideA, const std::uint32_t* b, int strideB, const Rect& within,
                     std::uint8_t threshold) {
    if (within.Empty()) return Rect{};
    // With the threshold moved to the alpha byte, masked pixels compare directly, without a shift
    // each. A threshold of 0 puts all pixels inside.
    const std::uint32_t min = static_cast<std::uint32_t>(threshold) << 24;
    auto same = [min](std::uint32_t p, std::uint32_t q) { return ((p & 0xff000000u) >= min) == ((q & 0xff000000u) >= min); };
    Rect box;
    for (int y = within.top; y < within.bottom; ++y) {
        const std::uint32_t* ra = a + static_cast<std::ptrdiff_t>(y) * strideA;
        const std::uint32_t* rb = b + static_cast<std::ptrdiff_t>(y) * strideB;
        int l = within.left;
#if defined(__SSE2__)
        const __m128i limit = InsideLimit(min);
        auto differ4 = [&](int x) {
            return Inside4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + x)), limit) ^
                   Inside4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + x)), limit);
        };
        while (l + 4 <= within.right && differ4(l) == 0) l += 4;
#endif
        while (l < within.right && same(ra[l], rb[l])) ++l;
        if (l == within.right) continue;
        // Column l is known to differ, so the scan from the right stops there at the latest and
        // needs no bound of its own.
        int r = within.right;
#if defined(__SSE2__)
        while (r - 4 >= l && differ4(r - 4) == 0) r -= 4;
#endif
        while (same(ra[r - 1], rb[r - 1])) --r;
        box = UnionRect(box, Rect{l, y, r, y + 1});
    }
    return box;
}

// One bit per pixel, rounded up to the pad: width 10 with a pad of 32 takes 4 bytes.
std::size_t MaskRowBytes(const BitmapLayout& l, int width) {
    const auto pad = static_cast<std::size_t>(l.pad);
    return (static_cast<std::size_t>(width) + pad - 1) / pad * pad / 8;
}

// Packs columns 0 to width of rows top to bottom, setting a bit where alpha reaches the threshold.
// Row top goes to the start of dst, not to an offset of top rows.
void BuildMaskRows(const std::uint32_t* src, int srcStridePx, int width, int top, int bottom,
                   std::uint8_t threshold, const BitmapLayout& l, std::uint8_t* dst,
                   std::size_t dstStride) {
    if (width <= 0 || bottom <= top) return;
    const std::size_t rowBytes = MaskRowBytes(l, width);
    const std::uint32_t min = static_cast<std::uint32_t>(threshold) << 24;
#if defined(__SSE2__)
    // The usual layout: byte k holds pixels 8k to 8k + 7, the first in its lowest bit.
    if (l.lsbBitFirst && (!l.msbByteFirst || l.unit == 8)) {
        const __m128i limit = InsideLimit(min);
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStridePx;
            // Clears the padding bits, and the leftover loop below only ever sets bits.
            std::memset(dst, 0, rowBytes);
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                const int lo = Inside4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), limit);
                const int hi = Inside4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 4)), limit);
                // Pixels 0, 1 and 5 inside give lo = 3 and hi = 2, so the byte is 0x23.
                dst[x / 8] = static_cast<std::uint8_t>(lo | hi << 4);
            }
            for (; x < width; ++x) {
                if ((s[x] & 0xff000000u) >= min) dst[x / 8] = static_cast<std::uint8_t>(dst[x / 8] | 1u << (x % 8));
            }
            dst += dstStride;
        }
        return;
    }
#endif
    // Where each column's bit lives: the unit holding it, the bit inside the unit by bit order,
    // then the byte inside the unit by byte order.
    const int unitBytes = l.unit / 8;
    // The positions are the same in each row, so they are worked out once per call.
    std::vector<std::uint32_t> byteOf(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> bitOf(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // With 32-bit units and both orders most significant first, column 10 is bit 21 of its
        // unit, in byte 3 - 2 = 1 with mask 0x20: the third pixel of the second byte.
        const int i = x % l.unit;
        const int bitInUnit = l.lsbBitFirst ? i : l.unit - 1 - i;
        const int byteInUnit = l.msbByteFirst ? unitBytes - 1 - bitInUnit / 8 : bitInUnit / 8;
        // The byte stays inside the row because X keeps the bitmap unit no larger than the pad the
        // row is rounded to.
        byteOf[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>((x / l.unit) * unitBytes + byteInUnit);
        bitOf[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(1u << (bitInUnit % 8));
    }
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStridePx;
        // Needed because the loop below ORs bits in; old contents of dst would otherwise show
        // through.
        std::memset(dst, 0, rowBytes);
        for (int x = 0; x < width; ++x) {
            if ((s[x] & 0xff000000u) >= min) dst[byteOf[static_cast<std::size_t>(x)]] |= bitOf[static_cast<std::size_t>(x)];
        }
        dst += dstStride;
    }
}

}  // namespace platform::x11

#include "kit/light_drawing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <new>

#include "kit/damage_grid.h"
#include "kit/dui_string.h"
#include "platform/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Not on Windows: there GCC cannot keep 32-byte vectors it spills to the stack aligned.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define GIFTFX_HAVE_AVX2 1
#endif
#endif

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kHullDirections = 16;
// How many rows ahead the turned drawing fetches the picture's texels.
constexpr int kAheadRows = 3;

/// The directions of the hull's half-planes (cosine, sine).
struct HullDirection {
    double c, s;
};
const std::vector<HullDirection>& HullDirections() {
    static const std::vector<HullDirection> dirs = [] {
        std::vector<HullDirection> d;
        for (int k = 0; k < kHullDirections; ++k) {
            const double a = k * 2 * kPi / kHullDirections;
            d.push_back(HullDirection{std::cos(a), std::sin(a)});
        }
        return d;
    }();
    return dirs;
}
// cairo keeps path coordinates in 24.8 fixed point; corners beyond this would wrap.
constexpr int kMaxCoordinate = 1 << 22;

LightStatus FromImageStatus(ImageStatus s) {
    switch (s) {
        case ImageStatus::Ok:
            return LightStatus::Ok;
        case ImageStatus::CantOpen:
        case ImageStatus::NotRegularFile:
            return LightStatus::FileNotFound;
        case ImageStatus::TooLarge:
        case ImageStatus::OverCaps:
        case ImageStatus::OverMemory:
            return LightStatus::TooLarge;
        default:
            return LightStatus::Undecodable;
    }
}

int RoundToInt(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::floor(v + 0.5);
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(r);
}

#if defined(__SSE2__)
// One bilinear sample: the two texels of the row above (top) and below (bottom), left in the low
// and right in the high 32 bits; wy and wx hold (256 - f) in the low and f in the high 16 bits of
// each dword. Down first, cut to 8 bits, then across, cut again: one dword per channel.
inline __m128i Sample(__m128i top, __m128i bottom, __m128i wy, __m128i wx) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i tb = _mm_unpacklo_epi8(top, bottom);  // above and below side by side, per channel
    const __m128i left = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(tb, zero), wy), 8);
    const __m128i right = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(tb, zero), wy), 8);
    return _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(left, _mm_slli_epi32(right, 16)), wx), 8);
}

inline __m128i Weights(std::int64_t s) {
    const int f = static_cast<int>((s >> 8) & 0xFF);
    return _mm_set1_epi32(f << 16 | (256 - f));
}

/// Source over of two pixels, s in 16-bit lanes, onto the two at dst: s + d x (255 - sa) / 255.
inline void Over2(std::uint32_t* dst, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i p = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d8, zero), _mm_sub_epi16(_mm_set1_epi16(255), alpha)),
                              _mm_set1_epi16(128));
    p = _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_add_epi16(s, p), zero));
}

/// The texels around a sample: (i, j), (i + 1, j) in top and the two below in bottom; transparent
/// outside the picture.
inline void Fetch(const std::uint32_t* pixels, int w, int h, std::int64_t su, std::int64_t sv, __m128i& top,
                  __m128i& bottom) {
    const auto i = static_cast<int>(su >> 16);
    const auto j = static_cast<int>(sv >> 16);
    if (static_cast<unsigned>(i) < static_cast<unsigned>(w - 1) && static_cast<unsigned>(j) < static_cast<unsigned>(h - 1)) {
        const std::uint32_t* t = pixels + static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i);
        top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t));
        bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + w));
        return;
    }
    auto texel = [&](int x, int y) -> int {
        return (x >= 0 && x < w && y >= 0 && y < h)
                   ? static_cast<int>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)])
                   : 0;
    };
    top = _mm_set_epi32(0, 0, texel(i + 1, j), texel(i, j));
    bottom = _mm_set_epi32(0, 0, texel(i + 1, j + 1), texel(i, j + 1));
}

/// Narrows [k0, k1] to the k for which 0 <= s + k x step < limit.
void Within(std::int64_t s, std::int64_t step, std::int64_t limit, std::int64_t& k0, std::int64_t& k1) {
    if (limit <= 0) {
        k1 = k0 - 1;
        return;
    }
    std::int64_t lo = 0, hi = limit - 1;
    if (step == 0) {
        if (s < lo || s > hi) k1 = k0 - 1;
        return;
    }
    if (step < 0) {  // the same bounds on -s - k x step
        s = -s;
        step = -step;
        std::swap(lo, hi);
        lo = -lo;
        hi = -hi;
    }
    auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    k0 = std::max(k0, -floorDiv(s - lo, step));  // ceil((lo - s) / step)
    k1 = std::min(k1, floorDiv(hi - s, step));
}

/// A row's walk through the picture.
struct Walk {
    const std::uint32_t* pixels;
    int w, h;
    std::int64_t stepU, stepV;    // per column, 16.16
    std::int64_t aheadU, aheadV;  // to the same column kAheadRows rows further down
};

inline const std::uint32_t* TexelAt(const Walk& k, std::int64_t u, std::int64_t v) {
    return k.pixels + (v >> 16) * k.w + (u >> 16);
}

/// A few rows further down the samples walk a parallel line through the picture: its texels are
/// fetched ahead, as no prefetcher follows a slanted walk.
inline void FetchAhead(const Walk& k, std::int64_t u, std::int64_t v) {
    const std::int64_t i = (u + k.aheadU) >> 16, j = (v + k.aheadV) >> 16;
    if (i >= 0 && i < k.w && j >= 0 && j < k.h - 1) {
        const std::uint32_t* p = k.pixels + j * k.w + i;
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p + k.w), _MM_HINT_T0);
    }
}

/// The low 32 bits of four consecutive sample positions: they carry the fractions.
inline __m128i Lanes(std::int64_t s, std::int64_t step) {
    const auto s32 = static_cast<std::uint32_t>(s), st = static_cast<std::uint32_t>(step);
    return _mm_setr_epi32(static_cast<int>(s32), static_cast<int>(s32 + st), static_cast<int>(s32 + 2 * st),
                          static_cast<int>(s32 + 3 * st));
}

/// The weights of four samples, as Weights gives them, from their positions' low bits.
inline __m128i Weights4(__m128i s) {
    const __m128i f = _mm_and_si128(_mm_srli_epi32(s, 8), _mm_set1_epi32(0xFF));
    return _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(_mm_set1_epi32(256), f));
}

/// Columns [x, end) whose samples' texels all lie within the picture, four samples a step; each
/// pair is skipped when all its texels are transparent. Returns the first column not drawn.
int InteriorSse2(const Walk& k, std::uint32_t* dst, int x, int end, std::int64_t& u, std::int64_t& v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i step4U = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(4 * k.stepU)));
    const __m128i step4V = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(4 * k.stepV)));
    __m128i U = Lanes(u, k.stepU), V = Lanes(v, k.stepV);
    for (; x + 3 < end; x += 4, u += 4 * k.stepU, v += 4 * k.stepV) {
        const std::uint32_t* t0 = TexelAt(k, u, v);
        const std::uint32_t* t1 = TexelAt(k, u + k.stepU, v + k.stepV);
        const std::uint32_t* t2 = TexelAt(k, u + 2 * k.stepU, v + 2 * k.stepV);
        const std::uint32_t* t3 = TexelAt(k, u + 3 * k.stepU, v + 3 * k.stepV);
        FetchAhead(k, u, v);
        const __m128i wx = Weights4(U), wy = Weights4(V);
        U = _mm_add_epi32(U, step4U);
        V = _mm_add_epi32(V, step4V);
        const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0));
        const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0 + k.w));
        const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1));
        const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1 + k.w));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(a0, b0), _mm_or_si128(a1, b1)), zero)) != 0xFFFF) {
            const __m128i s0 = Sample(a0, b0, _mm_shuffle_epi32(wy, 0x00), _mm_shuffle_epi32(wx, 0x00));
            const __m128i s1 = Sample(a1, b1, _mm_shuffle_epi32(wy, 0x55), _mm_shuffle_epi32(wx, 0x55));
            Over2(dst + x, _mm_packs_epi32(s0, s1));
        }
        const __m128i a2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t2));
        const __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t2 + k.w));
        const __m128i a3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t3));
        const __m128i b3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t3 + k.w));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(a2, b2), _mm_or_si128(a3, b3)), zero)) != 0xFFFF) {
            const __m128i s2 = Sample(a2, b2, _mm_shuffle_epi32(wy, 0xAA), _mm_shuffle_epi32(wx, 0xAA));
            const __m128i s3 = Sample(a3, b3, _mm_shuffle_epi32(wy, 0xFF), _mm_shuffle_epi32(wx, 0xFF));
            Over2(dst + x + 2, _mm_packs_epi32(s2, s3));
        }
    }
    return x;
}

#if defined(GIFTFX_HAVE_AVX2)
// The same steps with four pixels to a register where SSE2 holds two: same arithmetic, same pixels.
#define GIFTFX_AVX2 __attribute__((target("avx2")))

GIFTFX_AVX2 inline __m256i Pair(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

GIFTFX_AVX2 inline __m256i Sample2(__m256i top, __m256i bottom, __m256i wy, __m256i wx) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tb = _mm256_unpacklo_epi8(top, bottom);
    const __m256i left = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(tb, zero), wy), 8);
    const __m256i right = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(tb, zero), wy), 8);
    return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_or_si256(left, _mm256_slli_epi32(right, 16)), wx), 8);
}

GIFTFX_AVX2 int InteriorAvx2(const Walk& k, std::uint32_t* dst, int x, int end, std::int64_t& u, std::int64_t& v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i step4U = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(4 * k.stepU)));
    const __m128i step4V = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(4 * k.stepV)));
    const __m256i first = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), second = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    __m128i U = Lanes(u, k.stepU), V = Lanes(v, k.stepV);
    for (; x + 3 < end; x += 4, u += 4 * k.stepU, v += 4 * k.stepV) {
        const std::uint32_t* t0 = TexelAt(k, u, v);
        const std::uint32_t* t1 = TexelAt(k, u + k.stepU, v + k.stepV);
        const std::uint32_t* t2 = TexelAt(k, u + 2 * k.stepU, v + 2 * k.stepV);
        const std::uint32_t* t3 = TexelAt(k, u + 3 * k.stepU, v + 3 * k.stepV);
        FetchAhead(k, u, v);
        const __m256i wx = _mm256_castsi128_si256(Weights4(U)), wy = _mm256_castsi128_si256(Weights4(V));
        U = _mm_add_epi32(U, step4U);
        V = _mm_add_epi32(V, step4V);
        const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0));
        const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0 + k.w));
        const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1));
        const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1 + k.w));
        const __m128i a2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t2));
        const __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t2 + k.w));
        const __m128i a3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t3));
        const __m128i b3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t3 + k.w));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(a0, b0), _mm_or_si128(a1, b1)),
                                         _mm_or_si128(_mm_or_si128(a2, b2), _mm_or_si128(a3, b3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
        // A transparent sample leaves its pixel as it is, so the four go through together.
        const __m256i s01 = Sample2(Pair(a0, a1), Pair(b0, b1), _mm256_permutevar8x32_epi32(wy, first),
                                    _mm256_permutevar8x32_epi32(wx, first));
        const __m256i s23 = Sample2(Pair(a2, a3), Pair(b2, b3), _mm256_permutevar8x32_epi32(wy, second),
                                    _mm256_permutevar8x32_epi32(wx, second));
        // Packed per lane as (0, 2 | 1, 3): back into pixel order.
        const __m256i s = _mm256_permute4x64_epi64(_mm256_packs_epi32(s01, s23), 0xD8);
        const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x)));
        const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)),
                                     _mm256_set1_epi16(128));
        p = _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_srli_epi16(p, 8)), 8);
        const __m256i out = _mm256_packus_epi16(_mm256_add_epi16(s, p), _mm256_setzero_si256());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm256_castsi256_si128(_mm256_permute4x64_epi64(out, 0x08)));
    }
    return x;
}

bool HaveAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

// The turned picture drawn without cairo: cairo fills the parallelogram through an anti-aliased
// mask and pixman's general bilinear path, 13 ns a pixel of its box (7 ms for the castle's light).
// Here each row of the box maps back into the picture along a line, only the part of the row whose
// samples touch the picture is visited, and fully transparent texels (most of a light beam) cost a
// bounds test and a load. Sampling matches cairo's: pixel centres, bilinear, transparent outside.
void DrawTurned(cairo_surface_t* target, const CDuiRect& area, const cairo_matrix_t& inverse,
                const std::uint32_t* pixels, int w, int h, const std::vector<float>& hull, bool wideVectors) {
    if (hull.empty()) return;  // nothing in the picture is drawn
#if !defined(GIFTFX_HAVE_AVX2)
    (void)wideVectors;
#endif
    cairo_surface_flush(target);
    unsigned char* dstData = cairo_image_surface_get_data(target);
    const auto dstStride = static_cast<std::size_t>(cairo_image_surface_get_stride(target));
    const __m128i zero = _mm_setzero_si128();
    const double du = inverse.xx, dv = inverse.yx;
    const std::vector<HullDirection>& dirs = HullDirections();
    for (int y = area.top; y < area.bottom; ++y) {
        // Sample position of the row's first pixel centre, in texel-centre coordinates.
        const double u0 = inverse.xx * (area.left + 0.5) + inverse.xy * (y + 0.5) + inverse.x0 - 0.5;
        const double v0 = inverse.yx * (area.left + 0.5) + inverse.yy * (y + 0.5) + inverse.y0 - 0.5;
        // Columns (relative to area.left) whose sample lies in (-1, w) x (-1, h).
        double lo = 0, hi = area.GetWidth() - 1;
        auto limit = [&](double s0, double d, double a, double b) {
            if (d == 0) {
                if (!(s0 > a && s0 < b)) hi = -1;
                return;
            }
            double t1 = (a - s0) / d, t2 = (b - s0) / d;
            if (t1 > t2) std::swap(t1, t2);
            lo = std::max(lo, std::floor(t1));
            hi = std::min(hi, std::ceil(t2));
        };
        limit(u0, du, -1.0, w);
        limit(v0, dv, -1.0, h);
        // Then only where the samples can meet a drawn pixel.
        for (int k = 0; k < kHullDirections && lo <= hi; ++k) {
            const HullDirection& d = dirs[static_cast<std::size_t>(k)];
            limit(d.c * u0 + d.s * v0, d.c * du + d.s * dv, -1e30, static_cast<double>(hull[static_cast<std::size_t>(k)]));
        }
        if (hi < lo) continue;
        const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
        std::int64_t u = std::llround((u0 + x0 * du) * 65536.0);
        std::int64_t v = std::llround((v0 + x0 * dv) * 65536.0);
        const std::int64_t stepU = std::llround(du * 65536.0);
        const std::int64_t stepV = std::llround(dv * 65536.0);
        auto* dst = reinterpret_cast<std::uint32_t*>(dstData + static_cast<std::size_t>(y) * dstStride) + area.left;
        // Where all four texels of every sample lie within the picture, no sample needs a bounds
        // test: columns x0 + [in0, in1].
        std::int64_t in0 = 0, in1 = x1 - x0;
        Within(u, stepU, (static_cast<std::int64_t>(w) - 1) << 16, in0, in1);
        Within(v, stepV, (static_cast<std::int64_t>(h) - 1) << 16, in0, in1);
        int x = x0;
        auto edge = [&](int until) {
            for (; x < until; ++x, u += stepU, v += stepV) {
                __m128i top, bottom;
                Fetch(pixels, w, h, u, v, top, bottom);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), zero)) == 0xFFFF) continue;
                // The pixel and a neighbour whose sample adds nothing to it.
                std::uint32_t pair[2] = {dst[x], 0};
                Over2(pair, _mm_packs_epi32(Sample(top, bottom, Weights(v), Weights(u)), zero));
                dst[x] = pair[0];
            }
        };
        if (in0 <= in1) {
            edge(x0 + static_cast<int>(in0));
            const int end = x0 + static_cast<int>(in1) + 1;
            const Walk walk{pixels, w, h, stepU, stepV, std::llround(inverse.xy * kAheadRows * 65536.0),
                            std::llround(inverse.yy * kAheadRows * 65536.0)};
#if defined(GIFTFX_HAVE_AVX2)
            if (wideVectors && HaveAvx2()) {
                x = InteriorAvx2(walk, dst, x, end, u, v);
            } else
#endif
            {
                x = InteriorSse2(walk, dst, x, end, u, v);
            }
            edge(end);
        }
        edge(x1 + 1);
    }
    cairo_surface_mark_dirty_rectangle(target, area.left, area.top, area.GetWidth(), area.GetHeight());
}
#endif

}  // namespace

LightImage::LightImage(const std::wstring& path, const ImageLimits& limits) {
    std::string file = ToUtf8(path);
    std::replace(file.begin(), file.end(), '\\', '/');
    std::vector<std::uint8_t> bytes;
    DecodedImage decoded;
    m_load = ReadImageFile(file, bytes, limits);
    if (m_load == ImageStatus::Ok) m_load = DecodeImage(bytes.data(), bytes.size(), 0, decoded, limits);
    m_status = FromImageStatus(m_load);
    if (m_load != ImageStatus::Ok) {
        platform::Log("light refused path=%s reason=%s", file.c_str(), ImageStatusText(m_load));
        return;
    }
    m_pixels = std::move(decoded.pixels);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_pixels.data()), CAIRO_FORMAT_ARGB32,
                                            decoded.width, decoded.height, decoded.width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        m_pixels.clear();
        m_status = LightStatus::OutOfMemory;
        return;
    }
    m_surface = surface;
    m_width = decoded.width;
    m_height = decoded.height;
    // A drawn pixel (i, j) reaches the bilinear samples in (i - 1, i + 1) x (j - 1, j + 1); the
    // farthest such corner along each of 16 directions bounds them all.
    bool any = false;
    std::vector<float> hull(kHullDirections, -1e30f);
    for (int y = 0; y < m_height; ++y) {
        const std::uint32_t* row = m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        int first = -1, last = -1;
        for (int x = 0; x < m_width; ++x) {
            if (row[x] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        any = true;
        for (int k = 0; k < kHullDirections; ++k) {
            const double c = HullDirections()[static_cast<std::size_t>(k)].c;
            const double sn = HullDirections()[static_cast<std::size_t>(k)].s;
            for (const double cu : {first - 1.0, last + 1.0})
                for (const double cv : {y - 1.0, y + 1.0})
                    hull[static_cast<std::size_t>(k)] = std::max(hull[static_cast<std::size_t>(k)], static_cast<float>(c * cu + sn * cv));
        }
    }
    if (any) m_hull = std::move(hull);
    m_pattern = cairo_pattern_create_for_surface(m_surface);
    cairo_pattern_set_filter(m_pattern, CAIRO_FILTER_BILINEAR);
}

LightImage::~LightImage() {
    if (m_pattern) cairo_pattern_destroy(m_pattern);
    if (m_surface) cairo_surface_destroy(m_surface);
}

unsigned int LightImage::GetWidth() {
    if (!m_surface) {
        m_status = LightStatus::InvalidParameter;
        return 0;
    }
    m_status = LightStatus::Ok;
    return static_cast<unsigned int>(m_width);
}

unsigned int LightImage::GetHeight() {
    if (!m_surface) {
        m_status = LightStatus::InvalidParameter;
        return 0;
    }
    m_status = LightStatus::Ok;
    return static_cast<unsigned int>(m_height);
}

Matrix2D::Matrix2D(float m11, float m12, float m21, float m22, float dx, float dy)
    : m_m11(static_cast<double>(m11)),
      m_m12(static_cast<double>(m12)),
      m_m21(static_cast<double>(m21)),
      m_m22(static_cast<double>(m22)),
      m_dx(static_cast<double>(dx)),
      m_dy(static_cast<double>(dy)) {}

void Matrix2D::Translate(float x, float y) {
    const double tx = static_cast<double>(x);
    const double ty = static_cast<double>(y);
    m_dx += tx * m_m11 + ty * m_m21;
    m_dy += tx * m_m12 + ty * m_m22;
}

void Matrix2D::Rotate(float angle) {
    const double a = static_cast<double>(angle) * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double m11 = c * m_m11 + s * m_m21;
    const double m12 = c * m_m12 + s * m_m22;
    const double m21 = -s * m_m11 + c * m_m21;
    const double m22 = -s * m_m12 + c * m_m22;
    m_m11 = m11;
    m_m12 = m12;
    m_m21 = m21;
    m_m22 = m22;
}

void Matrix2D::TransformPoints(CDuiPoint* points, int count) const {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x;
        const double y = points[i].y;
        points[i].x = RoundToInt(x * m_m11 + y * m_m21 + m_dx);
        points[i].y = RoundToInt(x * m_m12 + y * m_m22 + m_dy);
    }
}

Graphics::Graphics(HDC hDC, bool wideVectors) : m_hDC(hDC), m_bWideVectors(wideVectors) {
    if (!hDC) m_status = LightStatus::InvalidParameter;
}

LightStatus Graphics::DrawImage(LightImage* image, const CDuiPoint* points, int count) {
    if (!m_hDC || !image || !image->NativeImage() || !points || count != 3) {
        m_status = LightStatus::InvalidParameter;
        if (image) image->SetStatus(m_status);
        return m_status;
    }
    m_status = LightStatus::Ok;
    const CDuiPoint& p0 = points[0];
    const CDuiPoint& p1 = points[1];
    const CDuiPoint& p2 = points[2];
    // The bounds of all four corners, in 64 bits: the fourth corner of far-off points overflows int.
    const long long xs[4] = {p0.x, p1.x, p2.x, static_cast<long long>(p1.x) + p2.x - p0.x};
    const long long ys[4] = {p0.y, p1.y, p2.y, static_cast<long long>(p1.y) + p2.y - p0.y};
    const auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    const CDuiRect bounds(clampInt(*std::min_element(xs, xs + 4)), clampInt(*std::min_element(ys, ys + 4)),
                          clampInt(*std::max_element(xs, xs + 4)), clampInt(*std::max_element(ys, ys + 4)));

    if (m_hDC->Observer()) {
        DrawRecord rec;
        rec.kind = DrawRecord::Kind::Image3Points;
        rec.image = image->NativeImage();
        rec.dest = bounds;
        rec.clip = m_hDC->ClipBox();
        rec.roundClip = m_hDC->RoundClipDepth() > 0;
        const int coords[6] = {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y};
        std::copy(std::begin(coords), std::end(coords), rec.points);
        m_hDC->Notify(rec);
    }

    for (int i = 0; i < 4; ++i) {
        if (std::llabs(xs[i]) > kMaxCoordinate || std::llabs(ys[i]) > kMaxCoordinate) return m_status;
    }
    if (image->m_width <= 0 || image->m_height <= 0) return m_status;
    // Nothing to do when the parallelogram lies outside the clip.
    const CDuiRect box(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
    if (m_hDC->Recording()) {
        KeyBuilder key(0x6C69676874);  // light
        key.Add(Canvas::ImageKey(image->NativeImage()));
        for (const CDuiPoint* p : {&p0, &p1, &p2})
            key.Add(static_cast<std::uint32_t>(p->x) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(p->y)) << 32);
        const CDuiPoint corners[3] = {p0, p1, p2};
        m_hDC->Record(
            box, key.Get(),
            [image, a = corners[0], b = corners[1], c = corners[2], wide = m_bWideVectors](Canvas& dc) {
                const CDuiPoint again[3] = {a, b, c};
                Graphics(&dc, wide).DrawImage(image, again, 3);
            },
            image->NativeImage(), true);
        return m_status;
    }
    if (!IntersectRect(nullptr, box, m_hDC->ClipBox())) return m_status;
    m_hDC->Touch(box);

    const double w = image->m_width;
    const double h = image->m_height;
    cairo_matrix_t m;
    cairo_matrix_init(&m, (p1.x - p0.x) / w, (p1.y - p0.y) / w, (p2.x - p0.x) / h, (p2.y - p0.y) / h, p0.x, p0.y);
    // A flat parallelogram covers no pixel, and cairo would take its singular matrix as a fault
    // that ends all later drawing on the canvas.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return m_status;

#if defined(__SSE2__)
    cairo_surface_t* target = m_hDC->Surface();
    // An unturned, unstretched picture is pixman's fast plain blend; everything else comes here.
    const bool translation = m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1;
    if (!translation && m_hDC->Unscaled() && m_hDC->RoundClipDepth() == 0 && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
        CDuiRect area;
        if (IntersectRect(&area, box, m_hDC->ClipBox()) &&
            IntersectRect(&area, area, CDuiRect(0, 0, m_hDC->Width(), m_hDC->Height())))
            DrawTurned(target, area, inverse, image->m_pixels.data(), image->m_width, image->m_height, image->m_hull,
                       m_bWideVectors);
        return m_status;
    }
    platform::Rect clip;
    if (!m_hDC->Unscaled() && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 && m_hDC->DeviceClip(clip)) {
        // The same at the device's resolution: device pixels map to logical units, then into the picture.
        const platform::Rect surface{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
        const platform::Rect area =
            platform::IntersectRects(platform::IntersectRects(m_hDC->DeviceRect(box), clip), surface);
        cairo_matrix_t toLogical, toPicture;
        cairo_matrix_init_scale(&toLogical, 1.0 / m_hDC->Scale(), 1.0 / m_hDC->Scale());
        cairo_matrix_multiply(&toPicture, &toLogical, &inverse);
        if (!area.Empty())
            DrawTurned(target, CDuiRect::From(area), toPicture, image->m_pixels.data(), image->m_width, image->m_height,
                       image->m_hull, m_bWideVectors);
        return m_status;
    }
#endif
    cairo_t* cr = m_hDC->Cairo();
    cairo_save(cr);
    cairo_transform(cr, &m);
    cairo_set_source(cr, image->Pattern());
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    return m_status;
}

}  // namespace kit

#include "kit/render_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/damage_grid.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"

namespace kit {

namespace {

constexpr std::uint64_t kBlitKey = 0x626C6974;  // what a recorded picture blit starts its key with

// Stretches that shrink an axis by more than 4/3 are resampled here: cairo's "good" filter turns
// them into a general separable convolution that costs 40 to 110 ns a pixel, where averaging the
// covered source area (what a halftone stretch does) over precomputed taps costs a few. Axes shrunk
// less, or enlarged, are filtered bilinearly as cairo would.
#if defined(__SSE2__)
using F4 = __m128;
inline F4 Splat(float v) { return _mm_set1_ps(v); }
inline F4 Unpack(std::uint32_t p) {
    const __m128i z = _mm_setzero_si128();
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z));
}
inline std::uint32_t Pack(F4 v) {
    const __m128i i = _mm_cvtps_epi32(v);  // rounds to nearest
    const __m128i w = _mm_packs_epi32(i, i);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
#else
using F4 = float __attribute__((vector_size(16)));
inline F4 Splat(float v) { return F4{v, v, v, v}; }
inline F4 Unpack(std::uint32_t p) {
    return F4{static_cast<float>(p & 0xFF), static_cast<float>((p >> 8) & 0xFF), static_cast<float>((p >> 16) & 0xFF),
              static_cast<float>(p >> 24)};
}
inline std::uint32_t Pack(F4 v) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const long q = std::lround(std::clamp(v[c], 0.0f, 255.0f));
        out |= static_cast<std::uint32_t>(q) << (8 * c);
    }
    return out;
}
#endif

constexpr double kShrinkLimit = 4.0 / 3.0;
// Taken over a little before the limit: cairo's own scale test rounds, and a stretch right at the
// limit would otherwise land in its convolution.
constexpr double kTakeOver = 1.3;

/// Per destination index along one axis: the source indices it reads and their weights.
struct AxisTaps {
    std::vector<int> offset;  // into index/weight; one more than there are destination indices
    std::vector<int> index;
    std::vector<float> weight;
};

/// Taps for destination indices [from, to) of an axis mapping srcLen source pixels onto dstLen.
void BuildTaps(int srcLen, int dstLen, int from, int to, AxisTaps& t) {
    t.offset.clear();
    t.index.clear();
    t.weight.clear();
    const double s = static_cast<double>(srcLen) / dstLen;
    for (int i = from; i < to; ++i) {
        t.offset.push_back(static_cast<int>(t.index.size()));
        if (s > kShrinkLimit) {
            // The source interval the destination pixel covers, each source pixel weighted by its share.
            const double a = i * s, b = (i + 1) * s;
            const int k0 = static_cast<int>(std::floor(a));
            const int k1 = std::min(srcLen, static_cast<int>(std::ceil(b)));
            for (int k = k0; k < k1; ++k) {
                const double w = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                if (w <= 0) continue;
                t.index.push_back(std::clamp(k, 0, srcLen - 1));
                t.weight.push_back(static_cast<float>(w / s));
            }
        } else {
            const double u = (i + 0.5) * s - 0.5;
            const int k0 = static_cast<int>(std::floor(u));
            const auto f = static_cast<float>(u - k0);
            t.index.push_back(std::clamp(k0, 0, srcLen - 1));
            t.weight.push_back(1.0f - f);
            t.index.push_back(std::clamp(k0 + 1, 0, srcLen - 1));
            t.weight.push_back(f);
        }
    }
    t.offset.push_back(static_cast<int>(t.index.size()));
}

/// Source-over of the part (sx, sy, sw, sh) of src stretched into (dx, dy, dw, dh), limited to the
/// rectangle `visible` (within the destination and the target), with constant alpha 1..255.
void ShrinkBlend(cairo_surface_t* target, const CDuiRect& visible, int dx, int dy, int dw, int dh,
                 cairo_surface_t* src, int sx, int sy, int sw, int sh, int alpha) {
    // One UI thread paints; the buffers are kept so a frame allocates nothing once warm.
    thread_local AxisTaps cols, rows;
    struct Px {
        F4 v;
    };
    thread_local std::vector<Px> ring;
    thread_local std::vector<int> ringRow;

    BuildTaps(sw, dw, visible.left - dx, visible.right - dx, cols);
    BuildTaps(sh, dh, visible.top - dy, visible.bottom - dy, rows);
    const int vw = visible.GetWidth();
    const int vh = visible.GetHeight();
    // Rows a destination row reads are contiguous and move forward, so a ring of the widest span
    // holds every filtered row still needed.
    int span = 1;
    for (int y = 0; y < vh; ++y) {
        const auto first = rows.index.begin() + rows.offset[static_cast<std::size_t>(y)];
        const auto last = rows.index.begin() + rows.offset[static_cast<std::size_t>(y) + 1];
        if (first != last) span = std::max(span, *std::max_element(first, last) - *std::min_element(first, last) + 1);
    }
    ring.resize(static_cast<std::size_t>(span) * static_cast<std::size_t>(vw));
    ringRow.assign(static_cast<std::size_t>(span), -1);

    cairo_surface_flush(src);
    cairo_surface_flush(target);
    const unsigned char* srcData = cairo_image_surface_get_data(src);
    const auto srcStride = static_cast<std::size_t>(cairo_image_surface_get_stride(src));
    unsigned char* dstData = cairo_image_surface_get_data(target);
    const auto dstStride = static_cast<std::size_t>(cairo_image_surface_get_stride(target));

#if defined(__SSE2__)
    // The column taps in pairs with 14-bit weights, so pmaddwd weighs two source pixels at once:
    // the horizontal pass reads srcRows x columns x taps pixels and is most of the work.
    thread_local std::vector<int> pairOffset, pairIndex, pairWeight;
    pairOffset.clear();
    pairIndex.clear();
    pairWeight.clear();
    for (int x = 0; x < vw; ++x) {
        pairOffset.push_back(static_cast<int>(pairWeight.size()));
        const int t0 = cols.offset[static_cast<std::size_t>(x)], t1 = cols.offset[static_cast<std::size_t>(x) + 1];
        for (int t = t0; t < t1; t += 2) {
            const auto a = static_cast<std::size_t>(t);
            const bool two = t + 1 < t1;
            const int wa = static_cast<int>(std::lround(cols.weight[a] * 16384.0f));
            const int wb = two ? static_cast<int>(std::lround(cols.weight[a + 1] * 16384.0f)) : 0;
            pairIndex.push_back(cols.index[a]);
            pairIndex.push_back(two ? cols.index[a + 1] : cols.index[a]);
            pairWeight.push_back(static_cast<int>(static_cast<std::uint32_t>(wb) << 16 | static_cast<std::uint32_t>(wa)));
        }
    }
    pairOffset.push_back(static_cast<int>(pairWeight.size()));
    constexpr float kRowScale = 1.0f / 16384.0f;
#else
    constexpr float kRowScale = 1.0f;
#endif

    auto filteredRow = [&](int k) -> const Px* {
        const auto slot = static_cast<std::size_t>(k % span);
        Px* out = ring.data() + slot * static_cast<std::size_t>(vw);
        if (ringRow[slot] == k) return out;
        ringRow[slot] = k;
        const auto* line = reinterpret_cast<const std::uint32_t*>(
            srcData + static_cast<std::size_t>(sy + k) * srcStride) + sx;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const int* po = pairOffset.data();
        const int* pi = pairIndex.data();
        const int* pw = pairWeight.data();
        for (int x = 0; x < vw; ++x) {
            __m128i acc = zero;
            for (int p = po[x]; p < po[x + 1]; ++p) {
                const __m128i a = _mm_cvtsi32_si128(static_cast<int>(line[pi[2 * p]]));
                const __m128i b = _mm_cvtsi32_si128(static_cast<int>(line[pi[2 * p + 1]]));
                const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
                acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(pw[p])));
            }
            out[x].v = _mm_cvtepi32_ps(acc);
        }
#else
        for (int x = 0; x < vw; ++x) {
            F4 acc = Splat(0.0f);
            for (int t = cols.offset[static_cast<std::size_t>(x)]; t < cols.offset[static_cast<std::size_t>(x) + 1]; ++t)
                acc += Unpack(line[cols.index[static_cast<std::size_t>(t)]]) * Splat(cols.weight[static_cast<std::size_t>(t)]);
            out[x].v = acc;
        }
#endif
        return out;
    };

    const float fade = static_cast<float>(alpha) / 255.0f;
    thread_local std::vector<const Px*> tapRows;
    thread_local std::vector<Px> tapWeights;
    for (int y = 0; y < vh; ++y) {
        const int t0 = rows.offset[static_cast<std::size_t>(y)];
        const int t1 = rows.offset[static_cast<std::size_t>(y) + 1];
        tapRows.clear();
        tapWeights.clear();
        for (int t = t0; t < t1; ++t) {
            tapRows.push_back(filteredRow(rows.index[static_cast<std::size_t>(t)]));
            tapWeights.push_back(Px{Splat(rows.weight[static_cast<std::size_t>(t)] * fade * kRowScale)});
        }
        const std::size_t n = tapRows.size();
        const Px* const* tr = tapRows.data();
        const Px* tw = tapWeights.data();
        auto* dst = reinterpret_cast<std::uint32_t*>(
            dstData + static_cast<std::size_t>(visible.top + y) * dstStride) + visible.left;
        for (int x = 0; x < vw; ++x) {
            F4 s = Splat(0.0f);
            for (std::size_t t = 0; t < n; ++t) s += tr[t][x].v * tw[t].v;
            const float sa = s[3];
            if (sa <= 0.0f) continue;
            dst[x] = Pack(s + Unpack(dst[x]) * Splat(1.0f - sa * (1.0f / 255.0f)));
        }
    }
    cairo_surface_mark_dirty_rectangle(target, visible.left, visible.top, vw, vh);
}

}  // namespace

CRenderClip::~CRenderClip() {
    if (!m_hDC) return;
    cairo_restore(m_hDC->Cairo());
    if (m_round) m_hDC->PopRoundClip();

}

void CRenderClip::GenerateClip(HDC hDC, const CDuiRect& rc, CRenderClip& clip) {
    if (!hDC || clip.m_hDC) return;
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, std::max(0, rc.GetWidth()), std::max(0, rc.GetHeight()));
    cairo_clip(cr);
    clip.m_hDC = hDC;
    clip.rcItem = rc;
}

void CRenderClip::GenerateRoundClip(HDC hDC, const CDuiRect& rc, const CDuiRect& rcItem, int width, int height,
                                    CRenderClip& clip) {
    if (!hDC || clip.m_hDC) return;
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, std::max(0, rc.GetWidth()), std::max(0, rc.GetHeight()));
    cairo_clip(cr);
    hDC->ClipRound(rcItem, width, height);
    clip.m_hDC = hDC;
    clip.m_round = true;
    clip.rcItem = rcItem;
}

namespace {

// Whether a blit leaves its stretch to cairo, whose result at a pixel depends on where the drawn
// area starts (the shrinking path here computes each pixel on its own).
/// The art a picture is drawn from on a canvas: on a dense screen its double-density art when
/// the skin has it (density 2), else the picture itself (density 1).
cairo_surface_t* ArtFor(HDC hDC, HBITMAP hSrc, int& density) {
    density = 1;
    if (hDC->Scale() >= 1.5) {
        if (cairo_surface_t* twice = ImageCache::DoubleOf(hSrc)) {
            density = 2;
            return twice;
        }
    }
    return hSrc;
}

/// A part of a picture resampled once to the device pixels it covers when drawn at its own size on
/// a scaled canvas, kept with the picture: each frame then copies or blends it unstretched.
struct DevicePicture {
    int sx, sy, sw, sh, density, dw, dh;
    cairo_surface_t* surface;
};
struct DevicePictures {
    std::vector<DevicePicture> kept;
    ~DevicePictures() {
        for (DevicePicture& p : kept) cairo_surface_destroy(p.surface);
    }
};
const cairo_user_data_key_t kDevicePicturesKey{};
// Pictures drawn as many parts (frames of a strip) keep the parts drawn last.
constexpr std::size_t kDevicePicturesKept = 64;

cairo_surface_t* DevicePictureOf(HBITMAP hSrc, cairo_surface_t* art, int density, int sx, int sy, int sw, int sh,
                                 int dw, int dh) {
    auto* all = static_cast<DevicePictures*>(cairo_surface_get_user_data(hSrc, &kDevicePicturesKey));
    if (!all) {
        all = new DevicePictures;
        if (cairo_surface_set_user_data(hSrc, &kDevicePicturesKey, all,
                                        [](void* p) { delete static_cast<DevicePictures*>(p); }) != CAIRO_STATUS_SUCCESS) {
            delete all;
            return nullptr;
        }
    }
    for (const DevicePicture& p : all->kept)
        if (p.sx == sx && p.sy == sy && p.sw == sw && p.sh == sh && p.density == density && p.dw == dw && p.dh == dh)
            return p.surface;
    cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(made);
        return nullptr;
    }
    cairo_surface_t* part = cairo_surface_create_for_rectangle(art, sx * density, sy * density, sw * density, sh * density);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(part);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, static_cast<double>(sw * density) / dw, static_cast<double>(sh * density) / dh);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_t* cr = cairo_create(made);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(part);
    cairo_surface_flush(made);
    if (all->kept.size() >= kDevicePicturesKept) {
        cairo_surface_destroy(all->kept.front().surface);
        all->kept.erase(all->kept.begin());
    }
    all->kept.push_back(DevicePicture{sx, sy, sw, sh, density, dw, dh, made});
    return made;
}

/// How a picture is drawn on a scaled canvas, in device pixels: copied or blended unstretched
/// (drawn at its own size, from its device picture or from art of exactly that size), shrunk
/// here (by kTakeOver or more on an axis, through a rectangular clip), or resampled by cairo.
enum class ScaledWay { Unstretched, Shrunk, Cairo };

ScaledWay ScaledWayOf(HDC hDC, HBITMAP hSrc, int dw, int dh, int sw, int sh, const platform::Rect& place) {
    int density = 1;
    cairo_surface_t* art = ArtFor(hDC, hSrc, density);
    const int aw = sw * density, ah = sh * density;
    if ((dw == sw && dh == sh) || (aw == place.Width() && ah == place.Height())) return ScaledWay::Unstretched;
    const bool shrinks = aw >= place.Width() * kTakeOver || ah >= place.Height() * kTakeOver;
    if (shrinks && hDC->RoundClipDepth() == 0 && cairo_image_surface_get_format(hDC->Surface()) == CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(art) == CAIRO_FORMAT_ARGB32)
        return ScaledWay::Shrunk;
    return ScaledWay::Cairo;
}

bool ResamplesInCairo(HDC hDC, HBITMAP hSrc, int dw, int dh, int sw, int sh) {
    if (!hDC->Unscaled()) return ScaledWayOf(hDC, hSrc, dw, dh, sw, sh, hDC->DevicePlace(0, 0, dw, dh)) == ScaledWay::Cairo;
    if (sw == dw && sh == dh) return false;
    const bool shrinks = sw >= dw * kTakeOver || sh >= dh * kTakeOver;
    return !shrinks || hDC->RoundClipDepth() > 0 ||
           cairo_image_surface_get_format(hDC->Surface()) != CAIRO_FORMAT_ARGB32 ||
           cairo_image_surface_get_format(hSrc) != CAIRO_FORMAT_ARGB32;
}

/// A picture blit on a scaled canvas (see ScaledWayOf), placed on whole device pixels so that its
/// pixels do not depend on which part of the frame is drawn.
void BlitAtScale(HDC hDC, int x, int y, int w, int h, HBITMAP hSrc, int sx, int sy, int sw, int sh, int alpha,
                 bool ontoClear) {
    int density = 1;
    cairo_surface_t* art = ArtFor(hDC, hSrc, density);
    const platform::Rect place = hDC->DevicePlace(x, y, w, h);
    cairo_surface_t* target = hDC->Surface();
    const platform::Rect surface{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
    const ScaledWay way = ScaledWayOf(hDC, hSrc, w, h, sw, sh, place);
    platform::Rect clip;
    if (way == ScaledWay::Shrunk && hDC->DeviceClip(clip)) {
        const platform::Rect visible = platform::IntersectRects(platform::IntersectRects(place, clip), surface);
        if (!visible.Empty())
            ShrinkBlend(target, CDuiRect::From(visible), place.left, place.top, place.Width(), place.Height(), art,
                        sx * density, sy * density, sw * density, sh * density, alpha);
        return;
    }
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_pattern_t* pat = nullptr;
    cairo_surface_t* part = nullptr;
    if (way == ScaledWay::Unstretched) {
        cairo_surface_t* pic = nullptr;
        int ox = 0, oy = 0;
        if (sw * density == place.Width() && sh * density == place.Height()) {
            pic = art;
            ox = sx * density;
            oy = sy * density;
        } else {
            pic = DevicePictureOf(hSrc, art, density, sx, sy, sw, sh, place.Width(), place.Height());
        }
        if (pic) {
            pat = cairo_pattern_create_for_surface(pic);
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, ox - place.left, oy - place.top);
            cairo_pattern_set_matrix(pat, &m);
            cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
            if (ontoClear) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        }
    }
    if (!pat) {
        // A part of the picture is drawn from a sub-surface, so a stretch never samples its neighbours.
        part = cairo_surface_create_for_rectangle(art, sx * density, sy * density, sw * density, sh * density);
        pat = cairo_pattern_create_for_surface(part);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, static_cast<double>(sw * density) / place.Width(),
                                static_cast<double>(sh * density) / place.Height());
        cairo_matrix_translate(&m, -place.left, -place.top);
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    }
    cairo_set_source(cr, pat);
    cairo_rectangle(cr, place.left, place.top, place.Width(), place.Height());
    if (alpha == 255) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pat);
    if (part) cairo_surface_destroy(part);
}

}  // namespace

void CRenderEngine::DrawAlphaBitBlt(HDC hDC, int nDestX, int nDestY, int nDestWidth, int nDestHeight, HBITMAP hSrc,
                                    int nSrcX, int nSrcY, int nSrcWidth, int nSrcHeight, int bAlpha) {
    if (!hDC || !hSrc) return;
    if (nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) return;
    const int bw = cairo_image_surface_get_width(hSrc);
    const int bh = cairo_image_surface_get_height(hSrc);
    // The blend refuses a source part that does not lie within the picture.
    if (nSrcX < 0 || nSrcY < 0 || nSrcX > bw - nSrcWidth || nSrcY > bh - nSrcHeight) return;
    const int alpha = std::clamp(bAlpha, 0, 255);

    if (hDC->Observer()) {
        DrawRecord rec;
        rec.kind = DrawRecord::Kind::Blit;
        rec.image = hSrc;
        rec.dest = CDuiRect(nDestX, nDestY, nDestX + nDestWidth, nDestY + nDestHeight);
        rec.src = CDuiRect(nSrcX, nSrcY, nSrcX + nSrcWidth, nSrcY + nSrcHeight);
        rec.alpha = alpha;
        rec.clip = hDC->ClipBox();
        rec.roundClip = hDC->RoundClipDepth() > 0;
        hDC->Notify(rec);
    }
    if (alpha == 0) return;
    const CDuiRect dest(nDestX, nDestY, nDestX + nDestWidth, nDestY + nDestHeight);
    if (hDC->Recording()) {
        hDC->Record(dest, KeyBuilder(kBlitKey)
                              .Add(Canvas::ImageKey(hSrc))
                              .Add(dest.ToRect())
                              .Add(platform::Rect{nSrcX, nSrcY, nSrcX + nSrcWidth, nSrcY + nSrcHeight})
                              .Add(static_cast<std::uint64_t>(alpha))
                              .Get(),
                    [=](Canvas& dc) {
                        DrawAlphaBitBlt(&dc, nDestX, nDestY, nDestWidth, nDestHeight, hSrc, nSrcX, nSrcY, nSrcWidth,
                                        nSrcHeight, alpha);
                    },
                    hSrc, ResamplesInCairo(hDC, hSrc, nDestWidth, nDestHeight, nSrcWidth, nSrcHeight));
        return;
    }
    // Drawn a part at a time (the parts of a frame that changed): most pictures miss a part.
    if (!IntersectRect(nullptr, dest, hDC->ClipBox())) return;
    // Over a transparent part, an opaque-faded picture through a rectangular clip gives the
    // picture's own pixels: a copy, which costs a fraction of a blend (the fireworks' backdrop).
    const bool ontoClear = alpha == 255 && hDC->RoundClipDepth() == 0 && hDC->Undrawn(dest);
    hDC->Touch(dest);
    if (!hDC->Unscaled()) {
        BlitAtScale(hDC, nDestX, nDestY, nDestWidth, nDestHeight, hSrc, nSrcX, nSrcY, nSrcWidth, nSrcHeight, alpha,
                    ontoClear);
        return;
    }

    const bool scaled = nSrcWidth != nDestWidth || nSrcHeight != nDestHeight;
    const bool shrinks = nSrcWidth >= nDestWidth * kTakeOver || nSrcHeight >= nDestHeight * kTakeOver;
    cairo_surface_t* target = hDC->Surface();
    if (scaled && shrinks && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(hSrc) == CAIRO_FORMAT_ARGB32) {
        CDuiRect visible;
        if (!IntersectRect(&visible, CDuiRect(nDestX, nDestY, nDestX + nDestWidth, nDestY + nDestHeight),
                           hDC->ClipBox()) ||
            !IntersectRect(&visible, visible, CDuiRect(0, 0, hDC->Width(), hDC->Height())))
            return;
        // A rectangular clip is exactly its box.
        if (hDC->RoundClipDepth() == 0) {
            ShrinkBlend(target, visible, nDestX, nDestY, nDestWidth, nDestHeight, hSrc, nSrcX, nSrcY, nSrcWidth,
                        nSrcHeight, alpha);
            return;
        }
        // A round clip (the avatars): resample into a scratch picture, which cairo then blends
        // unstretched through the clip.
        const int vw = visible.GetWidth(), vh = visible.GetHeight();
        struct Scratch {
            cairo_surface_t* surface = nullptr;
            ~Scratch() {
                if (surface) cairo_surface_destroy(surface);
            }
        };
        thread_local Scratch kept;
        cairo_surface_t*& scratch = kept.surface;
        if (!scratch || cairo_image_surface_get_width(scratch) < vw || cairo_image_surface_get_height(scratch) < vh) {
            if (scratch) cairo_surface_destroy(scratch);
            scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(vw, 64), std::max(vh, 64));
        }
        if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(scratch);
            scratch = nullptr;
            return;
        }
        cairo_surface_flush(scratch);
        unsigned char* data = cairo_image_surface_get_data(scratch);
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(scratch));
        for (int y = 0; y < vh; ++y)
            std::memset(data + static_cast<std::size_t>(y) * stride, 0, static_cast<std::size_t>(vw) * 4);
        cairo_surface_mark_dirty(scratch);
        ShrinkBlend(scratch, CDuiRect(0, 0, vw, vh), nDestX - visible.left, nDestY - visible.top, nDestWidth,
                    nDestHeight, hSrc, nSrcX, nSrcY, nSrcWidth, nSrcHeight, 255);
        cairo_t* cr = hDC->Cairo();
        cairo_save(cr);
        cairo_set_source_surface(cr, scratch, visible.left, visible.top);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, visible.left, visible.top, vw, vh);
        if (alpha == 255) {
            cairo_fill(cr);
        } else {
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha / 255.0);
        }
        cairo_restore(cr);
        return;
    }

    cairo_t* cr = hDC->Cairo();
    const bool whole = nSrcX == 0 && nSrcY == 0 && nSrcWidth == bw && nSrcHeight == bh;
    // A part of the picture is drawn from a sub-surface, so a stretch never samples its neighbours.
    cairo_surface_t* src = whole ? hSrc : cairo_surface_create_for_rectangle(hSrc, nSrcX, nSrcY, nSrcWidth, nSrcHeight);

    cairo_save(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, static_cast<double>(nSrcWidth) / nDestWidth,
                            static_cast<double>(nSrcHeight) / nDestHeight);
    cairo_matrix_translate(&m, -nDestX, -nDestY);
    cairo_pattern_set_matrix(pat, &m);
    if (scaled) {
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    } else {
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    }
    cairo_set_source(cr, pat);
    if (ontoClear) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, nDestX, nDestY, nDestWidth, nDestHeight);
    if (alpha == 255) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pat);
    if (!whole) cairo_surface_destroy(src);
}

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const CDuiRect& rcDest, const CDuiRect& rcPaint,
                              const CDuiRect& rcBmpPart, const CDuiRect& /*rcCorners*/, bool /*bAlpha*/, int uFade,
                              bool /*bHole*/, bool /*bTiledX*/, bool /*bTiledY*/) {
    // Every picture here carries per-pixel alpha and the window is transparent, so the alpha
    // flag never changes the blend.
    if (!hDC || !hBitmap) return;
    if (!IntersectRect(nullptr, rcDest, rcPaint)) return;
    DrawAlphaBitBlt(hDC, rcDest.left, rcDest.top, rcDest.GetWidth(), rcDest.GetHeight(), hBitmap, rcBmpPart.left,
                    rcBmpPart.top, rcBmpPart.GetWidth(), rcBmpPart.GetHeight(), uFade & 0xFF);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const CDuiRect& rcItem,
                                    const CDuiRect& rcPaint, const wchar_t* pStrImage,
                                    const wchar_t* /*pStrModify*/) {
    if (!hDC || !pManager || !pStrImage || !*pStrImage) return false;
    // Only plain image names are used here: the whole text is the name.
    const TImageInfo* data = pManager->GetImageEx(pStrImage);
    if (!data) return false;
    const bool bAlpha = pManager->IsBackgroundTransparent() || data->bAlpha;
    DrawImage(hDC, data->hBitmap, rcItem, rcPaint, CDuiRect(0, 0, data->nWidth, data->nHeight), CDuiRect(), bAlpha, 255);
    return true;
}

}  // namespace kit

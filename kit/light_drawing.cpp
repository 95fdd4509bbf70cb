#include "kit/light_drawing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <new>

#include "kit/dui_string.h"
#include "platform/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kHullDirections = 16;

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
// The turned picture drawn without cairo: cairo fills the parallelogram through an anti-aliased
// mask and pixman's general bilinear path, 13 ns a pixel of its box (7 ms for the castle's light).
// Here each row of the box maps back into the picture along a line, only the part of the row whose
// samples touch the picture is visited, and fully transparent texels (most of a light beam) cost a
// bounds test and a load. Sampling matches cairo's: pixel centres, bilinear, transparent outside.
void DrawTurned(cairo_surface_t* target, const CDuiRect& area, const cairo_matrix_t& inverse,
                const std::uint32_t* pixels, int w, int h, const std::vector<float>& hull) {
    if (hull.empty()) return;  // nothing in the picture is drawn
    cairo_surface_flush(target);
    unsigned char* dstData = cairo_image_surface_get_data(target);
    const auto dstStride = static_cast<std::size_t>(cairo_image_surface_get_stride(target));
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    auto texel = [&](int i, int j) -> std::uint32_t {
        return (i >= 0 && i < w && j >= 0 && j < h)
                   ? pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)]
                   : 0u;
    };
    const double du = inverse.xx, dv = inverse.yx;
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
        const std::vector<HullDirection>& dirs = HullDirections();
        for (int k = 0; k < kHullDirections && lo <= hi; ++k) {
            const HullDirection& d = dirs[static_cast<std::size_t>(k)];
            limit(d.c * u0 + d.s * v0, d.c * du + d.s * dv, -1e30, static_cast<double>(hull[static_cast<std::size_t>(k)]));
        }
        if (hi < lo) continue;
        const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi);
        auto u = static_cast<std::int64_t>(std::llround((u0 + x0 * du) * 65536.0));
        auto v = static_cast<std::int64_t>(std::llround((v0 + x0 * dv) * 65536.0));
        const auto stepU = static_cast<std::int64_t>(std::llround(du * 65536.0));
        const auto stepV = static_cast<std::int64_t>(std::llround(dv * 65536.0));
        auto* dst = reinterpret_cast<std::uint32_t*>(dstData + static_cast<std::size_t>(y) * dstStride) + area.left;
        // The two texels above and the two below a sample: (top, bottom), each two pixels wide.
        auto fetch = [&](std::int64_t su, std::int64_t sv, __m128i& top, __m128i& bottom) {
            const auto i = static_cast<int>(su >> 16);
            const auto j = static_cast<int>(sv >> 16);
            if (static_cast<unsigned>(i) < static_cast<unsigned>(w - 1) && static_cast<unsigned>(j) < static_cast<unsigned>(h - 1)) {
                const std::uint32_t* t = pixels + static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i);
                top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t));
                bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + w));
            } else {
                top = _mm_set_epi32(0, 0, static_cast<int>(texel(i + 1, j)), static_cast<int>(texel(i, j)));
                bottom = _mm_set_epi32(0, 0, static_cast<int>(texel(i + 1, j + 1)), static_cast<int>(texel(i, j + 1)));
            }
        };
        // Down, then across with 8-bit weights in 16-bit lanes; left in the low half, right in the high.
        auto across = [&](__m128i top, __m128i bottom, std::int64_t su, std::int64_t sv) {
            const auto fx = static_cast<short>((su >> 8) & 0xFF);
            const auto fy = static_cast<short>((sv >> 8) & 0xFF);
            __m128i col = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_set1_epi16(static_cast<short>(256 - fy))),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), _mm_set1_epi16(fy)));
            col = _mm_srli_epi16(col, 8);
            return _mm_mullo_epi16(col, _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)), _mm_set1_epi16(fx)));
        };
        // Source over for the pixels in s (16-bit lanes): s + d x (255 - sa) / 255.
        auto over = [&](__m128i s, __m128i d8) {
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
            __m128i p = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d8, zero), _mm_sub_epi16(c255, alpha)), c128);
            p = _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
            return _mm_packus_epi16(_mm_add_epi16(s, p), zero);
        };
        int x = x0;
        // Two pixels at a time.
        for (; x < x1; x += 2, u += 2 * stepU, v += 2 * stepV) {
            __m128i topA, bottomA, topB, bottomB;
            fetch(u, v, topA, bottomA);
            fetch(u + stepU, v + stepV, topB, bottomB);
            const __m128i all = _mm_or_si128(_mm_or_si128(topA, bottomA), _mm_or_si128(topB, bottomB));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, zero)) == 0xFFFF) continue;  // nothing to draw
            const __m128i hA = across(topA, bottomA, u, v);
            const __m128i hB = across(topB, bottomB, u + stepU, v + stepV);
            const __m128i s = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(hA, hB), _mm_unpackhi_epi64(hA, hB)), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                             over(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + x))));
        }
        if (x == x1) {
            __m128i top, bottom;
            fetch(u, v, top, bottom);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), zero)) != 0xFFFF) {
                const __m128i hA = across(top, bottom, u, v);
                const __m128i s = _mm_srli_epi16(_mm_add_epi16(hA, _mm_srli_si128(hA, 8)), 8);
                dst[x] = static_cast<std::uint32_t>(
                    _mm_cvtsi128_si32(over(s, _mm_cvtsi32_si128(static_cast<int>(dst[x])))));
            }
        }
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

Graphics::Graphics(HDC hDC) : m_hDC(hDC) {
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
    if (!translation && m_hDC->RoundClipDepth() == 0 && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
        CDuiRect area;
        if (IntersectRect(&area, box, m_hDC->ClipBox()) &&
            IntersectRect(&area, area, CDuiRect(0, 0, m_hDC->Width(), m_hDC->Height())))
            DrawTurned(target, area, inverse, image->m_pixels.data(), image->m_width, image->m_height, image->m_hull);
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

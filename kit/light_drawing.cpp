#include "kit/light_drawing.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <new>

#include "kit/dui_string.h"
#include "platform/log.h"

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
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
    : m_m11(m11), m_m12(m12), m_m21(m21), m_m22(m22), m_dx(dx), m_dy(dy) {}

void Matrix2D::Translate(float x, float y) {
    const double tx = x;
    const double ty = y;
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

    const double w = image->m_width;
    const double h = image->m_height;
    cairo_matrix_t m;
    cairo_matrix_init(&m, (p1.x - p0.x) / w, (p1.y - p0.y) / w, (p2.x - p0.x) / h, (p2.y - p0.y) / h, p0.x, p0.y);
    // A flat parallelogram covers no pixel, and cairo would take its singular matrix as a fault
    // that ends all later drawing on the canvas.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return m_status;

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

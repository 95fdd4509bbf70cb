#include "kit/canvas.h"

#include <cmath>
#include <cstring>

#include "kit/damage_grid.h"

namespace kit {

Canvas::Canvas(cairo_surface_t* target)
    : m_surface(cairo_surface_reference(target)),
      m_cr(cairo_create(target)),
      m_width(cairo_image_surface_get_width(target)),
      m_height(cairo_image_surface_get_height(target)) {}

Canvas::~Canvas() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void Canvas::Notify(const DrawRecord& record) const {
    if (!m_observer) return;
    DrawRecord seen = record;
    seen.target = m_surface;
    m_observer->OnDraw(seen);
}

CDuiRect Canvas::ClipBox() const {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    return CDuiRect(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                    static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2)));
}

void Canvas::Clear() {
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    if (data) std::memset(data, 0, static_cast<std::size_t>(stride) * static_cast<std::size_t>(m_height));
    cairo_surface_mark_dirty(m_surface);
}

void Canvas::ClearRects(const std::vector<platform::Rect>& rects) {
    if (rects.empty()) return;
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    if (!data) return;
    for (const platform::Rect& r : rects) {
        const platform::Rect c = platform::IntersectRects(r, platform::Rect{0, 0, m_width, m_height});
        if (c.Empty()) continue;
        const auto bytes = static_cast<std::size_t>(c.Width()) * 4;
        unsigned char* row = data + static_cast<std::size_t>(c.top) * stride + static_cast<std::size_t>(c.left) * 4;
        for (int y = c.top; y < c.bottom; ++y, row += stride) std::memset(row, 0, bytes);
    }
    cairo_surface_mark_dirty(m_surface);
}

bool Canvas::Undrawn(const CDuiRect& box) const {
    if (!m_damage) return false;
    CDuiRect area;
    if (!IntersectRect(&area, box, ClipBox())) return true;
    return !m_damage->Any(area.ToRect());
}

void Canvas::TouchClipped(const CDuiRect& box) {
    CDuiRect area;
    if (IntersectRect(&area, box, ClipBox())) m_damage->Add(area.ToRect());
}

}  // namespace kit

#include "kit/text_to_image.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace kit {

namespace {

// Text is laid out at 96 dots per inch, whatever the display reports.
constexpr double kDpi = 96.0;

PangoContext* SharedContext() {
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, kDpi);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_language(c, pango_language_from_string("zh-cn"));
        return c;
    }();
    return ctx;
}

PangoLayout* MakeLayout(const CDuiString& text, const CDuiString& fontName, float size, int style) {
    PangoLayout* layout = pango_layout_new(SharedContext());
    PangoFontDescription* desc = pango_font_description_new();
    const std::string families = CTextToImage::FamilyList(fontName);
    pango_font_description_set_family(desc, families.c_str());
    pango_font_description_set_size(desc, static_cast<gint>(std::lround(static_cast<double>(size) * PANGO_SCALE)));
    pango_font_description_set_weight(desc, (style & 1) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, (style & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    const std::string utf8 = ToUtf8(text.str());
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // One line, never wrapped: only the edges of what it is drawn into cut it.
    pango_layout_set_width(layout, -1);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

}  // namespace

CTextToImage::CTextToImage(const CDuiString& text, const CDuiString& fontName, float fontSize, COLORREF color,
                           int style)
    : m_text(text), m_fontName(fontName), m_fontSize(fontSize), m_color(color), m_style(style) {}

std::string CTextToImage::FamilyList(const CDuiString& fontName) {
    const std::string name = ToUtf8(fontName.str());
    // No installed font answers to the Song face's Chinese or Latin name here: keep the name first
    // and fall back to Song-style CJK serif faces, then to whatever covers the glyphs.
    if (name == "宋体" || name == "SimSun") return name + ",SimSun,Noto Serif CJK SC,AR PL UMing CN,serif";
    return name + ",Noto Sans CJK SC,sans-serif";
}

bool CTextToImage::Measure(int* width, int* height) const {
    if (m_text.IsEmpty() || m_fontSize <= 0) {
        *width = *height = 0;
        return false;
    }
    PangoLayout* layout = MakeLayout(m_text, m_fontName, m_fontSize, m_style);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    *width = logical.width / PANGO_SCALE;
    *height = logical.height / PANGO_SCALE;
    return *width > 0 && *height > 0;
}

void CTextToImage::DrawTextW(std::uint32_t /*hWnd*/, HDC hDC, int x, int y) const {
    if (!hDC || m_text.IsEmpty() || m_fontSize <= 0) return;
    PangoLayout* layout = MakeLayout(m_text, m_fontName, m_fontSize, m_style);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    const int w = logical.width / PANGO_SCALE;
    const int h = logical.height / PANGO_SCALE;
    if (w <= 0 || h <= 0) {
        g_object_unref(layout);
        return;
    }
    if (hDC->Observer()) {
        DrawRecord rec;
        rec.kind = DrawRecord::Kind::Text;
        rec.dest = CDuiRect(x, y, x + w, y + h);
        rec.clip = hDC->ClipBox();
        rec.text = m_text.str();
        hDC->Notify(rec);
    }
    hDC->Touch(CDuiRect(x, y, x + w, y + h));
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    const double r = (m_color & 0xFF) / 255.0;
    const double g = ((m_color >> 8) & 0xFF) / 255.0;
    const double b = ((m_color >> 16) & 0xFF) / 255.0;
    cairo_set_source_rgba(cr, r, g, b, 1.0);
    // The box starts at the logical rectangle's corner.
    cairo_move_to(cr, x - static_cast<double>(logical.x) / PANGO_SCALE, y - static_cast<double>(logical.y) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace kit

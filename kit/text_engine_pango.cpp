/*
 * Lays out a line of UTF-8 text with Pango and either reports its size in pixels or paints it on a
 * cairo context. Measure and Draw each build a fresh layout through the same helper, so the size
 * measured matches what is painted. The layouts share one font context, which fixes resolution,
 * antialiasing and hinting for the whole process.
 */
#include <pango/pangocairo.h>

#include <cmath>

#include "kit/text_engine.h"

namespace kit::text_engine {

namespace {

// Text is laid out at 96 dots per inch, whatever the display reports.
constexpr double kDpi = 96.0;

// Built on the first call and kept until the process ends, so callers must not unref it.
PangoContext* SharedContext() {
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, kDpi);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        // With metric hinting off, glyph advances are not rounded to whole pixels.
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_language(c, pango_language_from_string("zh-cn"));
        return c;
    }();
    return ctx;
}

PangoLayout* MakeLayout(const TextLine& line) {
    PangoLayout* layout = pango_layout_new(SharedContext());
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, line.families.c_str());
    // Pango wants sizes in units of 1/1024 point, so 10.5 points becomes 10752. Rounding keeps
    // fractional sizes.
    pango_font_description_set_size(desc,
                                    static_cast<gint>(std::lround(static_cast<double>(line.pointSize) * PANGO_SCALE)));
    pango_font_description_set_weight(desc, (line.style & 1) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, (line.style & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    const std::string utf8 = ToUtf8(line.text.str());
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // One line, never wrapped: only the edges of what it is drawn into cut it.
    pango_layout_set_width(layout, -1);
    // Line breaks inside the text are not treated as paragraph separators, so the result stays on
    // one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

}  // namespace

// Integer division drops the fraction: a logical width of 20479 units gives 19 pixels, and
// anything under 1024 units gives 0 and a false result.
bool Measure(const TextLine& line, int* width, int* height) {
    PangoLayout* layout = MakeLayout(line);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    *width = logical.width / PANGO_SCALE;
    *height = logical.height / PANGO_SCALE;
    return *width > 0 && *height > 0;
}

void Draw(cairo_t* cr, const TextLine& line, double r, double g, double b, int x, int y) {
    PangoLayout* layout = MakeLayout(line);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    cairo_set_source_rgba(cr, r, g, b, 1.0);
    // The box starts at the logical rectangle's corner.
    cairo_move_to(cr, x - static_cast<double>(logical.x) / PANGO_SCALE, y - static_cast<double>(logical.y) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

}  // namespace kit::text_engine

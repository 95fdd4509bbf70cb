// The contact sheet: every picture scaled into an equal cell over a checkerboard,
// in the order of the skin's file list.

#include <algorithm>
#include <cmath>

#include "tools/skingen/skin.h"

namespace skingen {

namespace {

constexpr int kColumns = 8;
constexpr int kCell = 150;
constexpr int kGap = 6;

void checkerboard(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  const int n = 8;
  for (int j = 0; j * n < h; ++j) {
    for (int i = 0; i * n < w; ++i) {
      const double v = (i + j) % 2 ? 0.42 : 0.52;
      cairo_set_source_rgb(cr, v, v, v);
      cairo_rectangle(cr, x + i * n, y + j * n, n, n);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

}  // namespace

Canvas contact_sheet(const Pictures& pictures) {
  const int count = static_cast<int>(pictures.size());
  const int rows = (count + kColumns - 1) / kColumns;
  Canvas sheet(kColumns * (kCell + kGap) + kGap, rows * (kCell + kGap) + kGap);
  cairo_t* cr = sheet.cr();
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
  cairo_paint(cr);
  for (int i = 0; i < count; ++i) {
    const Canvas& pic = pictures[static_cast<size_t>(i)].canvas;
    const double x = kGap + (i % kColumns) * (kCell + kGap);
    const double y = kGap + (i / kColumns) * (kCell + kGap);
    checkerboard(cr, x, y, kCell, kCell);
    const double scale = std::min(1.0, std::min(static_cast<double>(kCell) / pic.width(),
                                                static_cast<double>(kCell) / pic.height()));
    const double w = pic.width() * scale;
    const double h = pic.height() * scale;
    cairo_save(cr);
    cairo_translate(cr, x + (kCell - w) / 2, y + (kCell - h) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, pic.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return sheet;
}

}  // namespace skingen

namespace skingen {

Canvas scene_sheet(const Pictures& scenes) {
  constexpr int kCols = 4;
  constexpr double kScale = 0.25;
  const int count = static_cast<int>(scenes.size());
  const int rows = (count + kCols - 1) / kCols;
  const int cw = 250, ch = 175;
  Canvas sheet(kCols * (cw + kGap) + kGap, rows * (ch + kGap) + kGap);
  cairo_t* cr = sheet.cr();
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
  cairo_paint(cr);
  for (int i = 0; i < count; ++i) {
    cairo_save(cr);
    cairo_translate(cr, kGap + (i % kCols) * (cw + kGap), kGap + (i / kCols) * (ch + kGap));
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_surface(cr, scenes[static_cast<size_t>(i)].canvas.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return sheet;
}

}  // namespace skingen

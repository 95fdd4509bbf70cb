// The contact sheet: every picture scaled into an equal cell over a checkerboard or a
// desktop, in the order of the skin's file list; and the backdrops themselves.

#include <algorithm>
#include <cmath>

#include "tools/common/desktop_backdrop.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

// The gap also runs around the outside, so eight columns make a sheet 8 * (150 + 6) + 6 = 1254
// pixels wide.
constexpr int kColumns = 8;
constexpr int kCell = 150;
constexpr int kGap = 6;

// Desktop points that cells centre on in turn, each where windows, bars or text meet, so
// that every picture crosses light, dark and busy ground.
constexpr double kDesktopSpots[][2] = {{560, 250}, {486, 400}, {300, 420}, {150, 300}, {700, 640}, {96, 200}};

}  // namespace

Canvas desktop() {
  Canvas c(1000, 700);
  // Draw writes straight into the pixel memory and gets the row length in pixels, so cairo's
  // stride in bytes is divided by 4.
  desktop_backdrop::Draw(c.row(0), c.width(), c.height(), cairo_image_surface_get_stride(c.surface()) / 4);
  // Cairo does not see direct writes to its memory, so the surface is marked as changed before
  // anything paints from it.
  c.mark_dirty();
  return c;
}

// Squares are 8 pixels and counted from (x, y), so the pattern starts alike in every cell. The
// clip trims the last ones: a 150 pixel cell takes 19 squares across, the last cut to 6 pixels.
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

namespace {

// The desktop under one cell, at the picture's own scale where that still covers the cell.
void desktop_cell(cairo_t* cr, const Canvas& desk, int index, double x, double y, double scale) {
  // The desktop must fill the cell, so its scale has a floor. For a 1000 x 700 desktop that is 150
  // / 700, about 0.214, and a picture shrunk to 0.15 still gets the desktop at 0.214.
  const double s = std::max(scale, std::max(static_cast<double>(kCell) / desk.width(),
                                            static_cast<double>(kCell) / desk.height()));
  const double* spot = kDesktopSpots[static_cast<size_t>(index) % std::size(kDesktopSpots)];
  // Centres the cell on the spot, then pushes the window back inside the desktop. For the spot
  // (96, 200) at scale 0.5, 48 - 75 is -27, so ox becomes 0.
  const double ox = std::clamp(spot[0] * s - kCell / 2.0, 0.0, desk.width() * s - kCell);
  const double oy = std::clamp(spot[1] * s - kCell / 2.0, 0.0, desk.height() * s - kCell);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, kCell, kCell);
  cairo_clip(cr);
  cairo_translate(cr, x - ox, y - oy);
  cairo_scale(cr, s, s);
  cairo_set_source_surface(cr, desk.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

Canvas contact_sheet(const Pictures& pictures, Backdrop backdrop) {
  const int count = static_cast<int>(pictures.size());
  // Rounds up so that a partly filled last row still gets its space: 17 pictures need 3 rows.
  const int rows = (count + kColumns - 1) / kColumns;
  Canvas sheet(kColumns * (kCell + kGap) + kGap, rows * (kCell + kGap) + kGap);
  cairo_t* cr = sheet.cr();
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
  cairo_paint(cr);
  const Canvas desk = desktop();
  for (int i = 0; i < count; ++i) {
    const Canvas& pic = pictures[static_cast<size_t>(i)].canvas;
    const double x = kGap + (i % kColumns) * (kCell + kGap);
    const double y = kGap + (i / kColumns) * (kCell + kGap);
    // Large pictures shrink to fit the cell and small ones are not enlarged: 300 x 100 gets 0.5,
    // while 40 x 40 stays at 1.
    const double scale = std::min(1.0, std::min(static_cast<double>(kCell) / pic.width(),
                                                static_cast<double>(kCell) / pic.height()));
    if (backdrop == Backdrop::Desktop) {
      desktop_cell(cr, desk, i, x, y, scale);
    } else {
      checkerboard(cr, x, y, kCell, kCell);
    }
    const double w = pic.width() * scale;
    const double h = pic.height() * scale;
    cairo_save(cr);
    // Splits the leftover space evenly: a 300 x 100 picture drawn as 150 x 50 has 50 pixels of
    // backdrop above and below.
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

// Takes no backdrop, because the scenes already carry theirs.
Canvas scene_sheet(const Pictures& scenes) {
  constexpr int kCols = 4;
  constexpr double kScale = 0.25;
  const int count = static_cast<int>(scenes.size());
  const int rows = (count + kCols - 1) / kCols;
  // A quarter of the 1000 x 700 stage, matching kScale. Scenes are neither fitted nor clipped
  // here, so a larger one would spill into its neighbours.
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

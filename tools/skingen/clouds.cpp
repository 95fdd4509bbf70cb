#include "tools/skingen/clouds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace skingen {

namespace {

struct Puff {
  double x, y, r;
};

}  // namespace

// Each row of puffs is painted like an illustrator's cloud: the row's silhouette in the
// shade colour, then every puff again, a little smaller and nudged towards the light,
// in the lit colour. What stays of the shade is a crescent along the lower right of
// each billow. Rows go on downwards, each in front of the last and a touch dimmer
// (less sky light reaches low), until the bank is solid to `solid_to`.
void cloud_bank(Canvas& c, Rng& rng, const std::function<double(double)>& top, double solid_to, const CloudStyle& st) {
  const int width = c.width();
  const double w = width;
  Canvas bank(width, c.height());
  for (int row = 0;; ++row) {
    std::vector<Puff> puffs;
    double x = -st.puff_max * rng.range(0.2, 0.8);
    double highest = solid_to;
    while (x < w + st.puff_max) {
      const double t = rng.uniform();  // mostly middling puffs, the odd big billow
      const double r = st.puff_min + (st.puff_max - st.puff_min) * t * t;
      const double y = top(std::clamp(x, 0.0, w)) + r + row * st.row_step + rng.range(-0.15, 0.15) * r;
      puffs.push_back({x, y, r});
      highest = std::min(highest, y);
      x += r * rng.range(0.6, 0.95);
    }
    const bool last = row + 1 >= st.rows && highest + st.puff_min * 0.6 >= solid_to - st.puff_max;
    const double dim = std::min(0.35, 0.07 * row);
    const Rgba lit = mix(st.light, st.shade, dim);
    const Rgba shade = mix(st.shade, darken(st.shade, 0.2), dim);

    Canvas layer(width, c.height());
    cairo_t* cr = layer.cr();
    set_source(cr, shade);
    for (const Puff& p : puffs) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, p.x, p.y, p.r, 0, 2 * std::numbers::pi);
    }
    cairo_fill(cr);
    if (last) {
      // Below the last row's centres the puffs overlap completely: fill down to the bottom.
      cairo_rectangle(cr, 0, highest, w, std::max(0.0, solid_to - highest));
      cairo_fill(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    if (last && highest < solid_to) {
      PatternPtr body = linear(0, highest, 0, solid_to);
      add_stop(body.get(), 0.0, lit);
      add_stop(body.get(), 1.0, mix(lit, shade, 0.4));
      cairo_set_source(cr, body.get());
      cairo_rectangle(cr, 0, highest, w, solid_to - highest);
      cairo_fill(cr);
    }
    for (const Puff& p : puffs) {
      const double lx = p.x - 0.1 * p.r;
      const double ly = p.y - 0.16 * p.r;
      const double lr = p.r * 0.94;
      PatternPtr g = radial(lx - 0.2 * lr, ly - 0.35 * lr, 0, lx, ly, lr);
      add_stop(g.get(), 0.0, lighten(lit, 0.5));
      add_stop(g.get(), 0.7, lit);
      add_stop(g.get(), 0.88, with_alpha(lit, 0.9));
      add_stop(g.get(), 1.0, with_alpha(lit, 0.0));
      cairo_set_source(cr, g.get());
      cairo_arc(cr, lx, ly, lr, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
    }
    blur(layer, 1.0);
    cairo_set_source_surface(bank.cr(), layer.surface(), 0, 0);
    cairo_paint(bank.cr());
    if (last || row > 40) break;
  }
  cairo_t* dst = c.cr();
  cairo_save(dst);
  cairo_set_source_surface(dst, bank.surface(), 0, 0);
  cairo_paint_with_alpha(dst, st.opacity);
  cairo_restore(dst);
}

}  // namespace skingen

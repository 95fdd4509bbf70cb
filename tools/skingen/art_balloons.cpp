// Eight glossy balloons (hot1 ... hot8). Their top-left corners rest at fixed points of
// the 1000 x 700 stage, so each picture is sized to stay inside the stage there.

#include <cmath>
#include <numbers>

#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

struct BalloonSpec {
  const char* name;
  int body_width;
  bool heart;
  Rgba colour;
  int string_length;
  double sway;  // string curl amplitude
  uint64_t seed;
};

constexpr int kPad = 12;     // room for the curling string and the rim glow
constexpr int kTop = 5;      // room above the body for anti-aliasing
constexpr int kKnot = 10;

void body_path(cairo_t* cr, double cx, double y0, double bw, double bh, bool heart) {
  cairo_new_path(cr);
  if (heart) {
    cairo_move_to(cr, cx, y0 + 0.24 * bh);
    cairo_curve_to(cr, cx + 0.06 * bw, y0 + 0.02 * bh, cx + 0.46 * bw, y0 - 0.06 * bh, cx + 0.5 * bw, y0 + 0.27 * bh);
    cairo_curve_to(cr, cx + 0.53 * bw, y0 + 0.56 * bh, cx + 0.2 * bw, y0 + 0.76 * bh, cx, y0 + bh);
    cairo_curve_to(cr, cx - 0.2 * bw, y0 + 0.76 * bh, cx - 0.53 * bw, y0 + 0.56 * bh, cx - 0.5 * bw, y0 + 0.27 * bh);
    cairo_curve_to(cr, cx - 0.46 * bw, y0 - 0.06 * bh, cx - 0.06 * bw, y0 + 0.02 * bh, cx, y0 + 0.24 * bh);
  } else {
    cairo_move_to(cr, cx, y0);
    cairo_curve_to(cr, cx + 0.29 * bw, y0, cx + 0.5 * bw, y0 + 0.19 * bh, cx + 0.5 * bw, y0 + 0.43 * bh);
    cairo_curve_to(cr, cx + 0.5 * bw, y0 + 0.7 * bh, cx + 0.2 * bw, y0 + 0.92 * bh, cx, y0 + bh);
    cairo_curve_to(cr, cx - 0.2 * bw, y0 + 0.92 * bh, cx - 0.5 * bw, y0 + 0.7 * bh, cx - 0.5 * bw, y0 + 0.43 * bh);
    cairo_curve_to(cr, cx - 0.5 * bw, y0 + 0.19 * bh, cx - 0.29 * bw, y0, cx, y0);
  }
  cairo_close_path(cr);
}

Canvas balloon(const BalloonSpec& s, int density) {
  const double bw = s.body_width;
  const double bh = std::round(bw * (s.heart ? 0.98 : 1.2));
  const int width = s.body_width + 2 * kPad;
  const int height = kTop + static_cast<int>(bh) + kKnot + s.string_length + 4;
  Canvas c(width * density, height * density);
  cairo_t* cr = c.cr();
  if (density != 1) cairo_scale(cr, density, density);
  const double cx = width / 2.0;
  const double y0 = kTop;
  const Rgba col = s.colour;
  Rng rng(s.seed);

  // String first, so the knot sits over its end.
  const double knot_bottom = y0 + bh + kKnot - 2;
  const double phase = rng.range(0, 2 * std::numbers::pi);
  const double turns = rng.range(1.3, 1.9);
  auto string_path = [&](double dx, double dy) {
    cairo_new_path(cr);
    const int n = 80;
    for (int i = 0; i <= n; ++i) {
      double t = i / static_cast<double>(n);
      double x = cx + dx + s.sway * std::sin(phase + 2 * std::numbers::pi * turns * t) * (0.25 + 0.75 * t) -
                 s.sway * std::sin(phase) * 0.25;
      double y = knot_bottom + dy + t * (s.string_length - 2);
      if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
  };
  PatternPtr fadeout = linear(0, knot_bottom, 0, height);
  add_stop(fadeout.get(), 0.0, rgb(0xf4f1ea, 0.95));
  add_stop(fadeout.get(), 0.75, rgb(0xe6e2da, 0.8));
  add_stop(fadeout.get(), 1.0, rgb(0xe6e2da, 0.0));
  string_path(0.6, 0.6);
  set_source(cr, rgb(0x303040, 0.35));
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  string_path(0, 0);
  cairo_set_source(cr, fadeout.get());
  cairo_set_line_width(cr, 1.3);
  cairo_stroke(cr);

  // Knot: a little pinched tie with a lip.
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 3.5, y0 + bh - 1.5);
  cairo_line_to(cr, cx + 3.5, y0 + bh - 1.5);
  cairo_line_to(cr, cx + 1.8, y0 + bh + 4);
  cairo_curve_to(cr, cx + 5.5, y0 + bh + 6.5, cx + 5, y0 + bh + kKnot, cx, y0 + bh + kKnot - 1);
  cairo_curve_to(cr, cx - 5, y0 + bh + kKnot, cx - 5.5, y0 + bh + 6.5, cx - 1.8, y0 + bh + 4);
  cairo_close_path(cr);
  PatternPtr knot = linear(cx - 5, 0, cx + 5, 0);
  add_stop(knot.get(), 0.0, lighten(col, 0.15));
  add_stop(knot.get(), 1.0, darken(col, 0.35));
  cairo_set_source(cr, knot.get());
  cairo_fill(cr);

  // Body: a lit sphere, bright upper left, deep lower right.
  body_path(cr, cx, y0, bw, bh, s.heart);
  PatternPtr shade = radial(cx - 0.2 * bw, y0 + 0.28 * bh, 0, cx - 0.05 * bw, y0 + 0.42 * bh, 0.66 * bh);
  add_stop(shade.get(), 0.0, lighten(col, 0.55));
  add_stop(shade.get(), 0.28, lighten(col, 0.12));
  add_stop(shade.get(), 0.55, col);
  add_stop(shade.get(), 0.82, darken(col, 0.3));
  add_stop(shade.get(), 1.0, darken(col, 0.55));
  cairo_set_source(cr, shade.get());
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  // Light bounced back into the lower right rim gives the rubber its translucence.
  PatternPtr rim = radial(cx - 0.12 * bw, y0 + 0.36 * bh, 0.42 * bh, cx - 0.12 * bw, y0 + 0.36 * bh, 0.7 * bh);
  add_stop(rim.get(), 0.0, with_alpha(lighten(col, 0.5), 0.0));
  add_stop(rim.get(), 0.7, with_alpha(lighten(col, 0.5), 0.0));
  add_stop(rim.get(), 0.92, with_alpha(lighten(col, 0.45), 0.42));
  add_stop(rim.get(), 1.0, with_alpha(lighten(col, 0.3), 0.1));
  cairo_set_source(cr, rim.get());
  cairo_paint(cr);
  // Specular highlights: a soft window reflection and a sharp glint.
  const double hx = cx - (s.heart ? 0.27 : 0.2) * bw;
  const double hy = y0 + (s.heart ? 0.24 : 0.24) * bh;
  soft(cr, width, height, 2.2, [&](cairo_t* g) {
    cairo_save(g);
    cairo_translate(g, hx, hy);
    cairo_rotate(g, -0.55);
    ellipse(g, 0, 0, 0.09 * bw, 0.17 * bh);
    set_source(g, rgb(0xffffff, 0.75));
    cairo_fill(g);
    cairo_restore(g);
  });
  glow(cr, hx + 0.03 * bw, hy - 0.07 * bh, 0.05 * bw + 1.5, rgb(0xffffff, 1.0), 1.2);
  // A second, faint reflection on the lower right.
  soft(cr, width, height, 3.0, [&](cairo_t* g) {
    cairo_save(g);
    cairo_translate(g, cx + 0.25 * bw, y0 + 0.6 * bh);
    cairo_rotate(g, -0.7);
    ellipse(g, 0, 0, 0.05 * bw, 0.12 * bh);
    set_source(g, rgb(0xffffff, 0.35));
    cairo_fill(g);
    cairo_restore(g);
  });
  cairo_restore(cr);
  // A thin darker outline keeps the edge crisp over light screens.
  body_path(cr, cx, y0, bw, bh, s.heart);
  set_source(cr, with_alpha(darken(col, 0.55), 0.55));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  return c;
}

}  // namespace

void draw_balloons(Pictures& out) {
  // Rest points (top-left) are (365,20) (590,38) (312,101) (492,144) (300,452) (631,207)
  // (634,495) (327,228); hot5 and hot7 stand low, so their strings are shorter.
  const BalloonSpec specs[] = {
      {"hot1.webp", 118, false, rgb(0xe0202e), 150, 7, 11},
      {"hot2.webp", 100, false, rgb(0xf2b416), 140, 6, 12},
      {"hot3.webp", 96, true, rgb(0xff5a9e), 130, 6, 13},
      {"hot4.webp", 128, false, rgb(0x2a78e4), 150, 8, 14},
      {"hot5.webp", 92, false, rgb(0x8a3ad8), 110, 6, 15},
      {"hot6.webp", 108, true, rgb(0xe8173f), 140, 7, 16},
      {"hot7.webp", 84, false, rgb(0x18b27a), 80, 5, 17},
      {"hot8.webp", 76, false, rgb(0xff7a1a), 120, 5, 18},
  };
  for (const BalloonSpec& s : specs) out.push_back({s.name, Format::WebP, balloon(s, 1)});
  // Double-density art for screens at 1.5 and more, drawn from the same shapes.
  for (const BalloonSpec& s : specs) out.push_back({double_density_name(s.name), Format::WebP, balloon(s, 2)});
}

}  // namespace skingen

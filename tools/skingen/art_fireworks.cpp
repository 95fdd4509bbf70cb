// Fireworks: a light, translucent night glow (yhbg, drawn at (67, 0), clear well inside
// its edges), five rockets (yh01 ...
// yh05) whose top-left corners rise to their burst points, and six bursts (f01 ... f06)
// drawn centred on those points (f06 on (505, 220)) while they grow from 0.2 to 1.
// The rocket's head therefore sits at its picture's top-left corner, its trail below.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <numbers>

#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

constexpr double kPi = std::numbers::pi;

Canvas night_glow() {
  Canvas c(866, 700);
  cairo_t* cr = c.cr();
  // A thin indigo veil, a little deeper towards the top, so the bursts glow against night.
  PatternPtr sky = linear(0, 40, 0, 460);
  add_stop(sky.get(), 0.0, rgb(0x1c2466, 0.34));
  add_stop(sky.get(), 0.6, rgb(0x2a2070, 0.24));
  add_stop(sky.get(), 1.0, rgb(0x3a2470, 0.12));
  cairo_set_source(cr, sky.get());
  cairo_paint(cr);
  // The glow of the bursts on the smoke: colour more than darkness.
  glow(cr, 433, 220, 300, rgb(0x8a4ad0, 0.22), 1.6);
  glow(cr, 200, 180, 160, rgb(0xe04070, 0.12), 1.6);
  glow(cr, 620, 150, 180, rgb(0x3a8ae0, 0.14), 1.6);
  Rng rng(601);
  for (int i = 0; i < 120; ++i) {
    const double x = rng.range(20, 846);
    const double y = rng.range(5, 420) * rng.range(0.4, 1.0);
    const double r = rng.range(0.5, 1.3);
    glow(cr, x, y, r * 2.2, rgb(0xffffff, rng.range(0.4, 0.9)), 1.0);
  }
  // Round the night off into a soft oval that is wholly clear 40 pixels or more inside the
  // picture's top and sides (its top is the stage's top) and thins out well above the bottom.
  fade(c, [](double x, double y) {
    const double dx = (x - 433) / 393, dy = (y - 250) / 210;
    const double d = std::sqrt(dx * dx + dy * dy);
    return smoothstep(1.0, 0.35, d);
  });
  return c;
}

Canvas rocket(Rgba col, uint64_t seed) {
  Canvas c(28, 180);
  cairo_t* cr = c.cr();
  Rng rng(seed);
  const double hx = 12, hy = 12;
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  // Tapered trail, hot near the head.
  cairo_new_path(cr);
  cairo_move_to(cr, hx - 4.5, hy + 3);
  cairo_curve_to(cr, hx - 3, hy + 60, hx - 1, hy + 120, hx, 178);
  cairo_curve_to(cr, hx + 1, hy + 120, hx + 3, hy + 60, hx + 4.5, hy + 3);
  cairo_close_path(cr);
  PatternPtr trail = linear(0, hy, 0, 174);
  add_stop(trail.get(), 0.0, rgb(0xffffff, 1.0));
  add_stop(trail.get(), 0.15, with_alpha(lighten(col, 0.4), 0.85));
  add_stop(trail.get(), 0.6, with_alpha(col, 0.35));
  add_stop(trail.get(), 1.0, with_alpha(col, 0.0));
  cairo_set_source(cr, trail.get());
  cairo_fill(cr);
  for (int i = 0; i < 26; ++i) {
    const double t = rng.uniform();
    const double y = hy + 8 + t * 150;
    const double x = hx + rng.range(-6, 6) * (0.3 + t);
    glow(cr, x, y, rng.range(1.0, 2.2), with_alpha(lighten(col, 0.5), 0.9 * (1 - t)), 1.0);
  }
  glow(cr, hx, hy, 12, with_alpha(col, 0.95), 1.4);
  glow(cr, hx, hy, 6, rgb(0xffffff), 0.8);
  twinkle(cr, hx, hy, 11, with_alpha(lighten(col, 0.6), 0.9), 0.0);
  return c;
}

struct BurstStyle {
  int size;          // picture side
  int rays;
  Rgba trail;        // streak colour
  Rgba tip;          // star colour at the end of each streak
  double droop;      // gravity: how far the ends fall, as a share of the radius
  double inner;      // radius share of an inner ring of stars (0 for none)
  Rgba inner_col;
  bool heart;        // an inner heart of stars
  uint64_t seed;
};

Canvas burst(const BurstStyle& s) {
  Canvas c(s.size, s.size);
  const double cx = s.size / 2.0, cy = s.size / 2.0;
  const double radius = s.size / 2.0 - 12;
  Rng rng(s.seed);
  Canvas layer(s.size, s.size);
  cairo_t* cr = layer.cr();
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  glow(cr, cx, cy, radius * 0.45, with_alpha(lighten(s.trail, 0.3), 0.55), 2.0);
  for (int i = 0; i < s.rays; ++i) {
    const double a = 2 * kPi * i / s.rays + rng.range(-0.04, 0.04);
    const double len = radius * rng.range(0.78, 0.97) * (1.0 - s.droop * 0.25);
    const double dx = std::cos(a), dy = std::sin(a);
    auto at = [&](double t) {
      return std::pair{cx + dx * len * t, cy + dy * len * t + s.droop * radius * t * t};
    };
    // Streak as a run of fading dots: reads as sparks flying, not lines.
    const int steps = 26;
    for (int k = 6; k <= steps; ++k) {
      const double t = k / static_cast<double>(steps);
      const auto [x, y] = at(t);
      const double a_k = 0.05 + 0.55 * t * t;
      glow(cr, x, y, 1.2 + 1.6 * t, with_alpha(s.trail, a_k), 1.2);
    }
    const auto [tx, ty] = at(1.0);
    glow(cr, tx, ty, 6.5, with_alpha(s.tip, 0.8), 1.6);
    glow(cr, tx, ty, 2.6, rgb(0xffffff, 0.95), 1.0);
    // A little glitter past the tip.
    for (int k = 0; k < 2; ++k) {
      const auto [gx, gy] = at(rng.range(0.85, 1.08));
      glow(cr, gx + rng.range(-4, 4), gy + rng.range(-4, 4), 1.4, with_alpha(lighten(s.tip, 0.5), 0.8), 1.0);
    }
  }
  if (s.inner > 0) {
    const int n = s.rays / 2;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * kPi * (i + 0.5) / n;
      const double x = cx + std::cos(a) * radius * s.inner;
      const double y = cy + std::sin(a) * radius * s.inner;
      glow(cr, x, y, 5.5, with_alpha(s.inner_col, 0.85), 1.6);
      glow(cr, x, y, 2.0, rgb(0xffffff, 0.9), 1.0);
    }
  }
  if (s.heart) {
    const int n = 44;
    const double k = radius * 0.028;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * kPi * i / n;
      const double hx = 16 * std::pow(std::sin(t), 3);
      const double hy = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t));
      glow(cr, cx + hx * k, cy + hy * k, 6.0, rgb(0xff4fa0, 0.9), 1.6);
      glow(cr, cx + hx * k, cy + hy * k, 2.2, rgb(0xffffff, 0.95), 1.0);
    }
  }
  // Bloom: a blurred copy under the sharp sparks.
  Canvas bloom(s.size, s.size);
  cairo_set_source_surface(bloom.cr(), layer.surface(), 0, 0);
  cairo_paint(bloom.cr());
  blur(bloom, 5.0);
  cairo_t* out = c.cr();
  cairo_set_operator(out, CAIRO_OPERATOR_ADD);
  cairo_set_source_surface(out, bloom.surface(), 0, 0);
  cairo_paint_with_alpha(out, 0.8);
  cairo_set_source_surface(out, layer.surface(), 0, 0);
  cairo_paint(out);
  return c;
}

}  // namespace

void draw_fireworks(Pictures& out) {
  out.push_back({"yhbg.webp", Format::WebP, night_glow()});
  const Rgba rocket_cols[5] = {rgb(0xff5a4a), rgb(0x5ac8ff), rgb(0xffd24a), rgb(0xff6ad0), rgb(0x8aff6a)};
  for (int i = 0; i < 5; ++i) {
    out.push_back({"yh0" + std::to_string(i + 1) + ".webp", Format::WebP,
                   rocket(rocket_cols[i], 610 + static_cast<uint64_t>(i))});
  }
  const BurstStyle bursts[6] = {
      // f01 on (266,177): red peony with a gold ring.
      {240, 56, rgb(0xff3a3a), rgb(0xffb0a0), 0.06, 0.45, rgb(0xffd060), false, 621},
      // f02 on (682,142): blue chrysanthemum.
      {260, 84, rgb(0x3aa8ff), rgb(0xd0f0ff), 0.08, 0.0, rgb(0), false, 622},
      // f03 on (500,129): gold willow, its ends falling.
      {256, 64, rgb(0xffb830), rgb(0xfff0b0), 0.3, 0.0, rgb(0), false, 623},
      // f04 on (622,282): magenta with a green core ring.
      {230, 48, rgb(0xff3ac8), rgb(0xffc0f0), 0.06, 0.38, rgb(0x60ff90), false, 624},
      // f05 on (387,221): lime with violet tips.
      {240, 60, rgb(0x7aff4a), rgb(0xd090ff), 0.1, 0.0, rgb(0), false, 625},
      // f06 on (505,220), the big one: gold with a heart inside.
      {320, 96, rgb(0xffc040), rgb(0xffffff), 0.12, 0.0, rgb(0), true, 626},
  };
  for (int i = 0; i < 6; ++i) {
    out.push_back({"f0" + std::to_string(i + 1) + ".webp", Format::WebP, burst(bursts[i])});
  }
}

}  // namespace skingen

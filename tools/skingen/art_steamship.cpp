// The steamship effect: a sea in three wave phases (sea, sea2, sea3: 1000 x 360, drawn
// bottom-aligned), a steamship (ship.webp, 480 x 260) sailing right from (100, 260) at
// half size to (250, 285) at 1.5, and two search lights turned about their pixel
// (w / 2, 200) and placed at (max(w, h) / 2 + w / 2, h / 4): their pivots land on
// fixed stage points, chosen to sit on the ship's mast tops while it pauses at
// (178, 273), scale 1.02.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/skingen/melt.h"
#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kShipW = 480, kShipH = 260;
constexpr double kWaterline = 222;
constexpr double kForemastX = 392, kForemastTop = 20;
constexpr double kMainmastX = 112, kMainmastTop = 30;
// While the ship pauses the banner covers the stage's rows 260 to 304, which are the ship's
// rows above about 31 between its columns 193 and 439: only the foremast's tip, pinned to
// light 1's pivot, reaches up there; funnels, smoke and flags stay below.
constexpr double kFunnelTop = 44;
constexpr int kSeaW = 1000, kSeaH = 360;
// The sea fills the stage's bottom and both sides: it melts there, within 78 columns of
// the sides (the half-size ship's stern starts 111 columns in) and 78 rows of the bottom
// (the largest ship's waterline stands 92 rows above it). The same in every phase, so that
// its edges stay put while the waves run.
const Melt kSeaSides{2, 18, 40, Wander(911, 60)};
const Melt kSeaBottom{2, 16, 44, Wander(912, 70)};

void hull_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 22, 150);
  cairo_curve_to(cr, 160, 152, 330, 146, 470, 134);
  cairo_curve_to(cr, 462, 170, 452, 200, 444, 244);
  cairo_line_to(cr, 50, 244);
  cairo_curve_to(cr, 36, 210, 24, 180, 22, 150);
  cairo_close_path(cr);
}

void box(cairo_t* cr, double x0, double y0, double x1, double y1, Rgba top, Rgba bottom) {
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  PatternPtr p = linear(0, y0, 0, y1);
  add_stop(p.get(), 0.0, top);
  add_stop(p.get(), 1.0, bottom);
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
}

void window_row(cairo_t* cr, double x0, double x1, double y, double w, double h, double step, Rgba col) {
  for (double x = x0; x + w <= x1; x += step) rounded_rect(cr, x, y, w, h, std::min(w, h) * 0.3);
  set_source(cr, col);
  cairo_fill(cr);
}

void funnel(cairo_t* cr, double x, double base, double top) {
  const double w = 34, rake = 8;
  cairo_new_path(cr);
  cairo_move_to(cr, x, base);
  cairo_line_to(cr, x - rake, top);
  cairo_line_to(cr, x - rake + w, top);
  cairo_line_to(cr, x + w, base);
  cairo_close_path(cr);
  PatternPtr p = linear(x - rake, 0, x + w, 0);
  add_stop(p.get(), 0.0, rgb(0x8a1414));
  add_stop(p.get(), 0.35, rgb(0xf04a3a));
  add_stop(p.get(), 1.0, rgb(0x7a1010));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, x - rake * 0.8, top + 14);
  cairo_line_to(cr, x - rake, top);
  cairo_line_to(cr, x - rake + w, top);
  cairo_line_to(cr, x - rake * 0.8 + w, top + 14);
  cairo_close_path(cr);
  PatternPtr band = linear(x - rake, 0, x + w, 0);
  add_stop(band.get(), 0.0, rgb(0x101014));
  add_stop(band.get(), 0.35, rgb(0x3a3a44));
  add_stop(band.get(), 1.0, rgb(0x08080a));
  cairo_set_source(cr, band.get());
  cairo_fill(cr);
  cairo_move_to(cr, x - rake * 0.8 + 1, top + 20);
  cairo_line_to(cr, x - rake * 0.8 + w - 1, top + 20);
  set_source(cr, rgb(0xf6d060));
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);
}

Canvas ship() {
  Canvas c(kShipW, kShipH);
  cairo_t* cr = c.cr();
  Rng rng(801);
  // Smoke first: it streams back (left) behind everything, low, out of the banner's way.
  soft(cr, kShipW, kShipH, 2.0, [&](cairo_t* g) {
    for (double fx : {162.0, 242.0}) {
      for (int i = 0; i < 8; ++i) {
        const double t = i / 7.0;
        const double x = fx - 4 - t * 120 + rng.range(-3, 3);
        const double y = kFunnelTop - 1 - t * 3 + rng.range(-1.5, 1.5);
        const double r = 4.5 + t * 7;
        PatternPtr p = radial(x - r * 0.3, y - r * 0.4, 0, x, y, r);
        add_stop(p.get(), 0.0, rgb(0xf4f5f8, 0.8 * (1 - t * 0.75)));
        add_stop(p.get(), 0.7, rgb(0xb8bec8, 0.6 * (1 - t * 0.75)));
        add_stop(p.get(), 1.0, rgb(0xa0a6b0, 0.0));
        cairo_set_source(g, p.get());
        cairo_arc(g, x, y, r, 0, 2 * kPi);
        cairo_fill(g);
      }
    }
  });
  // Dressing lines with signal flags: bow, foremast yard, mainmast yard, stern. Between the
  // masts they run at yard height, below the banner.
  const double line_pts[][2] = {{468, 136}, {kForemastX, kForemastTop + 22}, {kMainmastX, kMainmastTop + 22}, {24, 150}};
  for (int seg = 0; seg < 3; ++seg) {
    const double x0 = line_pts[seg][0], y0 = line_pts[seg][1];
    const double x1 = line_pts[seg + 1][0], y1 = line_pts[seg + 1][1];
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    set_source(cr, rgb(0x2a2a30, 0.8));
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
    const double len = std::hypot(x1 - x0, y1 - y0);
    const int flags = static_cast<int>(len / 14);
    const Rgba flag_cols[5] = {rgb(0xff3b3b), rgb(0xffd23b), rgb(0x3b8bff), rgb(0x3bd16a), rgb(0xff7ad0)};
    for (int i = 1; i < flags; ++i) {
      const double t = i / static_cast<double>(flags);
      const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      cairo_move_to(cr, x - 3.5, y);
      cairo_line_to(cr, x + 3.5, y);
      cairo_line_to(cr, x, y + 9);
      cairo_close_path(cr);
      set_source(cr, flag_cols[(i + seg * 2) % 5]);
      cairo_fill(cr);
    }
  }
  // Masts with their search-light housings.
  for (auto [x, top] : {std::pair{kForemastX, kForemastTop}, std::pair{kMainmastX, kMainmastTop}}) {
    cairo_move_to(cr, x, 114);
    cairo_line_to(cr, x, top);
    set_source(cr, rgb(0x4a3a2a));
    cairo_set_line_width(cr, 3.2);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 12, top + 22);
    cairo_line_to(cr, x + 12, top + 22);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    rounded_rect(cr, x - 6, top - 4, 12, 9, 3);
    set_source(cr, rgb(0x30343c));
    cairo_fill(cr);
    glow(cr, x, top, 7, rgb(0xfff3c0, 0.9), 1.2);
  }
  // Superstructure: white decks with rows of windows, the bridge on top.
  box(cr, 84, 110, 404, 152, rgb(0xffffff), rgb(0xd6dbe3));
  box(cr, 126, 86, 362, 112, rgb(0xffffff), rgb(0xd9dee6));
  box(cr, 296, 62, 372, 88, rgb(0xffffff), rgb(0xd9dee6));
  window_row(cr, 92, 400, 120, 9, 9, 14, rgb(0x28405e));
  window_row(cr, 134, 356, 94, 8, 8, 13, rgb(0x28405e));
  window_row(cr, 302, 368, 70, 10, 8, 13, rgb(0x1a2a40));
  for (double y : {110.0, 86.0, 62.0}) {
    cairo_move_to(cr, y == 110.0 ? 82 : (y == 86.0 ? 124 : 294), y);
    cairo_line_to(cr, y == 110.0 ? 406 : (y == 86.0 ? 364 : 374), y);
  }
  set_source(cr, rgb(0x9aa2ae));
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  // Lifeboats hanging along the upper deck.
  for (double x = 140; x < 350; x += 52) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, 104);
    cairo_curve_to(cr, x + 4, 112, x + 30, 112, x + 34, 104);
    cairo_close_path(cr);
    set_source(cr, rgb(0xff8a2a));
    cairo_fill(cr);
    cairo_move_to(cr, x, 104);
    cairo_line_to(cr, x + 34, 104);
    set_source(cr, rgb(0xffffff));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  funnel(cr, 166, 88, kFunnelTop);
  funnel(cr, 246, 88, kFunnelTop);
  // Hull: navy above a white sheer stripe, a red boot-top at the waterline.
  hull_path(cr);
  PatternPtr hull = linear(0, 134, 0, 244);
  add_stop(hull.get(), 0.0, rgb(0x2c3a58));
  add_stop(hull.get(), 0.5, rgb(0x18223a));
  add_stop(hull.get(), 1.0, rgb(0x0c1222));
  cairo_set_source(cr, hull.get());
  cairo_fill(cr);
  cairo_save(cr);
  hull_path(cr);
  cairo_clip(cr);
  cairo_move_to(cr, 10, 160);
  cairo_curve_to(cr, 160, 162, 330, 156, 480, 144);
  set_source(cr, rgb(0xf4f6f8));
  cairo_set_line_width(cr, 4.0);
  cairo_stroke(cr);
  cairo_rectangle(cr, 0, kWaterline - 7, kShipW, 7);
  set_source(cr, rgb(0xa82228));
  cairo_fill(cr);
  // What lies under water takes the sea's colour.
  cairo_rectangle(cr, 0, kWaterline, kShipW, 30);
  set_source(cr, rgb(0x123e74));
  cairo_fill(cr);
  // The hull's gleam.
  cairo_move_to(cr, 30, 170);
  cairo_curve_to(cr, 160, 172, 330, 166, 470, 154);
  set_source(cr, rgb(0xffffff, 0.12));
  cairo_set_line_width(cr, 6.0);
  cairo_stroke(cr);
  cairo_restore(cr);
  for (double x = 66; x < 430; x += 17) {
    const double y = 184 - (x / 480.0) * 8;
    cairo_arc(cr, x, y, 3.0, 0, 2 * kPi);
    set_source(cr, rgb(0xffe9a0));
    cairo_fill_preserve(cr);
    set_source(cr, rgb(0xb8c0cc));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  hull_path(cr);
  set_source(cr, rgb(0x05070c, 0.8));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Below the waterline the hull sinks into the water: fade it out.
  fade(c, [](double, double y) { return std::clamp((kWaterline + 12 - y) / 12, 0.0, 1.0); });
  // Bow wave and foam along the waterline.
  soft(cr, kShipW, kShipH, 2.0, [&](cairo_t* g) {
    Rng foam(802);
    for (int i = 0; i < 60; ++i) {
      const double x = foam.range(40, 470);
      const double near_bow = std::clamp((x - 380) / 90, 0.0, 1.0);
      const double y = kWaterline + foam.range(-3, 6) - near_bow * foam.range(0, 12);
      ellipse(g, x, y, foam.range(4, 10) * (1 + near_bow), foam.range(1.5, 3.5));
      set_source(g, rgb(0xffffff, 0.55 + 0.4 * near_bow));
      cairo_fill(g);
    }
  });
  return c;
}

/// One frame of the sea. The waves move a third of their length from phase to phase,
/// so sea, sea2, sea3, sea ... loops.
Canvas sea(int phase) {
  Canvas c(kSeaW, kSeaH);
  cairo_t* cr = c.cr();
  PatternPtr water = linear(0, 0, 0, kSeaH);
  add_stop(water.get(), 0.0, rgb(0x7cc0e6));
  add_stop(water.get(), 0.12, rgb(0x3f8cc8));
  add_stop(water.get(), 0.5, rgb(0x1f5ea8));
  add_stop(water.get(), 1.0, rgb(0x0c2f6c));
  cairo_set_source(cr, water.get());
  cairo_paint(cr);
  Rng rng(900);  // the same waves in every phase; only the phase moves them
  const int rows = 26;
  const double shift = phase * 2 * kPi / 3;
  for (int k = 0; k < rows; ++k) {
    const double t = (k + 1.0) / rows;
    const double y0 = 14 + (kSeaH - 14) * std::pow(t, 1.45);
    const double amp = 1.2 + 9.0 * t;
    const double wavelength = 50 + 230 * t;
    const double p1 = rng.range(0, 2 * kPi), p2 = rng.range(0, 2 * kPi);
    const double dir = (k % 2) ? 1.0 : 0.85;
    auto crest = [&](double x) {
      return y0 + amp * std::sin(2 * kPi * x / wavelength + p1 + shift * dir) +
             0.35 * amp * std::sin(2 * kPi * x / (wavelength * 0.41) + p2 + 2 * shift * dir);
    };
    // The face under each crest, shaded from a lit top to the trough.
    cairo_new_path(cr);
    for (double x = -8; x <= kSeaW + 8; x += 4) cairo_line_to(cr, x, crest(x));
    const double depth = 6 + 26 * t;
    cairo_line_to(cr, kSeaW + 8, y0 + depth + amp);
    cairo_line_to(cr, -8, y0 + depth + amp);
    cairo_close_path(cr);
    PatternPtr face = linear(0, y0 - amp, 0, y0 + depth + amp);
    add_stop(face.get(), 0.0, rgb(0x8fd0f0, 0.35 + 0.2 * t));
    add_stop(face.get(), 0.35, rgb(0x2a70b8, 0.25));
    add_stop(face.get(), 1.0, rgb(0x0a2a60, 0.0));
    cairo_set_source(cr, face.get());
    cairo_fill(cr);
    // The crest line: a bright rim, broken where the wave is low.
    for (double x = -8; x <= kSeaW + 8; x += 4) {
      const double y = crest(x);
      const double lift = std::clamp((y0 - y) / (amp * 1.2) + 0.4, 0.0, 1.0);
      if (lift <= 0.05) continue;
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + 4, crest(x + 4));
      set_source(cr, rgb(0xeaf8ff, lift * (0.25 + 0.5 * t)));
      cairo_set_line_width(cr, 0.8 + 2.2 * t);
      cairo_stroke(cr);
    }
  }
  // Sun glints that move with the waves.
  Rng glints(901);
  for (int i = 0; i < 46; ++i) {
    const double x = glints.range(0, kSeaW);
    const double t = glints.range(0.05, 1.0);
    const double y = 14 + (kSeaH - 14) * std::pow(t, 1.45);
    const double dx = std::fmod(x + phase * (30 + 40 * t), static_cast<double>(kSeaW));
    twinkle(cr, dx, y, 3 + 7 * t * glints.uniform(), rgb(0xffffff, 0.85), 0.0);
  }
  // A hazy horizon: the top rows melt into the screen along a gently wavy line, the same in
  // every phase so that the horizon stays put.
  fade(c, [](double x, double y) {
    const double swell = 5 * std::sin(x / 83.0 + 0.6) + 3 * std::sin(x / 29.0 + 1.9);
    return smoothstep(4, 84, y + swell);
  });
  melt_sides(c, kLeft | kRight | kBottom, kSeaSides, kSeaBottom);
  return c;
}

/// A search-light beam of the given length and spread leaving (px, py) in direction
/// `bearing` (degrees clockwise from straight up), with the lamp's glow at its root.
Canvas beam(int w, int h, double px, double py, double bearing, double length, double spread) {
  Canvas c(w, h);
  cairo_t* cr = c.cr();
  const double a = bearing * kPi / 180, s = spread * kPi / 180;
  auto dir = [](double ang) { return std::pair{std::sin(ang), -std::cos(ang)}; };
  soft(cr, w, h, 3.0, [&](cairo_t* g) {
    const auto [lx, ly] = dir(a - s);
    const auto [rx, ry] = dir(a + s);
    const auto [cx, cy] = dir(a);
    cairo_new_path(g);
    cairo_move_to(g, px - cy * 3, py + cx * 3);
    cairo_line_to(g, px + lx * length, py + ly * length);
    cairo_line_to(g, px + rx * length, py + ry * length);
    cairo_line_to(g, px + cy * 3, py - cx * 3);
    cairo_close_path(g);
    PatternPtr p = linear(px, py, px + cx * length, py + cy * length);
    add_stop(p.get(), 0.0, rgb(0xfffbe0, 0.95));
    add_stop(p.get(), 0.4, rgb(0xfff4c8, 0.6));
    add_stop(p.get(), 1.0, rgb(0xfff4c8, 0.0));
    cairo_set_source(g, p.get());
    cairo_fill(g);
    // A brighter core along the middle of the beam.
    cairo_new_path(g);
    cairo_move_to(g, px, py);
    cairo_line_to(g, px + cx * length * 0.8, py + cy * length * 0.8);
    PatternPtr core = linear(px, py, px + cx * length * 0.8, py + cy * length * 0.8);
    add_stop(core.get(), 0.0, rgb(0xffffff, 0.9));
    add_stop(core.get(), 1.0, rgb(0xffffff, 0.0));
    cairo_set_source(g, core.get());
    cairo_set_line_width(g, 3.0);
    cairo_stroke(g);
  });
  glow(cr, px, py, 16, rgb(0xfff6d0, 0.9), 1.5);
  glow(cr, px, py, 6, rgb(0xffffff), 1.0);
  return c;
}

}  // namespace

void draw_steamship(Pictures& out) {
  out.push_back({"sea.webp", Format::WebP, sea(0)});
  out.push_back({"sea2.webp", Format::WebP, sea(1)});
  out.push_back({"sea3.webp", Format::WebP, sea(2)});
  out.push_back({"ship.webp", Format::WebP, ship()});
  // Light 1: 384 x 384, pivot (192, 200) lands on (576, 296), the foremast top of the
  // pausing ship. Its beam points up-left, so at the pause (30 degrees) it stands up
  // and a little left.
  out.push_back({"ship_light1.png", Format::Png, beam(384, 384, 192, 200, 300, 205, 7)});
  // Light 2: 84 x 416, pivot (42, 200) lands on (292, 304), the mainmast top. Its beam
  // points straight up, leaning right at the pause, towards the first.
  out.push_back({"ship_light2.png", Format::Png, beam(84, 416, 42, 200, 0, 196, 7)});
}

}  // namespace skingen

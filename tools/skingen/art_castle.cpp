// The castle effect: castle.webp (450 x 480, its foot sunk in mist) rising from between
// two cloud banks (castle_cloud1 in front, castle_cloud2 behind, both 1000 wide), a sparkle band
// (castle_shine) and a fan of light beams (castle_light.png).
//
// The castle is centred on the stage and stands on the base line 700 - H1 / 2, H1 being
// the front cloud's height. The avatar shows through a round window whose square is
// (190, 213)-(260, 283) in castle pixels: that window is clear in the picture and framed.
// The light is drawn at (1000 - w - 60, 30) and turned about its pixel (440, 54): with
// w = 880 that pivot sits at (500, 84) on the stage, right above the castle's spire.

#include <cmath>
#include <numbers>

#include "tools/skingen/clouds.h"
#include "tools/skingen/melt.h"
#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kCastleW = 450, kCastleH = 480;
constexpr double kWindowCx = 225, kWindowCy = 248;  // centre of the (190,213)-(260,283) square
constexpr double kWindowR = 33;                     // clear radius; the avatar circle is 35
constexpr double kFrameR = 46;

const Rgba kStone = rgb(0xf7e6ee);
const Rgba kStoneShade = rgb(0xcfa9c4);
const Rgba kRoof = rgb(0x4a55d6);
const Rgba kGold = rgb(0xf2c14e);
const Rgba kLit = rgb(0xffd56a);

/// A round tower's wall: lit from the upper left, shaded to the right.
void tower_wall(cairo_t* cr, double x0, double x1, double y0, double y1) {
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  PatternPtr p = linear(x0, 0, x1, 0);
  add_stop(p.get(), 0.0, mix(kStone, kStoneShade, 0.45));
  add_stop(p.get(), 0.32, lighten(kStone, 0.5));
  add_stop(p.get(), 0.75, mix(kStone, kStoneShade, 0.4));
  add_stop(p.get(), 1.0, kStoneShade);
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  // Faint courses of stone.
  for (double y = y0 + 14; y < y1; y += 14) {
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
  }
  set_source(cr, rgb(0xb08aa6, 0.18));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // The roof above throws a short soft shadow on the wall.
  cairo_rectangle(cr, x0, y0, x1 - x0, 16);
  PatternPtr eave = linear(0, y0, 0, y0 + 16);
  add_stop(eave.get(), 0.0, rgb(0x5a3a6a, 0.35));
  add_stop(eave.get(), 1.0, rgb(0x5a3a6a, 0.0));
  cairo_set_source(cr, eave.get());
  cairo_fill(cr);
}

/// A conical roof from the eave (x0..x1 at y_base) to the apex, with a gold band and finial.
void cone_roof(cairo_t* cr, double x0, double x1, double y_base, double apex_y) {
  const double cx = (x0 + x1) / 2;
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y_base);
  cairo_curve_to(cr, x0 + (cx - x0) * 0.55, y_base - (y_base - apex_y) * 0.35, cx - 3, apex_y + 20, cx, apex_y);
  cairo_curve_to(cr, cx + 3, apex_y + 20, x1 - (x1 - cx) * 0.55, y_base - (y_base - apex_y) * 0.35, x1, y_base);
  cairo_curve_to(cr, x1 - 6, y_base + 6, x0 + 6, y_base + 6, x0, y_base);
  cairo_close_path(cr);
  PatternPtr p = linear(x0, 0, x1, 0);
  add_stop(p.get(), 0.0, darken(kRoof, 0.2));
  add_stop(p.get(), 0.33, lighten(kRoof, 0.35));
  add_stop(p.get(), 0.7, kRoof);
  add_stop(p.get(), 1.0, darken(kRoof, 0.45));
  cairo_set_source(cr, p.get());
  cairo_fill_preserve(cr);
  // Tiles: lines fanning from the apex.
  cairo_save(cr);
  cairo_clip(cr);
  for (int i = 1; i < 8; ++i) {
    const double x = x0 + (x1 - x0) * i / 8.0;
    cairo_move_to(cr, cx, apex_y);
    cairo_line_to(cr, x, y_base + 6);
  }
  set_source(cr, rgb(0x1c1f66, 0.25));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);
  // Gold eave band.
  cairo_new_path(cr);
  cairo_move_to(cr, x0 - 1, y_base - 1);
  cairo_curve_to(cr, x0 + 6, y_base + 7, x1 - 6, y_base + 7, x1 + 1, y_base - 1);
  PatternPtr band = linear(x0, 0, x1, 0);
  add_stop(band.get(), 0.0, darken(kGold, 0.25));
  add_stop(band.get(), 0.35, lighten(kGold, 0.5));
  add_stop(band.get(), 1.0, darken(kGold, 0.35));
  cairo_set_source(cr, band.get());
  cairo_set_line_width(cr, 4.0);
  cairo_stroke(cr);
  // Finial.
  cairo_move_to(cr, cx, apex_y + 2);
  cairo_line_to(cr, cx, apex_y - 14);
  set_source(cr, kGold);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);
  cairo_arc(cr, cx, apex_y - 4, 3.2, 0, 2 * kPi);
  set_source(cr, lighten(kGold, 0.3));
  cairo_fill(cr);
}

void pennant(cairo_t* cr, double x, double y, Rgba col, bool right) {
  const double d = right ? 1 : -1;
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  cairo_curve_to(cr, x + d * 10, y - 4, x + d * 18, y + 4, x + d * 28, y + 2);
  cairo_curve_to(cr, x + d * 18, y + 8, x + d * 10, y + 12, x, y + 11);
  cairo_close_path(cr);
  PatternPtr p = linear(x, y, x + d * 28, y + 6);
  add_stop(p.get(), 0.0, lighten(col, 0.2));
  add_stop(p.get(), 1.0, darken(col, 0.2));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
}

/// An arched window glowing with warm light.
void arched_window(cairo_t* cr, double cx, double y, double w, double h) {
  cairo_new_path(cr);
  cairo_move_to(cr, cx - w / 2, y + h);
  cairo_line_to(cr, cx - w / 2, y + w / 2);
  cairo_arc(cr, cx, y + w / 2, w / 2, kPi, 2 * kPi);
  cairo_line_to(cr, cx + w / 2, y + h);
  cairo_close_path(cr);
  PatternPtr p = linear(0, y, 0, y + h);
  add_stop(p.get(), 0.0, lighten(kLit, 0.5));
  add_stop(p.get(), 1.0, darken(kLit, 0.15));
  cairo_set_source(cr, p.get());
  cairo_fill_preserve(cr);
  set_source(cr, rgb(0x8a5a7a, 0.9));
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, y + 2);
  cairo_line_to(cr, cx, y + h);
  cairo_move_to(cr, cx - w / 2, y + h * 0.55);
  cairo_line_to(cr, cx + w / 2, y + h * 0.55);
  set_source(cr, rgb(0x8a5a7a, 0.6));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

void battlements(cairo_t* cr, double x0, double x1, double y, double merlon) {
  for (double x = x0; x < x1 - 1; x += merlon * 2) {
    const double w = std::min(merlon, x1 - x);
    cairo_rectangle(cr, x, y - merlon * 0.9, w, merlon * 0.9 + 1);
  }
  set_source(cr, mix(kStone, kStoneShade, 0.2));
  cairo_fill(cr);
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1, y);
  set_source(cr, rgb(0xb08aa6, 0.6));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

/// The castle's foot dissolves into a low bank of mist, so that without the clouds around
/// it (they fade out before the castle does) it rests on mist instead of ending in a cut.
void sink_into_mist(Canvas& c) {
  const double b = kCastleH;
  // Walls thin out from about 90 rows above the bottom, along a billowy line.
  fade(c, [b](double x, double y) {
    const double billow = 10 * std::abs(std::sin(x / 26.0 + 0.7)) + 6 * std::sin(x / 11.0);
    return smoothstep(b - 22, b - 92, y - billow);
  });
  Canvas mist(kCastleW, kCastleH);
  Rng rng(505);
  const CloudStyle st{rgb(0xfdf8ff), rgb(0xc9bfe6), 14, 30, 2, 16, 0.9};
  cloud_bank(mist, rng, [b](double x) { return b - 92 + 10 * std::sin(x / 37.0) + 6 * std::sin(x / 13.0 + 1.0); }, b, st);
  // The mist itself thins to nothing at the picture's bottom and sides.
  fade(mist, [b](double x, double y) {
    const double wander = 7 * std::sin(x / 17.0) + 5 * std::sin(x / 7.0 + 2.0);
    return smoothstep(b - 14, b - 56, y + wander) * smoothstep(0, 40, x) * smoothstep(kCastleW, kCastleW - 40.0, x);
  });
  cairo_t* cr = c.cr();
  cairo_set_source_surface(cr, mist.surface(), 0, 0);
  cairo_paint(cr);
}

Canvas castle() {
  Canvas c(kCastleW, kCastleH);
  cairo_t* cr = c.cr();
  const double b = kCastleH;
  // Back: curtain walls joining the towers.
  tower_wall(cr, 30, 420, 300, b);
  battlements(cr, 30, 420, 300, 9);
  // Outer towers.
  for (double x0 : {6.0, 396.0}) {
    tower_wall(cr, x0, x0 + 48, 330, b);
    cone_roof(cr, x0 - 6, x0 + 54, 334, 246);
    arched_window(cr, x0 + 24, 360, 12, 22);
    arched_window(cr, x0 + 24, 420, 12, 22);
  }
  // Side towers.
  for (double x0 : {70.0, 318.0}) {
    tower_wall(cr, x0, x0 + 62, 230, b);
    cone_roof(cr, x0 - 8, x0 + 70, 236, 106);
    arched_window(cr, x0 + 31, 262, 16, 30);
    arched_window(cr, x0 + 31, 330, 16, 30);
    arched_window(cr, x0 + 31, 400, 16, 30);
  }
  pennant(cr, 101, 78, rgb(0xff4f8b), false);
  pennant(cr, 349, 78, rgb(0xff4f8b), true);
  cairo_move_to(cr, 101, 94);
  cairo_line_to(cr, 101, 76);
  cairo_move_to(cr, 349, 94);
  cairo_line_to(cr, 349, 76);
  set_source(cr, kGold);
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  // The keep, with its gallery, roof and star.
  tower_wall(cr, 160, 290, 196, b);
  cone_roof(cr, 144, 306, 200, 30);
  // Gate.
  cairo_new_path(cr);
  cairo_move_to(cr, 196, b);
  cairo_line_to(cr, 196, 410);
  cairo_arc(cr, 225, 410, 29, kPi, 2 * kPi);
  cairo_line_to(cr, 254, b);
  cairo_close_path(cr);
  PatternPtr gate = linear(0, 380, 0, b);
  add_stop(gate.get(), 0.0, rgb(0xb9833a));
  add_stop(gate.get(), 1.0, rgb(0x6a4318));
  cairo_set_source(cr, gate.get());
  cairo_fill_preserve(cr);
  set_source(cr, kGold);
  cairo_set_line_width(cr, 3.0);
  cairo_stroke(cr);
  // Planks and studs on the gate.
  for (double x = 206; x < 250; x += 10) {
    cairo_move_to(cr, x, 392);
    cairo_line_to(cr, x, b);
  }
  set_source(cr, rgb(0x4a2c0c, 0.5));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  for (double y : {418.0, 450.0}) {
    cairo_move_to(cr, 197, y);
    cairo_line_to(cr, 253, y);
  }
  set_source(cr, darken(kGold, 0.2));
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  arched_window(cr, 180, 318, 14, 26);
  arched_window(cr, 270, 318, 14, 26);
  // The avatar window: a gold frame with beads, clear inside.
  cairo_arc(cr, kWindowCx, kWindowCy, kFrameR, 0, 2 * kPi);
  PatternPtr frame = linear(0, kWindowCy - kFrameR, 0, kWindowCy + kFrameR);
  add_stop(frame.get(), 0.0, lighten(kGold, 0.55));
  add_stop(frame.get(), 0.5, kGold);
  add_stop(frame.get(), 1.0, darken(kGold, 0.4));
  cairo_set_source(cr, frame.get());
  cairo_fill(cr);
  cairo_arc(cr, kWindowCx, kWindowCy, kFrameR - 1, 0, 2 * kPi);
  set_source(cr, rgb(0x7a4f10, 0.6));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2 * kPi / 24;
    const double x = kWindowCx + std::cos(a) * (kFrameR - 6.5);
    const double y = kWindowCy + std::sin(a) * (kFrameR - 6.5);
    cairo_arc(cr, x, y, 2.0, 0, 2 * kPi);
    set_source(cr, lighten(kGold, 0.6 - 0.4 * std::sin(a)));
    cairo_fill(cr);
  }
  cairo_arc(cr, kWindowCx, kWindowCy, kWindowR + 1.5, 0, 2 * kPi);
  set_source(cr, darken(kGold, 0.5));
  cairo_set_line_width(cr, 3.0);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_arc(cr, kWindowCx, kWindowCy, kWindowR, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
  // Star on the spire.
  twinkle(cr, 225, 13, 13, rgb(0xfff1b0), 0.0);
  sink_into_mist(c);
  return c;
}

// The front cloud's sides melt within kFrontSides.whole() = 70 columns of the stage's edges.
const Melt kFrontSides{2, 16, 36, Wander(511, 60)};
// Its bottom, on the stage's bottom edge, melts within 80 rows of it (33 under the avatar).
const Melt kFrontBottom{2, 16, 46, Wander(512, 70)};
// The back cloud's bottom is cut where it stands on the stage, behind the front cloud's
// 90th row. Its sides stay clear until the front cloud is nearly whole in front of that
// cut, then melt over a wider band, so that no cut shows through at the sides.
const Melt kBackSides{48, 16, 64, Wander(521, 45)};

/// The front cloud: dense (it hides the castle's foot and the avatar below the base
/// line), with puffy translucent tops, melting into the screen at the sides and bottom.
Canvas front_cloud() {
  Canvas c(1000, 180);
  Rng rng(501);
  const CloudStyle st{rgb(0xffffff), rgb(0xb9c6e6), 30, 66, 3, 30, 1.0};
  // The tallest billows stay below the picture's top row: as the cloud rises, that row is
  // its top edge on the stage, and a billow cut there would show a flat top.
  cloud_bank(c, rng, [](double x) { return 36 + 16 * std::sin(x / 90.0) + 10 * std::sin(x / 37.0 + 1.0); }, 180, st);
  const double w = c.width(), h = c.height();
  fade(c, [w, h](double x, double y) {
    // Under the avatar's column the bottom melts in a band 2.4 times narrower: the cloud
    // hides the avatar down to 54 rows below the base line (its row 90), so to its row 144.
    const double squeeze = 1 + 1.4 * smoothstep(150, 60, std::abs(x - w / 2));
    return melted(kLeft | kRight | kBottom, kFrontSides, kFrontBottom, w, h, x, y, squeeze);
  });
  return c;
}

/// The back cloud: higher at both sides so it frames the castle, softer and lavender,
/// melting into the screen at the sides.
Canvas back_cloud() {
  Canvas c(1000, 260);
  Rng rng(502);
  const CloudStyle st{rgb(0xfdf6ff), rgb(0xb7a9e0), 30, 60, 3, 34, 0.92};
  cloud_bank(c, rng, [](double x) {
    const double d = std::abs(x - 500.0) / 500.0;
    return 150 - 130 * d * d + 10 * std::sin(x / 41.0);
  }, 260, st);
  melt_sides(c, kLeft | kRight, kBackSides, kBackSides);
  return c;
}

Canvas shine() {
  Canvas c(520, 190);
  cairo_t* cr = c.cr();
  Rng rng(503);
  soft(cr, c.width(), c.height(), 10, [&](cairo_t* g) {
    ellipse(g, 260, 95, 220, 50);
    set_source(g, rgb(0xfff8e0, 0.35));
    cairo_fill(g);
  });
  for (int i = 0; i < 70; ++i) {
    const double a = rng.range(0, 2 * kPi);
    const double d = std::sqrt(rng.uniform());
    const double x = 260 + std::cos(a) * d * 230;
    const double y = 95 + std::sin(a) * d * 75;
    const double size = rng.range(2.0, 6.0) + (rng.below(8) == 0 ? rng.range(6, 14) : 0.0);
    const Rgba col = rng.below(3) == 0 ? rgb(0xffe6a0, 0.95) : rgb(0xffffff, 0.95);
    twinkle(cr, x, y, size, col, rng.range(-0.2, 0.2));
  }
  return c;
}

/// Beams fanning downwards from (440, 54).
Canvas light() {
  Canvas c(880, 600);
  cairo_t* cr = c.cr();
  const double px = 440, py = 54;
  Rng rng(504);
  soft(cr, c.width(), c.height(), 5, [&](cairo_t* g) {
    const int beams = 11;
    for (int i = 0; i < beams; ++i) {
      const double a = (-68 + 136.0 * i / (beams - 1) + rng.range(-4, 4)) * kPi / 180;
      const double spread = rng.range(2.0, 4.5) * kPi / 180;
      const double len = rng.range(430, 560);
      const double dx = std::sin(a), dy = std::cos(a);
      const double ex = px + dx * len, ey = py + dy * len;
      cairo_new_path(g);
      cairo_move_to(g, px, py);
      cairo_line_to(g, px + std::sin(a - spread) * len, py + std::cos(a - spread) * len);
      cairo_line_to(g, px + std::sin(a + spread) * len, py + std::cos(a + spread) * len);
      cairo_close_path(g);
      PatternPtr p = linear(px, py, ex, ey);
      const Rgba col = i % 2 ? rgb(0xfff2c0) : rgb(0xffffff);
      add_stop(p.get(), 0.0, with_alpha(col, 0.8));
      add_stop(p.get(), 0.4, with_alpha(col, 0.35));
      add_stop(p.get(), 1.0, with_alpha(col, 0.0));
      cairo_set_source(g, p.get());
      cairo_fill(g);
    }
  });
  glow(cr, px, py, 54, rgb(0xfff4c8, 0.8));
  twinkle(cr, px, py, 30, rgb(0xffffff), 0.0);
  return c;
}

}  // namespace

void draw_castle(Pictures& out) {
  out.push_back({"castle.webp", Format::WebP, castle()});
  out.push_back({"castle_cloud1.webp", Format::WebP, front_cloud()});
  out.push_back({"castle_cloud2.webp", Format::WebP, back_cloud()});
  out.push_back({"castle_shine.webp", Format::WebP, shine()});
  out.push_back({"castle_light.png", Format::Png, light()});
}

}  // namespace skingen

// The three cars (car1 ... car3) and their overlays. Each overlay is drawn at natural
// size at the standing car's position plus a fixed offset (car1: stop (111,112), light
// (131,31); car2: stop (48,101), light (223,73); car3: stop (277,91), light (0,44)),
// and car1 stands at scale 1.04, the others at 1.0. So every car is designed first,
// its lamps and wheels are known in picture pixels, and the overlays put their glows
// on those spots through the offsets.
//
// car1 drives right (faces right); car2 and car3 drive left, so they are drawn facing
// right and mirrored.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

// Paints three cars in side view and six overlays of light that are laid over them. Each car
// function works from back to front: ground shadow, wheel wells, body, glass and details, outline,
// and the wheels last. Body and window shapes are functions rather than stored paths, because
// cairo drops a path once it is filled and the same shape is needed again for clipping and
// outlining. The constants for lamps, wheels and ground are shared by the cars and draw_cars,
// which takes them through flip (for mirrored cars) and on_overlay, so a part and its glow move
// together.
constexpr double kPi = std::numbers::pi;

struct Point {
  double x, y;
};

/// Where an overlay must put something so that it lands on picture point p of a car
/// standing at `scale`, the overlay being drawn at the car position plus `offset`.
Point on_overlay(Point p, double scale, Point offset) { return {p.x * scale - offset.x, p.y * scale - offset.y}; }

void ground_shadow(Canvas& c, double x0, double x1, double ground, double depth) {
  soft(c.cr(), c.width(), c.height(), 6.0, [&](cairo_t* g) {
    // The ellipse is centred 1 px above the ground line and spans x0 to x1 before softening. For
    // car1 that is a centre of (315, 207) with a half width of 285.
    ellipse(g, (x0 + x1) / 2, ground - 1, (x1 - x0) / 2, depth);
    set_source(g, rgb(0x000000, 0.55));
    cairo_fill(g);
  });
}

/// Dark inner fender under a wheel arch cut of radius r, down to the sill line.
void wheel_well(cairo_t* cr, Point w, double r, double sill) {
  cairo_new_path(cr);
  cairo_move_to(cr, w.x - r - 1, sill);
  // The well reaches 1 px further than the arch cut into the body, so no background shows between
  // the two. It must be painted before the body, which then covers the surplus.
  cairo_line_to(cr, w.x - r - 1, w.y);
  // Angles grow clockwise on the screen because y points down, so the sweep from pi to 2 pi is the
  // upper half of the circle.
  cairo_arc(cr, w.x, w.y, r + 1, kPi, 2 * kPi);
  cairo_line_to(cr, w.x + r + 1, sill);
  cairo_close_path(cr);
  PatternPtr p = radial(w.x, w.y, r * 0.6, w.x, w.y, r);
  add_stop(p.get(), 0.0, rgb(0x050506));
  add_stop(p.get(), 1.0, rgb(0x1c1c20));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
}

// Builds the wheel as a stack of discs, each layer covering the middle of the one before: tyre,
// dish, brake, spokes, lip, hub. turn rotates the spokes in radians; the cars pass different
// values for their two wheels, so the pairs do not look stamped.
void wheel(cairo_t* cr, Point w, double r, Rgba rim, Rgba caliper, int spokes, double turn) {
  // Tyre.
  cairo_arc(cr, w.x, w.y, r, 0, 2 * kPi);
  PatternPtr tyre = radial(w.x, w.y, r * 0.6, w.x, w.y, r);
  add_stop(tyre.get(), 0.0, rgb(0x2a2a2e));
  add_stop(tyre.get(), 0.75, rgb(0x1a1a1d));
  add_stop(tyre.get(), 1.0, rgb(0x0b0b0c));
  cairo_set_source(cr, tyre.get());
  cairo_fill(cr);
  // A worn-looking sheen on the tyre's upper left shoulder, from just past nine o'clock to just
  // past twelve.
  cairo_arc(cr, w.x, w.y, r * 0.93, kPi * 1.05, kPi * 1.6);
  set_source(cr, rgb(0x5a5a62, 0.7));
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  // The rim takes 0.7 of the tyre radius. draw_cars repeats this factor when it places the rim
  // glints, so the two must change together.
  const double rr = r * 0.7;
  // Rim dish.
  cairo_arc(cr, w.x, w.y, rr, 0, 2 * kPi);
  PatternPtr dish = radial(w.x - rr * 0.3, w.y - rr * 0.4, 1, w.x, w.y, rr);
  add_stop(dish.get(), 0.0, rgb(0x4a4c52));
  add_stop(dish.get(), 1.0, rgb(0x15161a));
  cairo_set_source(cr, dish.get());
  cairo_fill(cr);
  // Brake disc and caliper behind the spokes.
  cairo_arc(cr, w.x, w.y, rr * 0.78, 0, 2 * kPi);
  set_source(cr, rgb(0x6c6e74));
  cairo_fill(cr);
  cairo_arc(cr, w.x, w.y, rr * 0.78, -kPi * 0.85, -kPi * 0.45);
  // The inner arc runs backwards, so the two arcs enclose a ring segment. A plain cairo_arc would
  // take the long way round the hub. With car1's rim radius of 29.4 the caliper lies between about
  // 14.7 and 22.9 px from the centre.
  cairo_arc_negative(cr, w.x, w.y, rr * 0.5, -kPi * 0.45, -kPi * 0.85);
  cairo_close_path(cr);
  set_source(cr, caliper);
  cairo_fill(cr);
  // Spokes: twin blades, lit from above.
  for (int i = 0; i < spokes; ++i) {
    const double a = turn + i * 2 * kPi / spokes;
    for (int k = -1; k <= 1; k += 2) {
      // Each spoke is a pair of blades 0.09 rad, about 5 degrees, to either side of its middle.
      // With 5 spokes the middles are 72 degrees apart, with 10 they are 36 degrees apart.
      const double a0 = a + k * 0.09;
      cairo_save(cr);
      cairo_translate(cr, w.x, w.y);
      cairo_rotate(cr, a0);
      cairo_new_path(cr);
      cairo_move_to(cr, rr * 0.18, -rr * 0.07);
      cairo_line_to(cr, rr * 0.98, -rr * 0.05);
      cairo_line_to(cr, rr * 0.98, rr * 0.05);
      cairo_line_to(cr, rr * 0.18, rr * 0.07);
      cairo_close_path(cr);
      // The rotation can be dropped before the fill, because cairo keeps the path points already
      // transformed and restore does not touch the path.
      cairo_restore(cr);
      // y points down, so a blade pointing up has a sine of -1 and gets lit = 1; one pointing
      // sideways gets 0.5 and one pointing down 0.
      const double lit = 0.5 + 0.5 * -std::sin(a0);
      set_source(cr, mix(darken(rim, 0.45), lighten(rim, 0.35), lit));
      cairo_fill(cr);
    }
  }
  // Rim lip and hub.
  cairo_arc(cr, w.x, w.y, rr, 0, 2 * kPi);
  PatternPtr lip = linear(w.x, w.y - rr, w.x, w.y + rr);
  add_stop(lip.get(), 0.0, lighten(rim, 0.6));
  add_stop(lip.get(), 0.5, rim);
  add_stop(lip.get(), 1.0, darken(rim, 0.5));
  cairo_set_source(cr, lip.get());
  cairo_set_line_width(cr, r * 0.07);
  cairo_stroke(cr);
  cairo_arc(cr, w.x, w.y, rr * 0.2, 0, 2 * kPi);
  // The bright spot is moved by a fixed 2 px each way, so the hub must stay larger than about 2.8
  // px in radius to contain it. The smallest here is car3's, at 5.6.
  PatternPtr hub = radial(w.x - 2, w.y - 2, 0, w.x, w.y, rr * 0.2);
  add_stop(hub.get(), 0.0, lighten(rim, 0.7));
  add_stop(hub.get(), 1.0, darken(rim, 0.3));
  cairo_set_source(cr, hub.get());
  cairo_fill(cr);
}

/// Car paint over the current path: bright sky reflection above the shoulder crease,
/// a crisp horizon line on it, and the darker ground reflection below.
void paint_body(cairo_t* cr, int width, int height, Rgba col, double top, double shoulder, double bottom,
                const std::function<void(cairo_t*)>& path) {
  path(cr);
  PatternPtr base = linear(0, top, 0, bottom);
  add_stop(base.get(), 0.0, lighten(col, 0.45));
  // The stops are heights turned into fractions of the body. For car1 (top 58, shoulder 124,
  // bottom 188) the crease is at 66 / 130 = 0.51, with neighbours at 0.46, 0.53 and 0.66. To keep
  // the stops in rising order, shoulder must be more than 6 below top and more than 20 above
  // bottom.
  add_stop(base.get(), (shoulder - 6 - top) / (bottom - top), lighten(col, 0.1));
  add_stop(base.get(), (shoulder - top) / (bottom - top), lighten(col, 0.55));
  add_stop(base.get(), (shoulder + 3 - top) / (bottom - top), col);
  add_stop(base.get(), (shoulder + 20 - top) / (bottom - top), darken(col, 0.05));
  add_stop(base.get(), 1.0, darken(col, 0.6));
  cairo_set_source(cr, base.get());
  cairo_fill(cr);
  cairo_save(cr);
  // The fill emptied the path, so it is built again for the clip that keeps the reflections on the
  // paint.
  path(cr);
  cairo_clip(cr);
  // Long soft reflections of a bright sky: lighter streaks that break up the flat colour.
  soft(cr, width, height, 7.0, [&](cairo_t* g) {
    for (int i = 0; i < 3; ++i) {
      // The streaks are centred at 22, 50 and 78 percent of the picture width, 18 px below the
      // crease. Squeezing the circle by 0.35 makes each one 96 px wide and about 34 px high.
      const double x = width * (0.22 + 0.28 * i);
      cairo_save(g);
      cairo_translate(g, x, shoulder + 18);
      cairo_scale(g, 1.0, 0.35);
      cairo_arc(g, 0, 0, 48, 0, 2 * kPi);
      cairo_restore(g);
      set_source(g, rgb(0xffffff, 0.22));
      cairo_fill(g);
    }
  });
  cairo_restore(cr);
}

void outline(cairo_t* cr, Rgba col, const std::function<void(cairo_t*)>& path) {
  // The pen is centred on the edge, so half of its 1.3 px falls outside the body. The cars call
  // this after their surface details, to redraw edges those have covered, and before the wheels.
  path(cr);
  set_source(cr, with_alpha(darken(col, 0.7), 0.85));
  cairo_set_line_width(cr, 1.3);
  cairo_stroke(cr);
}

void glass(cairo_t* cr, double top, double bottom, const std::function<void(cairo_t*)>& path, Rgba tint) {
  path(cr);
  PatternPtr g = linear(0, top, 0, bottom);
  add_stop(g.get(), 0.0, lighten(tint, 0.25));
  add_stop(g.get(), 0.6, tint);
  add_stop(g.get(), 1.0, darken(tint, 0.5));
  cairo_set_source(cr, g.get());
  cairo_fill(cr);
  // A slanted band of sky across the glass.
  cairo_save(cr);
  path(cr);
  cairo_clip(cr);
  double x0, y0, x1, y1;
  // The extents of the clip give the box around the window, so the band's position follows the
  // shape passed in: mid lies 42 percent of the way across. top and bottom serve only the gradient
  // and the band's height.
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  const double mid = x0 + (x1 - x0) * 0.42;
  cairo_new_path(cr);
  // The band is 60 px wide and leans 50 px to the left on its way down. It overshoots the glass by
  // 5 px at both ends, which the clip cuts off.
  cairo_move_to(cr, mid, top - 5);
  cairo_line_to(cr, mid + 60, top - 5);
  cairo_line_to(cr, mid + 10, bottom + 5);
  cairo_line_to(cr, mid - 50, bottom + 5);
  cairo_close_path(cr);
  set_source(cr, rgb(0xffffff, 0.16));
  cairo_fill(cr);
  cairo_new_path(cr);
  // A narrower second streak, 12 px wide, runs parallel to the first with a 10 px gap.
  cairo_move_to(cr, mid + 70, top - 5);
  cairo_line_to(cr, mid + 82, top - 5);
  cairo_line_to(cr, mid + 32, bottom + 5);
  cairo_line_to(cr, mid + 20, bottom + 5);
  cairo_close_path(cr);
  set_source(cr, rgb(0xffffff, 0.12));
  cairo_fill(cr);
  cairo_restore(cr);
}

void lamp(cairo_t* cr, const std::function<void(cairo_t*)>& path, Rgba lens, Rgba core, Point hot) {
  path(cr);
  // hot is the brightest spot and need not be the lamp's middle. The colour darkens over 22 px
  // from there; parts of the lens further away keep the darkest tone.
  PatternPtr p = radial(hot.x, hot.y, 0, hot.x, hot.y, 22);
  add_stop(p.get(), 0.0, core);
  add_stop(p.get(), 0.5, lens);
  add_stop(p.get(), 1.0, darken(lens, 0.35));
  cairo_set_source(cr, p.get());
  // The path is kept so that the stroke below can edge the same lens without calling path again.
  cairo_fill_preserve(cr);
  set_source(cr, rgb(0x101014, 0.7));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

void line(cairo_t* cr, std::initializer_list<Point> pts, Rgba c, double w) {
  bool first = true;
  // This discards any path under construction, so a caller must fill, stroke or clip its own shape
  // before calling. The round caps add half the line width beyond both end points.
  cairo_new_path(cr);
  for (Point p : pts) {
    if (first) cairo_move_to(cr, p.x, p.y); else cairo_line_to(cr, p.x, p.y);
    first = false;
  }
  set_source(cr, c);
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

/// A lamp flashing: a hot core, a halo, a horizontal lens streak, a star, and a beam
/// thrown forward (to the right for reach > 0, to the left for reach < 0).
void lamp_flash(Canvas& c, Point at, Rgba tint, double size, double reach) {
  cairo_t* cr = c.cr();
  // A reach of 0 leaves out the beam, as the red lamps of car2 and car3 do; the halo, streak and
  // stars are still drawn.
  if (reach != 0) {
    soft(cr, c.width(), c.height(), 5.0, [&](cairo_t* g) {
      const double end = at.x + reach;
      cairo_new_path(g);
      cairo_move_to(g, at.x, at.y - 5);
      // The beam opens from 11 px at the lamp to 1.1 times size at its end, more downwards than
      // upwards. For size 80 that is 28 px above the lamp and 60 px below.
      cairo_line_to(g, end, at.y - size * 0.35);
      cairo_line_to(g, end, at.y + size * 0.75);
      cairo_line_to(g, at.x, at.y + 6);
      cairo_close_path(g);
      // The gradient runs from the lamp to the far end, whichever side that is, so a negative
      // reach needs no special case.
      PatternPtr p = linear(at.x, 0, end, 0);
      add_stop(p.get(), 0.0, with_alpha(lighten(tint, 0.5), 0.75));
      add_stop(p.get(), 0.5, with_alpha(tint, 0.3));
      add_stop(p.get(), 1.0, with_alpha(tint, 0.0));
      cairo_set_source(g, p.get());
      cairo_fill(g);
    });
  }
  glow(cr, at.x, at.y, size, with_alpha(tint, 0.55), 2.2);
  glow(cr, at.x, at.y, size * 0.45, with_alpha(lighten(tint, 0.6), 0.9), 1.5);
  // Lens streak.
  cairo_save(cr);
  cairo_translate(cr, at.x, at.y);
  // Squeezing the height to 0.025 turns a round glow into a thin streak: for size 80 it reaches
  // 192 px to each side but only 4.8 px up and down. The gradient must be set while this scale is
  // active, or it would stay round.
  cairo_scale(cr, 1.0, 0.025);
  PatternPtr streak = radial(0, 0, 0, 0, 0, size * 2.4);
  add_stop(streak.get(), 0.0, with_alpha(lighten(tint, 0.7), 0.95));
  add_stop(streak.get(), 0.4, with_alpha(tint, 0.35));
  add_stop(streak.get(), 1.0, with_alpha(tint, 0.0));
  cairo_set_source(cr, streak.get());
  cairo_arc(cr, 0, 0, size * 2.4, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
  twinkle(cr, at.x, at.y, size * 0.75, with_alpha(lighten(tint, 0.7), 1.0), 0.0);
  twinkle(cr, at.x, at.y, size * 0.4, with_alpha(lighten(tint, 0.7), 0.8), kPi / 4);
}

/// A neon pool of light on the ground under a standing car, between x0 and x1.
void underglow(Canvas& c, double x0, double x1, double ground, double sill, Rgba neon) {
  cairo_t* cr = c.cr();
  soft(cr, c.width(), c.height(), 9.0, [&](cairo_t* g) {
    // The pool reaches 10 px past x0 and x1 on both sides, so the overlay needs that much room
    // plus the softening.
    ellipse(g, (x0 + x1) / 2, ground, (x1 - x0) / 2 + 10, 18);
    set_source(g, with_alpha(neon, 0.7));
    cairo_fill(g);
  });
  soft(cr, c.width(), c.height(), 3.0, [&](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, x0 + 10, sill + 2);
    cairo_line_to(g, x1 - 10, sill + 2);
    set_source(g, with_alpha(lighten(neon, 0.6), 0.95));
    cairo_set_line_width(g, 3.0);
    cairo_set_line_cap(g, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(g);
  });
}

/// A glint running along the upper rim of a polished wheel, plus its star.
void rim_glint(Canvas& c, Point w, double r) {
  cairo_t* cr = c.cr();
  soft(cr, c.width(), c.height(), 1.5, [&](cairo_t* g) {
    // r is the radius of the rim, not of the tyre, already scaled to the standing car.
    cairo_arc(g, w.x, w.y, r, kPi * 1.1, kPi * 1.55);
    set_source(g, rgb(0xffffff, 0.85));
    cairo_set_line_width(g, 2.5);
    cairo_stroke(g);
  });
  // The star sits on the arc: (0.5, 0.85) has length 0.99, and its direction of about 1.33 pi is
  // the middle of the sweep from 1.1 pi to 1.55 pi.
  twinkle(cr, w.x - r * 0.5, w.y - r * 0.85, 13, rgb(0xffffff, 0.95), 0.2);
}

// ---- car1: a red sports coupe, 620 x 230, facing right ----------------------------

constexpr int kCar1W = 620, kCar1H = 232;
// The ground is where the tyres touch it: wheel centre 166 plus tyre radius 42. Moving a wheel or
// changing its size means changing this as well; car2 (186 + 44) and car3 (168 + 40) keep the same
// sum.
constexpr double kCar1Ground = 208;
constexpr Point kCar1Rear{132, 166}, kCar1Front{492, 166};
constexpr double kCar1Tyre = 42;
// Both the lens in car1 and the flash in draw_cars use this point, so the two stay aligned.
constexpr Point kCar1Headlight{590, 127};

// Runs along the sill from tail to nose, cutting out both wheel arches, then up the nose and back
// over the roof to the tail. The details in car1 are placed by hand against these coordinates and
// do not follow a change here.
void car1_body_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 36, 188);
  cairo_line_to(cr, 80, 188);
  cairo_line_to(cr, 80, 170);
  // The arch radius of 52 leaves 10 px around the 42 px tyre and must equal the radius passed to
  // wheel_well in car1. Cairo adds the straight line from the current point to the start of the
  // arc.
  cairo_arc(cr, kCar1Rear.x, kCar1Rear.y, 52, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 184, 188);
  cairo_line_to(cr, 440, 188);
  cairo_line_to(cr, 440, 170);
  cairo_arc(cr, kCar1Front.x, kCar1Front.y, 52, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 545, 188);
  cairo_curve_to(cr, 580, 188, 600, 186, 606, 176);
  cairo_curve_to(cr, 612, 162, 612, 146, 606, 136);
  cairo_curve_to(cr, 598, 124, 560, 116, 520, 110);
  cairo_curve_to(cr, 480, 104, 450, 102, 424, 100);
  cairo_curve_to(cr, 390, 80, 360, 64, 330, 60);
  cairo_curve_to(cr, 290, 55, 250, 56, 220, 64);
  cairo_curve_to(cr, 180, 76, 130, 96, 70, 106);
  cairo_curve_to(cr, 50, 108, 30, 108, 18, 112);
  cairo_curve_to(cr, 10, 120, 10, 150, 14, 168);
  cairo_curve_to(cr, 18, 180, 26, 188, 36, 188);
  cairo_close_path(cr);
}

void car1_glass_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 168, 100);
  cairo_curve_to(cr, 200, 86, 230, 72, 262, 67);
  cairo_curve_to(cr, 290, 63, 320, 64, 338, 67);
  cairo_curve_to(cr, 360, 74, 385, 88, 405, 101);
  cairo_line_to(cr, 300, 104);
  cairo_close_path(cr);
}

Canvas car1() {
  Canvas c(kCar1W, kCar1H);
  cairo_t* cr = c.cr();
  const Rgba red = rgb(0xd3121f);
  ground_shadow(c, 30, 600, kCar1Ground, 11);
  // The wells lie beneath the body and show through its arches, so they have to be painted before
  // paint_body.
  wheel_well(cr, kCar1Rear, 52, 188);
  wheel_well(cr, kCar1Front, 52, 188);
  paint_body(cr, kCar1W, kCar1H, red, 58, 124, 188, car1_body_path);
  // Side skirt and rear diffuser in carbon black.
  cairo_new_path(cr);
  cairo_move_to(cr, 186, 176);
  cairo_curve_to(cr, 300, 172, 380, 172, 438, 176);
  cairo_line_to(cr, 438, 188);
  cairo_line_to(cr, 186, 188);
  cairo_close_path(cr);
  set_source(cr, rgb(0x18181c));
  cairo_fill(cr);
  // Side intake ahead of the rear wheel.
  cairo_new_path(cr);
  cairo_move_to(cr, 196, 128);
  cairo_curve_to(cr, 230, 126, 262, 132, 272, 150);
  cairo_curve_to(cr, 250, 160, 220, 164, 196, 160);
  cairo_curve_to(cr, 190, 150, 190, 136, 196, 128);
  cairo_close_path(cr);
  PatternPtr intake = linear(0, 126, 0, 164);
  add_stop(intake.get(), 0.0, rgb(0x050507));
  add_stop(intake.get(), 1.0, rgb(0x2a2a30));
  cairo_set_source(cr, intake.get());
  cairo_fill(cr);
  glass(cr, 60, 104, car1_glass_path, rgb(0x1b2433));
  // B-pillar.
  line(cr, {{300, 64}, {302, 103}}, rgb(0x101014), 5);
  // Door seam and handle.
  line(cr, {{404, 104}, {410, 140}, {404, 176}}, with_alpha(darken(red, 0.6), 0.7), 1.2);
  line(cr, {{278, 106}, {276, 150}, {286, 176}}, with_alpha(darken(red, 0.6), 0.7), 1.2);
  // The handle is a dark stroke with a thin light one 1 px higher, which makes it look raised.
  line(cr, {{330, 121}, {354, 121}}, rgb(0x3a0508, 0.8), 3.2);
  line(cr, {{331, 120}, {353, 120}}, rgb(0xffb0b0, 0.5), 1.0);
  // Mirror.
  cairo_new_path(cr);
  cairo_move_to(cr, 398, 104);
  cairo_curve_to(cr, 400, 92, 420, 90, 428, 96);
  cairo_curve_to(cr, 430, 104, 420, 110, 404, 110);
  cairo_close_path(cr);
  PatternPtr mirror = linear(0, 90, 0, 110);
  add_stop(mirror.get(), 0.0, lighten(red, 0.4));
  add_stop(mirror.get(), 1.0, darken(red, 0.3));
  cairo_set_source(cr, mirror.get());
  cairo_fill(cr);
  // Ducktail lip.
  line(cr, {{16, 111}, {60, 106}}, rgb(0xffd0d0, 0.55), 1.2);
  // Lamps.
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 560, 119);
    cairo_curve_to(g, 580, 120, 598, 124, 606, 133);
    cairo_curve_to(g, 596, 136, 575, 134, 556, 126);
    cairo_close_path(g);
  }, rgb(0xdfe9f2), rgb(0xffffff), kCar1Headlight);
  // The tail lamp's bright spot is a plain number, unlike the headlight's, because no overlay of
  // car1 refers to it.
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 13, 122);
    cairo_curve_to(g, 26, 118, 44, 117, 56, 118);
    cairo_curve_to(g, 50, 126, 30, 130, 12, 132);
    cairo_close_path(g);
  }, rgb(0xb00d18), rgb(0xff5a5a), {20, 124});
  // Front intake.
  cairo_new_path(cr);
  cairo_move_to(cr, 572, 160);
  cairo_curve_to(cr, 590, 158, 604, 160, 609, 164);
  cairo_curve_to(cr, 606, 174, 594, 178, 572, 176);
  cairo_close_path(cr);
  set_source(cr, rgb(0x0c0c0f));
  cairo_fill(cr);
  outline(cr, red, car1_body_path);
  // The wheels come last so that the tyres stand in front of the dark wells and the body outline.
  wheel(cr, kCar1Rear, kCar1Tyre, rgb(0xc8ccd2), rgb(0xf2c418), 5, 0.3);
  wheel(cr, kCar1Front, kCar1Tyre, rgb(0xc8ccd2), rgb(0xf2c418), 5, 0.9);
  return c;
}

// ---- car2: a pearl-white saloon, 640 x 252, drawn facing right then mirrored ------

constexpr int kCar2W = 640, kCar2H = 252;
constexpr double kCar2Ground = 230;
// These points, like the lamp positions below, belong to the design that faces right. In the
// finished picture x becomes 640 - x, so the rear wheel stands at 500 and the front wheel at 134.
constexpr Point kCar2Rear{140, 186}, kCar2Front{506, 186};
constexpr double kCar2Tyre = 44;
constexpr Point kCar2Taillight{30, 142};
// car2 draws no lens here; the point is used by the light overlay alone, for a smaller second
// flash near the upper edge of the tail.
constexpr Point kCar2LipLight{58, 125};

void car2_body_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 34, 208);
  cairo_line_to(cr, 86, 208);
  cairo_line_to(cr, 86, 190);
  // Arch radius 54, 10 px more than the tyre, and again the same value that car2 passes to
  // wheel_well.
  cairo_arc(cr, kCar2Rear.x, kCar2Rear.y, 54, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 194, 208);
  cairo_line_to(cr, 452, 208);
  cairo_line_to(cr, 452, 190);
  cairo_arc(cr, kCar2Front.x, kCar2Front.y, 54, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 560, 208);
  cairo_curve_to(cr, 590, 208, 612, 206, 620, 196);
  cairo_curve_to(cr, 628, 184, 630, 160, 626, 150);
  cairo_curve_to(cr, 622, 140, 610, 136, 590, 134);
  cairo_curve_to(cr, 540, 130, 500, 128, 468, 126);
  cairo_curve_to(cr, 440, 110, 410, 92, 388, 84);
  cairo_curve_to(cr, 340, 76, 280, 76, 236, 80);
  cairo_curve_to(cr, 210, 90, 180, 110, 158, 120);
  cairo_curve_to(cr, 120, 122, 70, 122, 42, 124);
  cairo_curve_to(cr, 28, 126, 22, 136, 20, 152);
  cairo_curve_to(cr, 18, 172, 20, 196, 34, 208);
  cairo_close_path(cr);
}

void car2_glass_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 178, 122);
  cairo_curve_to(cr, 200, 110, 222, 96, 242, 89);
  cairo_curve_to(cr, 290, 84, 340, 84, 384, 90);
  cairo_curve_to(cr, 410, 100, 436, 114, 452, 126);
  cairo_close_path(cr);
}

Canvas car2() {
  Canvas c(kCar2W, kCar2H);
  cairo_t* cr = c.cr();
  const Rgba pearl = rgb(0xe4e6ea);
  ground_shadow(c, 26, 626, kCar2Ground, 12);
  wheel_well(cr, kCar2Rear, 54, 208);
  wheel_well(cr, kCar2Front, 54, 208);
  paint_body(cr, kCar2W, kCar2H, pearl, 76, 140, 208, car2_body_path);
  glass(cr, 84, 126, car2_glass_path, rgb(0x232c3a));
  // Window trim, beltline chrome and pillars.
  car2_glass_path(cr);
  // glass has used up its path, so the window shape is laid down once more and stroked as a chrome
  // frame.
  set_source(cr, rgb(0xd8dde4));
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  line(cr, {{322, 86}, {324, 126}}, rgb(0x15181e), 7);
  // A bright line with a thin grey one 2 px below it reads as a raised strip. The twinkle that
  // draw_cars places at design point (300, 134) falls on this strip.
  line(cr, {{150, 131}, {600, 137}}, rgb(0xf4f7fa, 0.9), 2.0);
  line(cr, {{150, 133}, {600, 139}}, rgb(0x8a9098, 0.6), 1.0);
  // Doors, handles, rocker chrome.
  const Rgba seam = rgb(0x6e747c, 0.7);
  line(cr, {{324, 128}, {326, 206}}, seam, 1.2);
  line(cr, {{454, 128}, {460, 170}, {452, 198}}, seam, 1.2);
  line(cr, {{194, 126}, {196, 196}}, seam, 1.2);
  for (double hx : {262.0, 392.0}) {
    line(cr, {{hx, 148}, {hx + 26, 148}}, rgb(0x9aa0a8), 3.4);
    line(cr, {{hx + 1, 147}, {hx + 25, 147}}, rgb(0xffffff), 1.0);
  }
  line(cr, {{196, 198}, {450, 198}}, rgb(0xcfd5dc), 2.0);
  // Mirror.
  cairo_new_path(cr);
  cairo_move_to(cr, 440, 122);
  cairo_curve_to(cr, 444, 108, 466, 106, 474, 114);
  cairo_curve_to(cr, 474, 122, 462, 128, 446, 128);
  cairo_close_path(cr);
  PatternPtr mirror = linear(0, 106, 0, 128);
  add_stop(mirror.get(), 0.0, rgb(0xffffff));
  add_stop(mirror.get(), 1.0, rgb(0xa4a9b0));
  cairo_set_source(cr, mirror.get());
  cairo_fill(cr);
  // Grille: chrome bars at the nose.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 610, 152);
  cairo_line_to(cr, 628, 154);
  cairo_line_to(cr, 628, 184);
  cairo_line_to(cr, 612, 184);
  cairo_close_path(cr);
  set_source(cr, rgb(0x1a1c20));
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  // The bars run from x = 604 to 632, wider than the grille, and the clip trims them to its
  // slanted sides. The cast is needed because an int variable may not be narrowed to double inside
  // braces.
  for (int y = 155; y < 186; y += 5) line(cr, {{604, static_cast<double>(y)}, {632, y + 1.0}}, rgb(0xdfe4ea), 1.6);
  cairo_restore(cr);
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 572, 138);
    cairo_curve_to(g, 592, 138, 614, 140, 624, 148);
    cairo_curve_to(g, 614, 152, 590, 152, 570, 148);
    cairo_close_path(g);
  }, rgb(0xe2ecf6), rgb(0xffffff), {610, 144});
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 20, 134);
    cairo_curve_to(g, 34, 130, 52, 130, 66, 132);
    cairo_curve_to(g, 60, 144, 40, 150, 20, 152);
    cairo_close_path(g);
  }, rgb(0xa80c18), rgb(0xff6060), kCar2Taillight);
  outline(cr, rgb(0x9aa2ac), car2_body_path);
  wheel(cr, kCar2Rear, kCar2Tyre, rgb(0xdadde2), rgb(0x30343a), 6, 0.2);
  wheel(cr, kCar2Front, kCar2Tyre, rgb(0xdadde2), rgb(0x30343a), 6, 0.7);
  // The mirroring is the last step, so everything above is written for a car facing right. Whoever
  // uses these coordinates with the finished picture must pass them through flip.
  return mirrored(c);
}

// ---- car3: a gold supercar, 650 x 232, drawn facing right then mirrored ------------
// Its nose keeps a clear margin in front, so the headlight flash (overlay at (0,44))
// has room to spread before the car.

constexpr int kCar3W = 650, kCar3H = 232;
constexpr double kCar3Ground = 208;
constexpr Point kCar3Rear{120, 168}, kCar3Front{452, 168};
constexpr double kCar3Tyre = 40;
constexpr Point kCar3Headlight{532, 146};
constexpr Point kCar3Taillight{16, 124};
// The pipe is drawn 6 px further in than this point, which marks the outer end of the pipe and the
// root of the flames.
constexpr Point kCar3Exhaust{18, 176};

// Same course as car1's outline, but the nose ends at about x = 554 in a picture 650 wide. After
// mirroring, that leaves the free space in front of the car that the headlight beam needs.
void car3_body_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 24, 188);
  cairo_line_to(cr, 70, 188);
  cairo_line_to(cr, 70, 172);
  // Arch radius 50 for a 40 px tyre; the wheel_well calls in car3 use the same 50.
  cairo_arc(cr, kCar3Rear.x, kCar3Rear.y, 50, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 170, 188);
  cairo_line_to(cr, 402, 188);
  cairo_line_to(cr, 402, 172);
  cairo_arc(cr, kCar3Front.x, kCar3Front.y, 50, kPi * 1.02, kPi * 1.98);
  cairo_line_to(cr, 502, 188);
  cairo_curve_to(cr, 530, 188, 548, 184, 552, 172);
  cairo_curve_to(cr, 556, 162, 554, 152, 546, 146);
  cairo_curve_to(cr, 520, 136, 460, 124, 404, 114);
  cairo_curve_to(cr, 370, 98, 340, 88, 312, 84);
  cairo_curve_to(cr, 280, 81, 250, 82, 228, 86);
  cairo_curve_to(cr, 180, 94, 110, 104, 60, 106);
  cairo_curve_to(cr, 36, 107, 16, 108, 10, 114);
  cairo_curve_to(cr, 6, 130, 8, 160, 12, 176);
  cairo_curve_to(cr, 14, 184, 18, 188, 24, 188);
  cairo_close_path(cr);
}

void car3_glass_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 196, 110);
  cairo_curve_to(cr, 214, 98, 236, 91, 258, 89);
  cairo_curve_to(cr, 290, 87, 316, 90, 334, 95);
  cairo_curve_to(cr, 354, 102, 372, 110, 386, 116);
  cairo_curve_to(cr, 320, 116, 250, 114, 196, 110);
  cairo_close_path(cr);
}

Canvas car3() {
  Canvas c(kCar3W, kCar3H);
  cairo_t* cr = c.cr();
  const Rgba gold = rgb(0xe3a414);
  ground_shadow(c, 16, 560, kCar3Ground, 10);
  wheel_well(cr, kCar3Rear, 50, 188);
  wheel_well(cr, kCar3Front, 50, 188);
  paint_body(cr, kCar3W, kCar3H, gold, 82, 128, 188, car3_body_path);
  // Big side intake with fins, the mark of a mid-engined car.
  cairo_new_path(cr);
  cairo_move_to(cr, 178, 126);
  cairo_curve_to(cr, 210, 120, 250, 122, 276, 130);
  cairo_curve_to(cr, 262, 150, 240, 166, 196, 170);
  cairo_curve_to(cr, 180, 158, 174, 140, 178, 126);
  cairo_close_path(cr);
  PatternPtr intake = linear(0, 120, 0, 170);
  add_stop(intake.get(), 0.0, rgb(0x040405));
  add_stop(intake.get(), 1.0, rgb(0x26262c));
  cairo_set_source(cr, intake.get());
  // The shape is kept after the fill because it becomes the clip for the fins, which run from x =
  // 176 to 280 and would otherwise stick out over the paint.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  for (int i = 0; i < 5; ++i) {
    // The five fins start at y = 132, 140, 148, 156 and 164 and rise by 4 px towards the front.
    const double y = 132 + i * 8;
    line(cr, {{176, y}, {280, y - 4}}, rgb(0x3c3c44), 2.0);
  }
  cairo_restore(cr);
  // Carbon sill and diffuser.
  cairo_new_path(cr);
  cairo_move_to(cr, 172, 178);
  cairo_curve_to(cr, 260, 174, 340, 174, 400, 178);
  cairo_line_to(cr, 400, 188);
  cairo_line_to(cr, 172, 188);
  cairo_close_path(cr);
  set_source(cr, rgb(0x141418));
  cairo_fill(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 12, 168);
  cairo_line_to(cr, 66, 168);
  cairo_line_to(cr, 66, 188);
  cairo_line_to(cr, 24, 188);
  cairo_curve_to(cr, 16, 186, 12, 178, 12, 168);
  cairo_close_path(cr);
  set_source(cr, rgb(0x141418));
  cairo_fill(cr);
  // A light ring with a smaller dark ellipse on the same centre gives an open pipe. Both must
  // follow the black diffuser, which would cover them.
  ellipse(cr, kCar3Exhaust.x + 6, kCar3Exhaust.y, 6, 5);
  set_source(cr, rgb(0x9a9ea6));
  cairo_fill(cr);
  ellipse(cr, kCar3Exhaust.x + 6, kCar3Exhaust.y, 3.5, 3);
  set_source(cr, rgb(0x050505));
  cairo_fill(cr);
  glass(cr, 86, 118, car3_glass_path, rgb(0x18202c));
  line(cr, {{300, 88}, {306, 114}}, rgb(0x121216), 4);
  // Door seam, mirror.
  line(cr, {{392, 118}, {398, 150}, {396, 180}}, with_alpha(darken(gold, 0.6), 0.7), 1.2);
  cairo_new_path(cr);
  cairo_move_to(cr, 378, 114);
  cairo_curve_to(cr, 382, 102, 402, 100, 410, 106);
  cairo_curve_to(cr, 410, 114, 398, 118, 384, 118);
  cairo_close_path(cr);
  set_source(cr, rgb(0x141418));
  cairo_fill(cr);
  // Rear wing on two struts.
  line(cr, {{44, 106}, {40, 92}}, rgb(0x141418), 3);
  line(cr, {{84, 104}, {82, 92}}, rgb(0x141418), 3);
  // The wing is painted after its struts, whose upper ends at y = 92 lie inside the blade and are
  // hidden by it.
  cairo_new_path(cr);
  cairo_move_to(cr, 14, 90);
  cairo_line_to(cr, 100, 86);
  cairo_line_to(cr, 102, 92);
  cairo_line_to(cr, 16, 96);
  cairo_close_path(cr);
  set_source(cr, rgb(0x18181c));
  cairo_fill(cr);
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 508, 138);
    cairo_curve_to(g, 524, 140, 540, 144, 548, 150);
    cairo_curve_to(g, 536, 152, 518, 150, 504, 144);
    cairo_close_path(g);
  }, rgb(0xe2ecf6), rgb(0xffffff), kCar3Headlight);
  lamp(cr, [](cairo_t* g) {
    cairo_new_path(g);
    cairo_move_to(g, 9, 118);
    cairo_curve_to(g, 24, 114, 48, 112, 60, 112);
    cairo_curve_to(g, 52, 120, 30, 126, 8, 130);
    cairo_close_path(g);
  }, rgb(0xb00d18), rgb(0xff5a5a), kCar3Taillight);
  outline(cr, gold, car3_body_path);
  wheel(cr, kCar3Rear, kCar3Tyre, rgb(0x2c2c30), rgb(0xd01818), 10, 0.1);
  wheel(cr, kCar3Front, kCar3Tyre, rgb(0x2c2c30), rgb(0xd01818), 10, 0.4);
  return mirrored(c);
}

/// A point of a mirrored car's design (drawn facing right) in the final picture.
Point flip(Point p, int width) { return {width - p.x, p.y}; }

/// Exhaust flames shooting out backwards (to the right) from `at`.
void exhaust_flame(Canvas& c, Point at) {
  cairo_t* cr = c.cr();
  soft(cr, c.width(), c.height(), 3.0, [&](cairo_t* g) {
    for (int k = 0; k < 3; ++k) {
      // Three tongues from the same root, 38, 29 and 20 px long and ever thinner. The largest and
      // reddest comes first, so the pale core ends up on top.
      const double len = 38 - k * 9;
      const double half = 9 - k * 2.5;
      cairo_new_path(g);
      cairo_move_to(g, at.x, at.y - half * 0.6);
      cairo_curve_to(g, at.x + len * 0.4, at.y - half * 1.4, at.x + len * 0.8, at.y - half * 0.5, at.x + len, at.y);
      cairo_curve_to(g, at.x + len * 0.8, at.y + half * 0.5, at.x + len * 0.4, at.y + half * 1.2, at.x, at.y + half * 0.6);
      cairo_close_path(g);
      const Rgba cols[3] = {rgb(0xff4a10, 0.95), rgb(0xffa020, 1.0), rgb(0xfff6c0, 1.0)};
      // The gradient is as long as its own tongue, so each one fades out exactly at its tip.
      PatternPtr p = linear(at.x, 0, at.x + len, 0);
      add_stop(p.get(), 0.0, cols[k]);
      add_stop(p.get(), 1.0, with_alpha(cols[k], 0.0));
      cairo_set_source(g, p.get());
      cairo_fill(g);
    }
  });
  glow(cr, at.x + 4, at.y, 18, rgb(0xffb040, 0.8));
  glow(cr, at.x + 2, at.y, 6, rgb(0xffffff, 1.0), 1.0);
  // The generator is created here from a constant, so the sparks do not depend on what was drawn
  // before.
  Rng rng(0x5eed);
  for (int i = 0; i < 8; ++i) {
    glow(cr, at.x + rng.range(14, 40), at.y + rng.range(-10, 8), rng.range(1.2, 2.4), rgb(0xffd060, 0.95), 1.0);
  }
}

}  // namespace

void draw_cars(Pictures& out) {
  // car1 stands at scale 1.04.
  const double s1 = 1.04;
  // These offsets are the places where the overlays are shown relative to the car. They must match
  // the ones used on the stage, or all lights of car1 shift off their parts.
  const Point car1_light_at{131, 31};
  const Point car1_stop_at{111, 112};

  Canvas car1_light(660, 200);
  // The headlight (590, 127) becomes (590 * 1.04 - 131, 127 * 1.04 - 31) = (482.6, 101.1). With a
  // reach of 170 the beam ends at 652.6, just inside the 660 px canvas.
  lamp_flash(car1_light, on_overlay(kCar1Headlight, s1, car1_light_at), rgb(0xcfe6ff), 80, 170);

  Canvas car1_t1(520, 150);
  // Where one coordinate is wanted, the other is passed as 0 and ignored. The pool spans 13.8 to
  // 481.8 on the ground at y = 104.3, and the sill is at 83.5.
  underglow(car1_t1, on_overlay({120, 0}, s1, car1_stop_at).x, on_overlay({570, 0}, s1, car1_stop_at).x,
            on_overlay({0, kCar1Ground}, s1, car1_stop_at).y, on_overlay({0, 188}, s1, car1_stop_at).y,
            rgb(0xff2bd6));
  // The rim radius grows with the car: 42 * 0.7 * 1.04 is about 30.6 px.
  rim_glint(car1_t1, on_overlay(kCar1Rear, s1, car1_stop_at), kCar1Tyre * 0.7 * s1);
  rim_glint(car1_t1, on_overlay(kCar1Front, s1, car1_stop_at), kCar1Tyre * 0.7 * s1);
  // The star lands at about (255, 17), on the door handle near its front end.
  twinkle(car1_t1.cr(), on_overlay({352, 124}, s1, car1_stop_at).x, on_overlay({352, 124}, s1, car1_stop_at).y, 16,
          rgb(0xffffff, 0.9), 0.0);
  twinkle(car1_t1.cr(), on_overlay({530, 112}, s1, car1_stop_at).x, on_overlay({530, 112}, s1, car1_stop_at).y, 10,
          rgb(0xffffff, 0.8), 0.4);

  // car2 and car3 stand at scale 1.0; their designs face right and are mirrored.
  const Point car2_light_at{223, 73};
  const Point car2_stop_at{48, 101};
  Canvas car2_light(500, 170);
  // Mirror first, then shift: (30, 142) flips to (610, 142) and lands at (387, 69). Subtracting
  // the offset before the flip would put the light on the wrong side.
  lamp_flash(car2_light, on_overlay(flip(kCar2Taillight, kCar2W), 1.0, car2_light_at), rgb(0xff2a2a), 64, 0);
  lamp_flash(car2_light, on_overlay(flip(kCar2LipLight, kCar2W), 1.0, car2_light_at), rgb(0xff3030), 26, 0);
  Canvas car2_t1(560, 160);
  // 84 and 560 are already positions in the mirrored picture, so they are not flipped. The pool
  // runs from 36 to 512 in the overlay.
  underglow(car2_t1, on_overlay({84, 0}, 1.0, car2_stop_at).x, on_overlay({560, 0}, 1.0, car2_stop_at).x,
            on_overlay({0, kCar2Ground}, 1.0, car2_stop_at).y, on_overlay({0, 208}, 1.0, car2_stop_at).y,
            rgb(0x27b8ff));
  rim_glint(car2_t1, on_overlay(flip(kCar2Rear, kCar2W), 1.0, car2_stop_at), kCar2Tyre * 0.7);
  rim_glint(car2_t1, on_overlay(flip(kCar2Front, kCar2W), 1.0, car2_stop_at), kCar2Tyre * 0.7);
  {
    const Point chrome = on_overlay(flip({300, 134}, kCar2W), 1.0, car2_stop_at);
    twinkle(car2_t1.cr(), chrome.x, chrome.y, 16, rgb(0xffffff, 0.95), 0.0);
    const Point roof = on_overlay(flip({300, 80}, kCar2W), 1.0, car2_stop_at);
    // The roof point lies above the overlay, at 80 - 101 = -21, so the star is held at y = 8 to
    // remain visible.
    twinkle(car2_t1.cr(), roof.x, std::max(8.0, roof.y), 11, rgb(0xffffff, 0.85), 0.5);
  }

  const Point car3_light_at{0, 44};
  const Point car3_stop_at{277, 91};
  Canvas car3_light(420, 200);
  // The headlight flips to (118, 146) and lands at (118, 102). The car faces left, hence the
  // negative reach: the beam ends at x = 6, inside the overlay's left edge.
  lamp_flash(car3_light, on_overlay(flip(kCar3Headlight, kCar3W), 1.0, car3_light_at), rgb(0xd6ecff), 70, -112);
  Canvas car3_t1(398, 150);
  // The overlay starts mid-car, so instead of an underglow the supercar revs: brake
  // lights, a rim glint and flames from the exhaust, with a warm pool on the ground.
  {
    // The exhaust lands at (355, 85). The longest flame adds 38 px and ends at 393 of the 398 px
    // available, so a longer flame needs a wider canvas.
    const Point tail = on_overlay(flip(kCar3Exhaust, kCar3W), 1.0, car3_stop_at);
    const double ground = on_overlay({0, kCar3Ground}, 1.0, car3_stop_at).y;
    soft(car3_t1.cr(), car3_t1.width(), car3_t1.height(), 8.0, [&](cairo_t* g) {
      // The warm patch is centred 30 px in front of the pipe, under the tail, and spans x = 265 to
      // 385 at ground height 117.
      ellipse(g, tail.x - 30, ground, 60, 8);
      set_source(g, rgb(0xff5a1a, 0.5));
      cairo_fill(g);
    });
  }
  // Only the rear wheel gets a glint: it lands at x = 253, while the front wheel would be at 198 -
  // 277 = -79, outside the overlay.
  rim_glint(car3_t1, on_overlay(flip(kCar3Rear, kCar3W), 1.0, car3_stop_at), kCar3Tyre * 0.7);
  lamp_flash(car3_t1, on_overlay(flip(kCar3Taillight, kCar3W), 1.0, car3_stop_at), rgb(0xff2020), 30, 0);
  exhaust_flame(car3_t1, on_overlay(flip(kCar3Exhaust, kCar3W), 1.0, car3_stop_at));

  out.push_back({"car1.webp", Format::WebP, car1()});
  out.push_back({"car2.webp", Format::WebP, car2()});
  out.push_back({"car3.webp", Format::WebP, car3()});
  // The overlays are moved into the list, so all drawing on them has to be finished by this point.
  out.push_back({"car1_light.webp", Format::WebP, std::move(car1_light)});
  out.push_back({"car2_light.webp", Format::WebP, std::move(car2_light)});
  out.push_back({"car3_light.webp", Format::WebP, std::move(car3_light)});
  out.push_back({"car1_t1.webp", Format::WebP, std::move(car1_t1)});
  out.push_back({"car2_t1.webp", Format::WebP, std::move(car2_t1)});
  out.push_back({"car3_t1.webp", Format::WebP, std::move(car3_t1)});
}

}  // namespace skingen

// The plane effect: a cloud bank (cloud.webp, 1000 x 300, drawn bottom-aligned and
// scrolled up and left by up to 33 pixels, soft on every side the stage shows) and a jet (plane.webp, 360 x 180) flying
// right, seen a little from above, drawn from half size up to 1.62 times.

#include <algorithm>
#include <cmath>

#include "tools/skingen/clouds.h"
#include "tools/skingen/rng.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

const Rgba kAccent = rgb(0xe8308c);
const Rgba kAccent2 = rgb(0x6a3ad8);

void fuselage_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, 352, 104);
  cairo_curve_to(cr, 350, 92, 338, 80, 314, 78);
  cairo_line_to(cr, 96, 76);
  cairo_curve_to(cr, 70, 76, 40, 70, 18, 74);
  cairo_curve_to(cr, 14, 80, 16, 88, 24, 94);
  cairo_curve_to(cr, 50, 110, 80, 124, 112, 126);
  cairo_line_to(cr, 318, 126);
  cairo_curve_to(cr, 340, 124, 352, 114, 352, 104);
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts) {
  cairo_new_path(cr);
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
}

void fill_gradient(cairo_t* cr, double x0, double y0, double x1, double y1, Rgba a, Rgba b) {
  PatternPtr p = linear(x0, y0, x1, y1);
  add_stop(p.get(), 0.0, a);
  add_stop(p.get(), 1.0, b);
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
}

Canvas plane() {
  Canvas c(360, 180);
  cairo_t* cr = c.cr();
  // Far wing, seen above the fuselage, in shade.
  polygon(cr, {{226, 80}, {150, 30}, {134, 30}, {176, 80}});
  fill_gradient(cr, 140, 30, 220, 80, rgb(0xa9b3c4), rgb(0xd8dee8));
  // Far tailplane.
  polygon(cr, {{70, 78}, {40, 56}, {30, 56}, {44, 78}});
  fill_gradient(cr, 30, 56, 70, 78, rgb(0xaab4c6), rgb(0xd0d6e0));
  // Fin.
  polygon(cr, {{108, 78}, {56, 8}, {30, 6}, {36, 76}});
  fill_gradient(cr, 30, 6, 108, 78, kAccent2, kAccent);
  cairo_save(cr);
  polygon(cr, {{108, 78}, {56, 8}, {30, 6}, {36, 76}});
  cairo_clip(cr);
  polygon(cr, {{40, 6}, {50, 6}, {96, 78}, {86, 78}});
  set_source(cr, rgb(0xffffff, 0.16));
  cairo_fill(cr);
  cairo_restore(cr);
  // A white heart on the fin.
  cairo_save(cr);
  cairo_translate(cr, 60, 44);
  cairo_scale(cr, 0.85, 0.85);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 6);
  cairo_curve_to(cr, -14, -4, -8, -16, 0, -8);
  cairo_curve_to(cr, 8, -16, 14, -4, 0, 6);
  cairo_close_path(cr);
  set_source(cr, rgb(0xffffff, 0.95));
  cairo_fill(cr);
  cairo_restore(cr);
  // Fuselage: white, rounded by a vertical gradient, with a crisp top highlight.
  fuselage_path(cr);
  PatternPtr body = linear(0, 76, 0, 126);
  add_stop(body.get(), 0.0, rgb(0xe8edf4));
  add_stop(body.get(), 0.18, rgb(0xffffff));
  add_stop(body.get(), 0.55, rgb(0xf0f3f7));
  add_stop(body.get(), 0.85, rgb(0xc4cbd6));
  add_stop(body.get(), 1.0, rgb(0x9aa3b2));
  cairo_set_source(cr, body.get());
  cairo_fill(cr);
  cairo_save(cr);
  fuselage_path(cr);
  cairo_clip(cr);
  // Cheat line: accent stripes along the lower side.
  cairo_new_path(cr);
  cairo_move_to(cr, 360, 108);
  cairo_curve_to(cr, 250, 106, 150, 106, 20, 84);
  cairo_line_to(cr, 20, 92);
  cairo_curve_to(cr, 150, 114, 250, 114, 360, 116);
  cairo_close_path(cr);
  fill_gradient(cr, 20, 0, 360, 0, kAccent2, kAccent);
  cairo_new_path(cr);
  cairo_move_to(cr, 360, 118);
  cairo_curve_to(cr, 250, 117, 150, 117, 20, 96);
  cairo_line_to(cr, 20, 99);
  cairo_curve_to(cr, 150, 120, 250, 120, 360, 121);
  cairo_close_path(cr);
  set_source(cr, rgb(0xf5c43c));
  cairo_fill(cr);
  cairo_restore(cr);
  fuselage_path(cr);
  set_source(cr, rgb(0x5a6272, 0.8));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Windows.
  for (double x = 118; x < 300; x += 11.5) {
    rounded_rect(cr, x, 88, 6, 8, 3);
  }
  fill_gradient(cr, 0, 88, 0, 96, rgb(0x2c3a52), rgb(0x0e1626));
  // Cockpit glass and door.
  cairo_new_path(cr);
  cairo_move_to(cr, 318, 86);
  cairo_curve_to(cr, 330, 84, 340, 86, 346, 94);
  cairo_line_to(cr, 326, 95);
  cairo_close_path(cr);
  fill_gradient(cr, 318, 84, 346, 95, rgb(0x33425c), rgb(0x0d1422));
  rounded_rect(cr, 300, 86, 11, 24, 3);
  set_source(cr, rgb(0x7a8496, 0.8));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // Near tailplane.
  polygon(cr, {{78, 100}, {34, 132}, {18, 134}, {40, 98}});
  fill_gradient(cr, 18, 98, 78, 134, rgb(0xf4f6fa), rgb(0xb8c0cc));
  // Near wing with its engine, sweeping back and down towards the viewer.
  polygon(cr, {{250, 116}, {132, 172}, {106, 174}, {150, 116}});
  fill_gradient(cr, 120, 116, 200, 174, rgb(0xf6f8fb), rgb(0xa9b2c0));
  polygon(cr, {{132, 172}, {106, 174}, {110, 166}, {128, 165}});
  set_source(cr, kAccent);
  cairo_fill(cr);
  cairo_move_to(cr, 150, 116);
  cairo_line_to(cr, 107, 172);
  set_source(cr, rgb(0x7a8496, 0.7));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // Engine on its pylon: a nacelle with a dark intake.
  polygon(cr, {{214, 118}, {190, 118}, {196, 132}, {214, 132}});
  fill_gradient(cr, 0, 118, 0, 132, rgb(0xdfe4ec), rgb(0x9aa3b2));
  rounded_rect(cr, 176, 130, 50, 20, 10);
  fill_gradient(cr, 0, 130, 0, 150, rgb(0xf2f4f8), rgb(0x8c95a4));
  ellipse(cr, 224, 140, 5, 9.5);
  fill_gradient(cr, 220, 131, 228, 150, rgb(0x3a4256), rgb(0x0c1018));
  ellipse(cr, 223, 140, 2, 4);
  set_source(cr, rgb(0xb0b8c4));
  cairo_fill(cr);
  rounded_rect(cr, 176, 130, 50, 20, 10);
  set_source(cr, rgb(0x5a6272, 0.7));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // Wingtip and tail lights.
  glow(cr, 112, 170, 7, rgb(0x40ff80, 0.9), 1.4);
  glow(cr, 22, 78, 5, rgb(0xffffff, 0.9), 1.4);
  glow(cr, 34, 8, 5, rgb(0xff3040, 0.9), 1.4);
  return c;
}

Canvas cloud() {
  Canvas c(1000, 300);
  Rng rng(701);
  const CloudStyle st{rgb(0xffffff), rgb(0xaab8d4), 34, 76, 3, 44, 1.0};
  cloud_bank(c, rng, [](double x) {
    // Billows highest in the middle, the bank sinking towards both ends.
    return 70 + 40 * std::sin(x / 130.0 + 0.5) + 18 * std::sin(x / 47.0) - 30 * std::exp(-std::pow((x - 780) / 90, 2)) +
           70 * smoothstep(800, 1000, x) + 50 * smoothstep(200, 0, x);
  }, 300, st);
  // The picture scrolls up and left by up to 33 pixels, uncovering a strip along the
  // stage's right and bottom edges, and the stage's own edges cut whatever reaches them.
  // So the bank thins out to nothing well inside the picture on the left, right and
  // bottom, along edges that wander like the billows themselves: no fade runs straight.
  fade(c, [](double x, double y) {
    const double wander_y = 14 * std::sin(y / 23.0 + 1.3) + 9 * std::sin(y / 9.0);
    const double wander_x = 16 * std::sin(x / 61.0 + 0.4) + 10 * std::sin(x / 19.0 + 2.0);
    const double left = smoothstep(50, 200, x + wander_y);
    const double right = smoothstep(970, 800, x + wander_y);
    const double bottom = smoothstep(268, 140, y + wander_x);
    return left * right * bottom;
  });
  return c;
}

}  // namespace

void draw_plane(Pictures& out) {
  out.push_back({"cloud.webp", Format::WebP, cloud()});
  out.push_back({"plane.webp", Format::WebP, plane()});
}

}  // namespace skingen

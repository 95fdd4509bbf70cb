// Sample avatars: friendly cartoon faces centred in a 128 x 128 square, so that the
// round crops of the banner (40 px) and the castle window (70 px) show the whole face.

#include <cmath>
#include <numbers>

#include "tools/skingen/skin.h"

namespace skingen {

namespace {

// Draws four cartoon faces with cairo, one per function, and returns them as named pictures. girl,
// boy, cat and panda follow one pattern: backdrop fills the square, parts behind the head come
// next, then face_base, and the features go on top. Cairo paints over what is already there, so
// the order of the calls is what hides one part behind another. The shared helpers leave their
// colour, line width and cap set on the context, so a later stroke must set what it needs.
constexpr int kSize = 128;
constexpr double kPi = std::numbers::pi;

void backdrop(cairo_t* cr, Rgba inner, Rgba outer) {
  // The outer radius is 0.75 * 128 = 96, while a corner lies about 90.5 from the centre, so the
  // gradient still runs in the corners.
  PatternPtr bg = radial(kSize * 0.5, kSize * 0.42, 4, kSize * 0.5, kSize * 0.5, kSize * 0.75);
  add_stop(bg.get(), 0.0, inner);
  add_stop(bg.get(), 1.0, outer);
  cairo_set_source(cr, bg.get());
  cairo_paint(cr);
}

void eye(cairo_t* cr, double x, double y, double r) {
  ellipse(cr, x, y, r, r * 1.25);
  set_source(cr, rgb(0x2a1c1a));
  cairo_fill(cr);
  // The highlight sits up and to the left of the pupil: for r = 4.2 it is about 1.5 px left and
  // 1.9 px up. It must come after the dark fill.
  glow(cr, x - r * 0.35, y - r * 0.45, r * 0.45, rgb(0xffffff), 0.4);
}

void smile(cairo_t* cr, double x, double y, double w, Rgba c) {
  cairo_new_path(cr);
  cairo_move_to(cr, x - w / 2, y);
  // y is the height of the mouth's corners and the curve hangs below it. The control points are
  // 0.45 w down, but a cubic reaches three quarters of that: for w = 14 the mouth is about 4.7 px
  // deep.
  cairo_curve_to(cr, x - w / 4, y + w * 0.45, x + w / 4, y + w * 0.45, x + w / 2, y);
  set_source(cr, c);
  cairo_set_line_width(cr, 2.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void face_base(cairo_t* cr, double cx, double cy, double r, Rgba skin) {
  ellipse(cr, cx, cy, r, r * 1.05);
  // The lit spot is shifted to the upper left, and the outer radius of 1.1 r lies beyond the
  // head's edge, so the darkest tone is approached but not quite reached at the rim.
  PatternPtr p = radial(cx - r * 0.3, cy - r * 0.35, 2, cx, cy, r * 1.1);
  add_stop(p.get(), 0.0, lighten(skin, 0.3));
  add_stop(p.get(), 0.7, skin);
  add_stop(p.get(), 1.0, darken(skin, 0.12));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
}

Canvas girl() {
  Canvas c(kSize, kSize);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(0xffd6e6), rgb(0xf08cb4));
  const Rgba hair = rgb(0x5a3020);
  // Long hair behind the face.
  rounded_rect(cr, 26, 34, 76, 86, 34);
  set_source(cr, hair);
  cairo_fill(cr);
  face_base(cr, 64, 66, 30, rgb(0xf8d7c0));
  // Bangs.
  cairo_new_path(cr);
  cairo_move_to(cr, 32, 64);
  cairo_curve_to(cr, 30, 30, 98, 30, 96, 64);
  cairo_curve_to(cr, 86, 48, 74, 44, 66, 40);
  cairo_curve_to(cr, 58, 50, 44, 52, 32, 64);
  cairo_close_path(cr);
  // Both x values are 0, so the colour changes with height alone, from lighter hair at y = 30 to
  // the plain hair colour at y = 64.
  PatternPtr hp = linear(0, 30, 0, 64);
  add_stop(hp.get(), 0.0, lighten(hair, 0.25));
  add_stop(hp.get(), 1.0, hair);
  cairo_set_source(cr, hp.get());
  cairo_fill(cr);
  eye(cr, 52, 70, 4.2);
  eye(cr, 76, 70, 4.2);
  glow(cr, 45, 82, 7, rgb(0xff7a9a, 0.55));
  glow(cr, 83, 82, 7, rgb(0xff7a9a, 0.55));
  smile(cr, 64, 84, 14, rgb(0xc0455a));
  // A bow in the hair.
  cairo_new_path(cr);
  cairo_move_to(cr, 86, 40);
  cairo_line_to(cr, 100, 30);
  cairo_line_to(cr, 102, 46);
  cairo_close_path(cr);
  // The second move_to opens a new subpath at the same knot (86, 40), so one fill paints both
  // loops of the bow.
  cairo_move_to(cr, 86, 40);
  cairo_line_to(cr, 76, 26);
  cairo_line_to(cr, 90, 26);
  cairo_close_path(cr);
  set_source(cr, rgb(0xff3d7f));
  cairo_fill(cr);
  glow(cr, 87, 38, 5, rgb(0xff9ec0), 0.6);
  return c;
}

Canvas boy() {
  Canvas c(kSize, kSize);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(0xcfe8ff), rgb(0x4f8fd8));
  // Shoulders.
  ellipse(cr, 64, 132, 46, 30);
  set_source(cr, rgb(0xf2f2f2));
  cairo_fill(cr);
  face_base(cr, 64, 66, 30, rgb(0xf1c9a5));
  // Ears.
  ellipse(cr, 34, 70, 5, 8);
  ellipse(cr, 94, 70, 5, 8);
  set_source(cr, rgb(0xe9b992));
  cairo_fill(cr);
  // Short spiky hair.
  cairo_new_path(cr);
  cairo_move_to(cr, 33, 62);
  cairo_curve_to(cr, 28, 30, 56, 24, 70, 28);
  cairo_curve_to(cr, 90, 28, 100, 42, 95, 62);
  cairo_curve_to(cr, 88, 50, 80, 46, 72, 48);
  cairo_line_to(cr, 66, 40);
  cairo_line_to(cr, 60, 50);
  cairo_curve_to(cr, 50, 50, 40, 54, 33, 62);
  cairo_close_path(cr);
  set_source(cr, rgb(0x1f1f28));
  cairo_fill(cr);
  eye(cr, 52, 70, 3.8);
  eye(cr, 76, 70, 3.8);
  // Glasses.
  cairo_set_line_width(cr, 2.2);
  set_source(cr, rgb(0x26304a));
  cairo_arc(cr, 52, 70, 9, 0, 2 * kPi);
  cairo_stroke(cr);
  // The stroke before this emptied the path; otherwise cairo would join the two rings with a line.
  cairo_arc(cr, 76, 70, 9, 0, 2 * kPi);
  cairo_stroke(cr);
  // The lenses have radius 9 around x = 52 and x = 76, so their inner edges are at 61 and 67, just
  // where the bridge starts and ends.
  cairo_move_to(cr, 61, 69);
  cairo_line_to(cr, 67, 69);
  cairo_stroke(cr);
  smile(cr, 64, 85, 16, rgb(0x9a4030));
  return c;
}

Canvas cat() {
  Canvas c(kSize, kSize);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(0xfff4c2), rgb(0xf4c542));
  const Rgba fur = rgb(0xf39a3c);
  // side takes the values -1 and 1, which mirrors the ear about x = 64: the tips land at 30 and
  // 98. The ears come before the face so that the head covers their feet.
  for (int side = -1; side <= 1; side += 2) {
    cairo_new_path(cr);
    cairo_move_to(cr, 64 + side * 12, 44);
    cairo_line_to(cr, 64 + side * 34, 26);
    cairo_line_to(cr, 64 + side * 36, 60);
    cairo_close_path(cr);
    set_source(cr, fur);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 64 + side * 17, 46);
    cairo_line_to(cr, 64 + side * 31, 34);
    cairo_line_to(cr, 64 + side * 32, 55);
    cairo_close_path(cr);
    set_source(cr, rgb(0xffc4c4));
    cairo_fill(cr);
  }
  face_base(cr, 64, 72, 34, fur);
  ellipse(cr, 64, 86, 16, 12);
  set_source(cr, rgb(0xfff1e0));
  cairo_fill(cr);
  // Stripes on the forehead.
  set_source(cr, darken(fur, 0.25));
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = -1; i <= 1; ++i) {
    cairo_move_to(cr, 64 + i * 8, 42);
    cairo_line_to(cr, 64 + i * 7, 52);
    cairo_stroke(cr);
  }
  eye(cr, 50, 70, 4.5);
  eye(cr, 78, 70, 4.5);
  ellipse(cr, 64, 80, 4, 3);
  set_source(cr, rgb(0xe06070));
  cairo_fill(cr);
  // Two small mouths make the muzzle. They span 53 to 63 and 65 to 75, and their round caps of 1.3
  // px close the gap at x = 64.
  smile(cr, 58, 85, 10, rgb(0x6a3020));
  smile(cr, 70, 85, 10, rgb(0x6a3020));
  // smile left a width of 2.6 behind, too heavy for whiskers.
  cairo_set_line_width(cr, 1.2);
  set_source(cr, rgb(0x6a3020, 0.8));
  for (int side = -1; side <= 1; side += 2) {
    for (int k = 0; k < 2; ++k) {
      // The upper whisker rises from y = 84 to 80; the lower one is level, since 84 + 5 and 80 + 9
      // are both 89.
      cairo_move_to(cr, 64 + side * 20, 84 + k * 5);
      cairo_line_to(cr, 64 + side * 38, 80 + k * 9);
      cairo_stroke(cr);
    }
  }
  return c;
}

Canvas panda() {
  Canvas c(kSize, kSize);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(0xd8f7e8), rgb(0x3cb887));
  set_source(cr, rgb(0x1e1e22));
  cairo_arc(cr, 36, 38, 14, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, 92, 38, 14, 0, 2 * kPi);
  cairo_fill(cr);
  face_base(cr, 64, 70, 36, rgb(0xf7f7f4));
  for (int side = -1; side <= 1; side += 2) {
    // The tilt applies to the eye patch alone: about 29 degrees, with the tops leaning outwards.
    // It is undone before the white dot, which is placed in canvas coordinates.
    cairo_save(cr);
    cairo_translate(cr, 64 + side * 15, 68);
    cairo_rotate(cr, side * 0.5);
    ellipse(cr, 0, 0, 9, 12);
    set_source(cr, rgb(0x1e1e22));
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_arc(cr, 64 + side * 15, 67, 3.2, 0, 2 * kPi);
    set_source(cr, rgb(0xffffff));
    cairo_fill(cr);
  }
  ellipse(cr, 64, 84, 6, 4);
  set_source(cr, rgb(0x1e1e22));
  cairo_fill(cr);
  smile(cr, 64, 90, 12, rgb(0x1e1e22));
  glow(cr, 40, 86, 7, rgb(0xff8fa8, 0.5));
  glow(cr, 88, 86, 7, rgb(0xff8fa8, 0.5));
  return c;
}

}  // namespace

// The file name extension and the Format value are given separately and must agree. The two JPEG
// pictures can do without transparency because backdrop covers the whole square.
Pictures draw_avatars() {
  Pictures out;
  out.push_back({"avatar1.png", Format::Png, girl()});
  out.push_back({"avatar2.jpg", Format::Jpeg, boy()});
  out.push_back({"avatar3.png", Format::Png, cat()});
  out.push_back({"avatar4.jpg", Format::Jpeg, panda()});
  return out;
}

}  // namespace skingen

// The sender banner's background: a dark translucent pill behind the two text lines
// (drawn at (44, 4) and (44, 22)) with a clear round window at the top-left 40 x 40
// square, where the avatar drawn beneath it shows through, framed by a golden ring.

#include <cmath>
#include <numbers>

#include "tools/skingen/skin.h"

namespace skingen {

namespace {

constexpr int kWidth = 251;
constexpr int kHeight = 44;
// The avatar is clipped to the circle inscribed in (0, 0)-(41, 41).
constexpr double kAvatarCx = 20.5;
constexpr double kAvatarCy = 20.5;
constexpr double kAvatarR = 20.5;

}  // namespace

namespace {

Canvas banner(int density) {
  Canvas c(kWidth * density, kHeight * density);
  cairo_t* cr = c.cr();
  if (density != 1) cairo_scale(cr, density, density);
  const double pi = std::numbers::pi;

  // The pill: dark violet, slightly lighter towards the right end.
  rounded_rect(cr, 0.5, 0.5, kWidth - 1.0, kHeight - 1.0, (kHeight - 1.0) / 2);
  PatternPtr body = linear(0, 0, kWidth, 0);
  add_stop(body.get(), 0.0, rgb(0x1a0f2e, 0.86));
  add_stop(body.get(), 0.55, rgb(0x2a1640, 0.76));
  add_stop(body.get(), 1.0, rgb(0x3b1f52, 0.62));
  cairo_set_source(cr, body.get());
  cairo_fill_preserve(cr);
  // A faint sheen on the upper half reads as glass.
  PatternPtr sheen = linear(0, 0, 0, kHeight);
  add_stop(sheen.get(), 0.0, rgb(0xffffff, 0.16));
  add_stop(sheen.get(), 0.5, rgb(0xffffff, 0.03));
  add_stop(sheen.get(), 1.0, rgb(0xffffff, 0.0));
  cairo_set_source(cr, sheen.get());
  cairo_fill_preserve(cr);
  PatternPtr edge = linear(0, 0, kWidth, 0);
  add_stop(edge.get(), 0.0, rgb(0xffd874, 0.75));
  add_stop(edge.get(), 0.5, rgb(0xffd874, 0.35));
  add_stop(edge.get(), 1.0, rgb(0xffd874, 0.15));
  cairo_set_source(cr, edge.get());
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);

  // The avatar window: fully clear, so the avatar underneath is untouched.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_arc(cr, kAvatarCx, kAvatarCy, kAvatarR - 0.6, 0, 2 * pi);
  cairo_fill(cr);
  cairo_restore(cr);

  // A golden ring over the circle's edge hides the clip's hard stair-steps.
  cairo_arc(cr, kAvatarCx, kAvatarCy, kAvatarR - 0.4, 0, 2 * pi);
  PatternPtr ring = linear(0, 0, 0, 41);
  add_stop(ring.get(), 0.0, rgb(0xfff3c0));
  add_stop(ring.get(), 0.45, rgb(0xf5c64a));
  add_stop(ring.get(), 1.0, rgb(0xb9801c));
  cairo_set_source(cr, ring.get());
  cairo_set_line_width(cr, 2.2);
  cairo_stroke(cr);
  twinkle(cr, 35.5, 6.0, 5.0, rgb(0xfff6d0, 0.95), 0.0);
  // The twinkle's halo must not veil the avatar: clear the window again inside the ring.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_arc(cr, kAvatarCx, kAvatarCy, kAvatarR - 1.6, 0, 2 * pi);
  cairo_fill(cr);
  cairo_restore(cr);
  return c;
}

}  // namespace

void draw_banner(Pictures& out) {
  out.push_back({"giftsendbg.webp", Format::WebP, banner(1)});
  // Double-density art for screens at 1.5 and more.
  out.push_back({double_density_name("giftsendbg.webp"), Format::WebP, banner(2)});
}

}  // namespace skingen

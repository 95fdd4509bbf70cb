/*
 * Drawing helpers on top of cairo for 32-bit images. A Canvas owns a surface and its context; the
 * free functions either draw on a caller's context or change pixels in memory. Pixel work has a
 * fixed order: row() flushes pending drawing, the pixels are changed, then mark_dirty() tells
 * cairo to reread them. Colours are passed with straight alpha but stored premultiplied, so pixel
 * code treats all four channels alike.
 */
#include "tools/skingen/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace skingen {

// Linear in every channel, alpha included: t = 0 gives x, t = 1 gives y. t isn't clamped, so
// values outside that range overshoot.
Rgba mix(Rgba x, Rgba y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
Rgba with_alpha(Rgba c, double a) { return {c.r, c.g, c.b, a}; }
Rgba lighten(Rgba c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
Rgba darken(Rgba c, double t) { return mix(c, {0, 0, 0, c.a}, t); }

void set_source(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
void add_stop(cairo_pattern_t* p, double offset, Rgba c) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
}

PatternPtr linear(double x0, double y0, double x1, double y1) {
  return PatternPtr(cairo_pattern_create_linear(x0, y0, x1, y1));
}
PatternPtr radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1) {
  return PatternPtr(cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1));
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
  // cairo reports failure through the status of an error surface, not a null pointer. On a throw,
  // surface_ is already constructed and releases it.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo surface");
  cr_.reset(cairo_create(surface_.get()));
  cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_BEST);
}

// The stride is in bytes and may exceed width * 4, so the offset is added before the cast. y isn't
// checked and must lie in 0 to height - 1.
uint32_t* Canvas::row(int y) {
  cairo_surface_flush(surface_.get());
  unsigned char* base = cairo_image_surface_get_data(surface_.get());
  return reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get()));
}

const uint32_t* Canvas::row(int y) const {
  cairo_surface_flush(surface_.get());
  const unsigned char* base = cairo_image_surface_get_data(surface_.get());
  return reinterpret_cast<const uint32_t*>(base + static_cast<std::ptrdiff_t>(y) *
                                                      cairo_image_surface_get_stride(surface_.get()));
}

void Canvas::mark_dirty() { cairo_surface_mark_dirty(surface_.get()); }

namespace {

// One box pass along a line of n pixels of 4 channels each, radius r, clamped at the ends
// to transparent (outside the picture there is nothing).
void box_line(const uint32_t* in, std::ptrdiff_t in_step, uint32_t* out, std::ptrdiff_t out_step, int n, int r) {
  if (r <= 0) {
    for (int i = 0; i < n; ++i) out[i * out_step] = in[i * in_step];
    return;
  }
  const uint32_t window = static_cast<uint32_t>(2 * r + 1);
  uint32_t sum[4] = {0, 0, 0, 0};
  // Positions outside the line add nothing, yet the divisor stays the full window, which fades the
  // edges: with r = 1, a channel reading 90, 0, 0 becomes 30, 30, 0.
  auto add = [&](int i, int sign) {
    if (i < 0 || i >= n) return;
    uint32_t p = in[i * in_step];
    for (int c = 0; c < 4; ++c) {
      uint32_t v = (p >> (8 * c)) & 0xffu;
      if (sign > 0) sum[c] += v; else sum[c] -= v;
    }
  };
  for (int i = -r; i <= r; ++i) add(i, 1);
  for (int i = 0; i < n; ++i) {
    uint32_t p = 0;
    for (int c = 0; c < 4; ++c) p |= ((sum[c] + window / 2) / window) << (8 * c);
    out[i * out_step] = p;
    // Slides the window by one pixel, so the cost per pixel doesn't grow with r. in[i - r] is read
    // again after out[i - r] was written, so the two must not overlap.
    add(i - r, -1);
    add(i + r + 1, 1);
  }
}

}  // namespace

// Averages premultiplied values, so transparent pixels bring no colour into their neighbours. For
// sigma 4 the radius is sqrt(65) / 2 = 4.03, rounded to 4: a window of 9 pixels.
void blur(Canvas& c, double sigma) {
  if (sigma <= 0.0) return;
  const int w = c.width();
  const int h = c.height();
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(c.surface()) / 4;
  uint32_t* data = c.row(0);
  std::vector<uint32_t> tmp(static_cast<size_t>(std::max(w, h)));
  // Three box passes of this radius approximate a gaussian of the given sigma.
  const int r = std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      uint32_t* line = data + y * stride;
      box_line(line, 1, tmp.data(), 1, w, r);
      std::copy(tmp.begin(), tmp.begin() + w, line);
    }
    for (int x = 0; x < w; ++x) {
      uint32_t* col = data + x;
      box_line(col, stride, tmp.data(), 1, h, r);
      for (int y = 0; y < h; ++y) col[y * stride] = tmp[static_cast<size_t>(y)];
    }
  }
  c.mark_dirty();
}

void soft(cairo_t* dst, int width, int height, double sigma, const std::function<void(cairo_t*)>& draw, double alpha,
          cairo_operator_t op) {
  // Drawn for double-density art, dst is scaled: the layer gets its pixels and blurs as much.
  cairo_matrix_t m;
  cairo_get_matrix(dst, &m);
  const double density = m.xx > 0 ? m.xx : 1.0;
  if (density != 1.0) {
    width = static_cast<int>(std::lround(width * density));
    height = static_cast<int>(std::lround(height * density));
    sigma *= density;
  }
  Canvas layer(width, height);
  if (density != 1.0) cairo_scale(layer.cr(), density, density);
  draw(layer.cr());
  blur(layer, sigma);
  cairo_save(dst);
  // The layer is already in device pixels, so dst's scale must not apply again. Its translation is
  // dropped too: the layer lands at the device origin.
  cairo_identity_matrix(dst);
  cairo_set_operator(dst, op);
  cairo_set_source_surface(dst, layer.surface(), 0, 0);
  cairo_paint_with_alpha(dst, alpha);
  cairo_restore(dst);
}

// Expects no current path on cr: cairo_save doesn't set the path aside, so leftovers would be
// filled along with the glow.
void glow(cairo_t* cr, double x, double y, double r, Rgba c, double falloff) {
  PatternPtr p = radial(x, y, 0, x, y, r);
  // A few stops along (1 - t)^falloff give a soft, light-like fall-off.
  for (int i = 0; i <= 6; ++i) {
    double t = i / 6.0;
    // With falloff 2 the middle stop, t = 0.5, has a quarter of c's alpha; the last has none, so
    // the circle's edge doesn't show.
    add_stop(p.get(), t, with_alpha(c, c.a * std::pow(1.0 - t, falloff)));
  }
  cairo_save(cr);
  cairo_set_source(cr, p.get());
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_restore(cr);
}

void twinkle(cairo_t* cr, double x, double y, double size, Rgba c, double angle) {
  glow(cr, x, y, size * 0.9, with_alpha(c, c.a * 0.55));
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  for (int k = 0; k < 2; ++k) {
    double len = size;
    double wid = size * 0.09 + 0.6;
    PatternPtr p = linear(-len, 0, len, 0);
    add_stop(p.get(), 0.0, with_alpha(c, 0));
    add_stop(p.get(), 0.5, with_alpha(lighten(c, 0.7), c.a));
    add_stop(p.get(), 1.0, with_alpha(c, 0));
    cairo_move_to(cr, -len, 0);
    cairo_curve_to(cr, -len * 0.3, -wid * 0.4, -wid, -wid, 0, -wid * 1.6);
    cairo_curve_to(cr, wid, -wid, len * 0.3, -wid * 0.4, len, 0);
    cairo_curve_to(cr, len * 0.3, wid * 0.4, wid, wid, 0, wid * 1.6);
    cairo_curve_to(cr, -wid, wid, -len * 0.3, wid * 0.4, -len, 0);
    cairo_close_path(cr);
    // The pattern is tied to the transform in force here, so on the second round the gradient
    // turns with the ray.
    cairo_set_source(cr, p.get());
    cairo_fill(cr);
    cairo_rotate(cr, std::numbers::pi / 2);
    size *= 0.999;
  }
  cairo_restore(cr);
  glow(cr, x, y, size * 0.22 + 1.0, with_alpha(lighten(c, 0.85), c.a));
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Keeps the corners from overlapping: a 100 by 20 box with r = 30 gets 10.
  r = std::min({r, w / 2, h / 2});
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // cairo stores path points already transformed, so the ellipse survives the restore and a later
  // stroke has an even width. Neither rx nor ry may be 0, which cairo rejects as a scale.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
}

double smoothstep(double edge0, double edge1, double x) {
  // Swapped edges flip both signs: from 10 to 0, x = 8 gives t = 0.2 and a result of 0.104. The
  // edges must differ.
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

void fade(Canvas& c, const std::function<double(double, double)>& f) {
  for (int y = 0; y < c.height(); ++y) {
    uint32_t* line = c.row(y);
    for (int x = 0; x < c.width(); ++x) {
      double k = std::clamp(f(x + 0.5, y + 0.5), 0.0, 1.0);
      if (k >= 1.0) continue;
      uint32_t p = line[x];
      uint32_t q = 0;
      // Colour shrinks with alpha to stay premultiplied: at k = 0.5, alpha 200 and red 100 become
      // 100 and 50.
      for (int ch = 0; ch < 4; ++ch) {
        double v = static_cast<double>((p >> (8 * ch)) & 0xffu) * k;
        q |= static_cast<uint32_t>(std::lround(v)) << (8 * ch);
      }
      line[x] = q;
    }
  }
  c.mark_dirty();
}

Canvas mirrored(const Canvas& c) {
  Canvas out(c.width(), c.height());
  cairo_t* cr = out.cr();
  cairo_save(cr);
  // Together with the flip this maps x to width - x, so column 0 lands in the last column; without
  // the shift the picture would fall left of the canvas.
  cairo_translate(cr, c.width(), 0);
  cairo_scale(cr, -1, 1);
  cairo_set_source_surface(cr, c.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return out;
}

}  // namespace skingen

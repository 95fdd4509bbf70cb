#pragma once
// A premultiplied ARGB32 picture with its cairo context, plus the small drawing
// vocabulary (colours, gradients, glows, blur) that every piece of artwork uses.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace skingen {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
};

constexpr Rgba rgb(int hex, double a = 1.0) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, a};
}
Rgba mix(Rgba x, Rgba y, double t);
Rgba with_alpha(Rgba c, double a);
Rgba lighten(Rgba c, double t);  // towards white
Rgba darken(Rgba c, double t);   // towards black

void set_source(cairo_t* cr, Rgba c);
void add_stop(cairo_pattern_t* p, double offset, Rgba c);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

PatternPtr linear(double x0, double y0, double x1, double y1);
PatternPtr radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1);

class Canvas {
 public:
  Canvas(int width, int height);  // fully transparent
  Canvas(Canvas&&) noexcept = default;
  Canvas& operator=(Canvas&&) noexcept = default;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_t* cr() const { return cr_.get(); }
  cairo_surface_t* surface() const { return surface_.get(); }

  // Pixel access after cairo_surface_flush(); call mark_dirty() after writing.
  uint32_t* row(int y);
  const uint32_t* row(int y) const;
  void mark_dirty();

 private:
  int width_;
  int height_;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
  std::unique_ptr<cairo_t, ContextDeleter> cr_;
};

/// Gaussian-like blur (three box passes) of every channel, in place.
void blur(Canvas& c, double sigma);

/// Draws with `draw` into a scratch layer of the same size, blurs it and paints it
/// onto `dst` with `alpha` and `op`: soft shadows and glows that cairo lacks.
void soft(cairo_t* dst, int width, int height, double sigma, const std::function<void(cairo_t*)>& draw,
          double alpha = 1.0, cairo_operator_t op = CAIRO_OPERATOR_OVER);

/// A round glow: colour c at the centre fading to nothing at radius r.
void glow(cairo_t* cr, double x, double y, double r, Rgba c, double falloff = 2.0);

/// A four-point twinkle with a soft halo; `size` is the half-length of the long rays.
void twinkle(cairo_t* cr, double x, double y, double size, Rgba c, double angle = 0.0);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);

/// 0 at edge0, 1 at edge1 (either way round), smooth in between and flat outside.
double smoothstep(double edge0, double edge1, double x);

/// Multiplies the alpha of every pixel by f(x, y) in [0, 1]: soft edges and fades.
void fade(Canvas& c, const std::function<double(double x, double y)>& f);

/// A copy mirrored left to right.
Canvas mirrored(const Canvas& c);

}  // namespace skingen

#include "tools/skingen/melt.h"

#include <cmath>

#include "tools/skingen/rng.h"

namespace skingen {

double Wander::lattice(int64_t i, int octave) const {
  Rng r(seed_ ^ (static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ULL) ^ (static_cast<uint64_t>(octave) << 56));
  return r.range(-1.0, 1.0);
}

double Wander::operator()(double t) const {
  // Octaves at non-integer ratios so that their knots never line up into a visible rhythm.
  constexpr double kFreq[3] = {1.0, 2.37, 5.29};
  constexpr double kAmp[3] = {0.6, 0.28, 0.12};
  double sum = 0;
  for (int o = 0; o < 3; ++o) {
    const double u = t * kFreq[o] / scale_;
    const double i = std::floor(u);
    const double f = u - i;
    const double s = f * f * f * (f * (f * 6 - 15) + 10);  // smooth to the second derivative at the knots
    const auto k = static_cast<int64_t>(i);
    const double a = lattice(k, o), b = lattice(k + 1, o);
    sum += kAmp[o] * (a + (b - a) * s);
  }
  return sum;
}

double Melt::operator()(double d, double along) const {
  const double start = clear + stray * (1 + wander(along));
  return smoothstep(start, start + band, d);
}

double melted(unsigned sides, const Melt& left_right, const Melt& bottom, double w, double h, double x, double y,
              double squeeze) {
  double k = 1.0;
  if (sides & kLeft) k *= left_right(x, y);
  // The right line reads the noise far from where the left one does: the two wander apart.
  if (sides & kRight) k *= left_right(w - x, y + 7919.0);
  if (sides & kBottom) k *= bottom((h - y) * squeeze, x);
  return k;
}

void melt_sides(Canvas& c, unsigned sides, const Melt& left_right, const Melt& bottom) {
  const double w = c.width(), h = c.height();
  fade(c, [&](double x, double y) { return melted(sides, left_right, bottom, w, h, x, y); });
}

}  // namespace skingen

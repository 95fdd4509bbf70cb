#pragma once
// Sides that melt into the screen. A picture laid along a side of the stage (a cloud bank,
// the sea) thins out to nothing inside itself, over a band whose inner line wanders the way
// a natural edge does, so that the window's straight edge never shows as a cut.

#include <cstdint>

#include "tools/skingen/canvas.h"

namespace skingen {

/// A smooth seeded 1-D noise in [-1, 1]: three octaves of value noise whose largest
/// features are about `scale` pixels long. The same seed always gives the same line.
class Wander {
 public:
  Wander(uint64_t seed, double scale) : seed_(seed), scale_(scale) {}
  double operator()(double t) const;

 private:
  double lattice(int64_t i, int octave) const;  // a fixed value in [-1, 1] per knot
  uint64_t seed_;
  double scale_;
};

/// How one side melts: clear within `clear` pixels of the edge; further in, a smooth ramp
/// `band` pixels wide, whose start strays between 0 and 2 * `stray` pixels further in as
/// it runs along the edge.
struct Melt {
  double clear;
  double stray;
  double band;
  Wander wander;

  /// The share of the picture kept at distance `d` from the edge, `along` pixels along it.
  double operator()(double d, double along) const;
  /// The distance from the edge beyond which the picture is whole all along it.
  double whole() const { return clear + 2 * stray + band; }
};

enum Side : unsigned { kLeft = 1u, kRight = 2u, kBottom = 4u };

/// The share of a w x h picture kept at (x, y) when the given sides (a set of Side bits)
/// melt, each along a line of its own. `squeeze` (at least 1) narrows the bottom's band
/// by that factor at this x, where something above must stay hidden lower down.
double melted(unsigned sides, const Melt& left_right, const Melt& bottom, double w, double h, double x, double y,
              double squeeze = 1.0);

/// Melts the given sides of `c`.
void melt_sides(Canvas& c, unsigned sides, const Melt& left_right, const Melt& bottom);

}  // namespace skingen

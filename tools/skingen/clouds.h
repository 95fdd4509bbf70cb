#pragma once
// Cumulus banks made of lit puffs, shared by the castle's and the plane's clouds.

#include <functional>

#include "tools/skingen/canvas.h"
#include "tools/skingen/rng.h"

namespace skingen {

struct CloudStyle {
  Rgba light;           // sunlit tops
  Rgba shade;           // undersides of the puffs
  double puff_min;      // puff radius range
  double puff_max;
  int rows;             // at least this many rows of puffs, each lower and in front of the last
  double row_step;      // vertical distance between rows
  double opacity;       // of the whole bank
};

/// Draws a bank whose silhouette follows top(x) (the highest row's puff tops); below
/// the last row of puffs the cloud is solid down to `solid_to` (use the picture height).
void cloud_bank(Canvas& c, Rng& rng, const std::function<double(double)>& top, double solid_to, const CloudStyle& st);

}  // namespace skingen

/*
 * Collects every effect's pictures in one shared list, so call order sets picture order.
 */
#include "tools/skingen/skin.h"

namespace skingen {

Pictures draw_skin() {
  Pictures out;
  draw_banner(out);
  draw_balloons(out);
  draw_cars(out);
  draw_castle(out);
  draw_fireworks(out);
  draw_plane(out);
  draw_steamship(out);
  return out;
}

}  // namespace skingen

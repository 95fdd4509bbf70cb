#pragma once
// The pictures of the sample skin, drawn in memory; main.cpp writes them out.

#include <string>
#include <vector>

#include "tools/skingen/canvas.h"

namespace skingen {

enum class Format { WebP, Png, Jpeg };

struct Picture {
  std::string name;  // file name, e.g. "car1.webp"
  Format format;
  Canvas canvas;
};

using Pictures = std::vector<Picture>;

// Each adds the pictures of one effect, in file-name order.
void draw_banner(Pictures& out);
void draw_balloons(Pictures& out);
void draw_cars(Pictures& out);
void draw_castle(Pictures& out);
void draw_fireworks(Pictures& out);
void draw_plane(Pictures& out);
void draw_steamship(Pictures& out);

/// Every picture of SkinRes/RoomRes/gifteffect.
Pictures draw_skin();

/// The sample avatars for samples/avatars.
Pictures draw_avatars();

/// A contact sheet of `pictures` on a checkerboard, each scaled into a cell.
Canvas contact_sheet(const Pictures& pictures);

/// The scene previews side by side at a quarter of their size.
Canvas scene_sheet(const Pictures& scenes);

/// Stage-sized previews that place the pictures where the effects draw them
/// (over a mid-grey stage), to check that the layouts fit. Names end in ".png".
Pictures scene_previews(const Pictures& skin);

}  // namespace skingen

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

// "name@2x.webp" for "name.webp": the picture drawn at twice the size, for dense screens.
inline std::string double_density_name(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name + "@2x" : name.substr(0, dot) + "@2x" + name.substr(dot);
}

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

/// What sheets and scenes are drawn over: a mid-grey checkerboard, or a made-up desktop
/// with windows and text, against which hard edges and haze show.
enum class Backdrop { Checker, Desktop };

/// Fills the rectangle with the mid-grey checkerboard.
void checkerboard(cairo_t* cr, double x, double y, double w, double h);

/// The made-up desktop at the stage's size, 1000 x 700.
Canvas desktop();

/// A contact sheet of `pictures`, each scaled into a cell over the backdrop.
Canvas contact_sheet(const Pictures& pictures, Backdrop backdrop = Backdrop::Checker);

/// The scene previews side by side at a quarter of their size.
Canvas scene_sheet(const Pictures& scenes);

/// Stage-sized previews that place the pictures where the effects draw them, over the
/// backdrop, to check that the layouts fit and the edges melt. Names end in ".png".
Pictures scene_previews(const Pictures& skin, Backdrop backdrop = Backdrop::Checker);

}  // namespace skingen

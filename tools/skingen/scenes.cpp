// Stage-sized previews: the pictures placed the way the effects place them, over a
// checkerboard or a desktop, at the moments where layouts are tight (standing cars, the full
// castle, the bursts, the pause of the plane and the ship). For looking, not for giftfx.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "effects/stage_layout.h"
#include "tools/skingen/skin.h"

namespace skingen {

namespace {

// The scene coordinates below are in pixels of this stage. desktop() returns a canvas of the same
// 1000 x 700, and scene_sheet sizes its cells as a quarter of it, so the three must change
// together.
constexpr int kStageW = 1000;
constexpr int kStageH = 700;

// Searches in order and returns the first match. The reference points into pics, so it is good
// only while that list lives unchanged. A missing name throws, so a renamed picture stops the run
// instead of leaving a hole in a scene.
const Canvas& find(const Pictures& pics, const std::string& name) {
  for (const Picture& p : pics) {
    if (p.name == name) return p.canvas;
  }
  throw std::runtime_error("no picture " + name);
}

// Gives a fresh canvas on each call, because a finished scene is moved into the result list.
Canvas stage(Backdrop backdrop) {
  if (backdrop == Backdrop::Desktop) return desktop();
  Canvas c(kStageW, kStageH);
  checkerboard(c.cr(), 0, 0, kStageW, kStageH);
  return c;
}

/// Blends `pic` into `dst` at (x, y), stretched by `scale`, with constant alpha.
void blit(Canvas& dst, const Canvas& pic, double x, double y, double scale = 1.0, double alpha = 1.0) {
  cairo_t* cr = dst.cr();
  cairo_save(cr);
  // Moving before scaling keeps x and y in stage pixels; the other way round they would be
  // multiplied by scale.
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, pic.surface(), 0, 0);
  // The filter belongs to the current source pattern, so it has to be set after the source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

/// Part of a picture (its top `rows`) stretched into a rectangle.
void blit_rows(Canvas& dst, const Canvas& pic, int rows, double x0, double y0, double x1, double y1, double alpha) {
  // Zero rows would divide by zero below, and a rectangle of no height would give cairo a scale it
  // cannot invert, an error that stays with the context.
  if (rows <= 0 || y1 <= y0) return;
  cairo_t* cr = dst.cr();
  cairo_save(cr);
  // The clip is set before the translate and scale, so it is in stage pixels. It cuts off the rows
  // beyond the requested ones, which would otherwise be drawn below y1.
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  cairo_translate(cr, x0, y0);
  cairo_scale(cr, (x1 - x0) / pic.width(), (y1 - y0) / rows);
  cairo_set_source_surface(cr, pic.surface(), 0, 0);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

/// The light drawing: the picture turned clockwise by `degrees` about its pivot, its
/// unturned top-left corner at `offset`.
void rotated(Canvas& dst, const Canvas& pic, double dx, double dy, double px, double py, double degrees) {
  cairo_t* cr = dst.cr();
  cairo_save(cr);
  // These calls act on the picture in reverse order: the pivot is moved to the origin, the picture
  // is turned, and the pivot is put at its place on the stage. Positive angles turn clockwise
  // because y grows downwards.
  cairo_translate(cr, dx + px, dy + py);
  cairo_rotate(cr, degrees * std::numbers::pi / 180.0);
  cairo_translate(cr, -px, -py);
  cairo_set_source_surface(cr, pic.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Builds the banner on a canvas of its own, then places it centred at height top. The avatar goes
// in first and the background over it, so the background's opaque parts cover the avatar's rim. Of
// the two lines only the length is used.
void banner(Canvas& dst, const Pictures& skin, const Canvas& avatar, int top, const char* line1, const char* line2) {
  const Canvas& bg = find(skin, "giftsendbg.webp");
  Canvas b(bg.width(), bg.height());
  cairo_t* cr = b.cr();
  cairo_save(cr);
  // The circle spans 0 to 41 in both directions and rounds off the avatar, which is fitted into 40
  // x 40 whatever its proportions. The restore below lifts the clip, or the background would be
  // cut to the circle as well.
  cairo_arc(cr, 20.5, 20.5, 20.5, 0, 2 * std::numbers::pi);
  cairo_clip(cr);
  cairo_scale(cr, 40.0 / avatar.width(), 40.0 / avatar.height());
  cairo_set_source_surface(cr, avatar.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_set_source_surface(cr, bg.surface(), 0, 0);
  cairo_paint(cr);
  // Stand-ins for the two text lines (white at (44, 4), yellow at (44, 22), about 15 px
  // high): bars of their colours keep the previews free of fonts, so they are the same
  // on every machine.
  const double widths[2] = {7.0 * static_cast<double>(std::string_view(line1).size()),
                            7.0 * static_cast<double>(std::string_view(line2).size())};
  // The bars are 7 pixels wide per character: "Lily" gives 28 and "sent 8 balloons" gives 105.
  rounded_rect(cr, 44, 7, widths[0], 9, 3);
  set_source(cr, rgb(0xffffff));
  cairo_fill(cr);
  rounded_rect(cr, 44, 25, widths[1], 9, 3);
  set_source(cr, rgb(0xffff00));
  cairo_fill(cr);
  // Integer halves keep the left edge on a whole pixel, so the banner is not blurred by
  // resampling.
  blit(dst, b, kStageW / 2 - bg.width() / 2, top);
}

Picture scene(const char* name, Canvas c) { return {name, Format::Png, std::move(c)}; }

}  // namespace

// Each block below composes one effect, and the order of its draws is the stacking order, back to
// front. The order of the push_back calls decides the places on the scene sheet. One avatar, the
// first, serves for the banners and the castle.
Pictures scene_previews(const Pictures& skin, Backdrop backdrop) {
  const Pictures avatars = draw_avatars();
  const Canvas& avatar = avatars.front().canvas;
  Pictures out;

  {  // Balloons at rest.
    Canvas c = stage(backdrop);
    // Pictures are numbered from 1 in the order of the rest points, so the first point gets
    // hot1.webp. A point without a picture makes find throw.
    int n = 0;
    for (const StagePoint& pt : BALLOON_REST_POINTS) {
      blit(c, find(skin, "hot" + std::to_string(++n) + ".webp"), pt.x, pt.y);
    }
    banner(c, skin, avatar, 180, "Lily", "sent 8 balloons");
    out.push_back(scene("scene_balloons.png", std::move(c)));
  }
  struct CarStand {
    const char* scene;
    int index;  // 1 ... 3
    double x, y, scale;
    int banner_top;
  };
  const CarStand cars[] = {
      {"scene_car1.png", 1, 84, 214, 1.04, 180},
      {"scene_car2.png", 2, 276, 261, 1.0, 120},
      {"scene_car3.png", 3, 324, 336, 1.0, 120},
  };
  for (const CarStand& s : cars) {
    Canvas c = stage(backdrop);
    const std::string n = "car" + std::to_string(s.index);
    // The car index counts from 1 to match the picture names, while the offset tables count from
    // 0.
    const StagePoint stop = CAR_STOP_OFFSETS[s.index - 1];
    const StagePoint light = CAR_LIGHT_OFFSETS[s.index - 1];
    // Only the car itself is scaled. The two pictures that follow keep their own size, and their
    // offsets are added unscaled to the car's top-left corner, also for the first car at 1.04.
    blit(c, find(skin, n + ".webp"), s.x, s.y, s.scale);
    blit(c, find(skin, n + "_t1.webp"), s.x + stop.x, s.y + stop.y);
    blit(c, find(skin, n + "_light.webp"), s.x + light.x, s.y + light.y);
    banner(c, skin, avatar, s.banner_top, "Lily", "sent a car");
    out.push_back(scene(s.scene, std::move(c)));
  }
  {  // The castle complete, shine and light in phase 3.
    Canvas c = stage(backdrop);
    const Canvas& cloud1 = find(skin, "castle_cloud1.webp");
    const Canvas& cloud2 = find(skin, "castle_cloud2.webp");
    const Canvas& castle = find(skin, "castle.webp");
    const Canvas& shine = find(skin, "castle_shine.webp");
    const Canvas& light = find(skin, "castle_light.png");
    // The castle and the rear cloud stand on this line, half the front cloud's height above the
    // bottom. With a front cloud 200 high, base is 600 and that cloud covers 500 to 700, so it is
    // drawn over the castle's lowest 100 pixels.
    const int base = kStageH - cloud1.height() / 2;
    blit_rows(c, cloud2, cloud2.height(), 0, base - cloud2.height(), kStageW, base, 1.0);
    const int x = (kStageW - castle.width()) / 2;
    const int t = base - castle.height();
    {
      cairo_t* cr = c.cr();
      cairo_save(cr);
      // Centre (225, 248) and radius 35 match the avatar's box, whose corner is at (190, 213) and
      // whose width is scaled to 70. The avatar is drawn before the castle, so the castle's opaque
      // parts frame it.
      cairo_arc(cr, x + 225, t + 248, 35, 0, 2 * std::numbers::pi);
      cairo_clip(cr);
      // blit draws through the same cairo context, so the circular clip set above still holds
      // inside it.
      blit(c, avatar, x + 190, t + 213, 70.0 / avatar.width());
      cairo_restore(cr);
    }
    blit(c, castle, x, t);
    blit_rows(c, cloud1, cloud1.height(), 0, kStageH - cloud1.height(), kStageW, kStageH, 1.0);
    // The unturned light ends 60 pixels from the right side; it is then turned 8 degrees about its
    // own point (440, 54).
    rotated(c, light, kStageW - light.width() - 60, 30, 440, 54, 8);
    blit(c, shine, (kStageW - shine.width()) / 2, 130);
    banner(c, skin, avatar, 250, "Lily", "sent a castle");
    out.push_back(scene("scene_castle.png", std::move(c)));
  }
  {  // Fireworks: rockets at their points, then the bursts at full size.
    Canvas c = stage(backdrop);
    blit(c, find(skin, "yhbg.webp"), 67, 0);
    int n = 0;
    for (const StagePoint& pt : ROCKET_REST_POINTS) blit(c, find(skin, "yh0" + std::to_string(++n) + ".webp"), pt.x, pt.y);
    banner(c, skin, avatar, 270, "Lily", "sent fireworks");
    out.push_back(scene("scene_fireworks_rise.png", std::move(c)));
    Canvas d = stage(backdrop);
    blit(d, find(skin, "yhbg.webp"), 67, 0);
    // Entry i belongs to BURST_CENTRES[i], so this order pairs pictures with places: f06 goes to
    // the first centre, f01 to the second.
    const char* order[6] = {"f06.webp", "f01.webp", "f02.webp", "f03.webp", "f04.webp", "f05.webp"};
    for (int i = 0; i < 6; ++i) {
      const Canvas& b = find(skin, order[i]);
      // The table holds centres, while blit wants a top-left corner, hence the half sizes.
      blit(d, b, BURST_CENTRES[i].x - b.width() / 2, BURST_CENTRES[i].y - b.height() / 2);
    }
    banner(d, skin, avatar, 280, "Lily", "sent fireworks");
    out.push_back(scene("scene_fireworks_burst.png", std::move(d)));
  }
  {  // The plane at its hop, the cloud scrolled by 14.
    Canvas c = stage(backdrop);
    const Canvas& cloud = find(skin, "cloud.webp");
    const int top = kStageH - cloud.height();
    cairo_t* cr = c.cr();
    cairo_save(cr);
    // The cloud is drawn 14 pixels up and to the left, and the clip keeps it from rising above its
    // resting top edge. The clip's bottom, at 686, is where the shifted picture ends.
    cairo_rectangle(cr, 0, top, kStageW - 14, kStageH - 14 - top);
    cairo_clip(cr);
    blit(c, cloud, -14, top - 14);
    cairo_restore(cr);
    blit(c, find(skin, "plane.webp"), 178, 273, 1.02);
    banner(c, skin, avatar, 260, "Lily", "sent a plane");
    out.push_back(scene("scene_plane.png", std::move(c)));
    Canvas d = stage(backdrop);
    // Lays several sizes of the plane over one another for comparison: 1.58 at an alpha of 31 /
    // 255 (about 0.12), like the cloud, then 0.5 at full strength and 1.62 at 0.8.
    blit(d, cloud, -33, top - 33, 1.0, 31 / 255.0);
    blit(d, find(skin, "plane.webp"), 262, 287, 1.58, 31 / 255.0);
    blit(d, find(skin, "plane.webp"), 100, 260, 0.5);
    blit(d, find(skin, "plane.webp"), 268, 288, 1.62, 0.8);
    out.push_back(scene("scene_plane_sizes.png", std::move(d)));
  }
  {  // The steamship: pausing with both lights at 30, and its first and last frames.
    const Canvas& l1 = find(skin, "ship_light1.png");
    const Canvas& l2 = find(skin, "ship_light2.png");
    // Places a light by its own size, with integer halves. For a light 100 wide and 400 high, the
    // offset is (250, 100) and the pivot (50, 200), so it turns about the stage point (300, 300).
    auto light = [&](Canvas& c, const Canvas& l, double angle) {
      const int w = l.width(), h = l.height();
      rotated(c, l, std::max(w, h) / 2 + w / 2, (h / 2) / 2, w / 2, 200, angle);
    };
    struct Frame {
      const char* name;
      const char* sea;
      double x, y, scale, alpha;
      int angle;
      bool light2;
      int banner;
    };
    const Frame frames[] = {
        {"scene_ship_pause.png", "sea3.webp", 178, 273, 1.0200002, 1.0, 30, true, 260},
        {"scene_ship_start.png", "sea.webp", 100, 260, 0.5, 1.0, 150, false, 130},
        {"scene_ship_end.png", "sea2.webp", 244, 284, 1.46, 79 / 255.0, 280, false, 260},
    };
    // The frame's alpha fades the sea and the ship only; the lights and the banner are drawn at
    // full strength. At 79 / 255 the last frame shows about 0.31 of both.
    for (const Frame& f : frames) {
      Canvas c = stage(backdrop);
      const Canvas& sea = find(skin, f.sea);
      blit(c, sea, 0, kStageH - sea.height(), 1.0, f.alpha);
      blit(c, find(skin, "ship.webp"), f.x, f.y, f.scale, f.alpha);
      light(c, l1, f.angle);
      if (f.light2) light(c, l2, f.angle);
      banner(c, skin, avatar, f.banner, "Lily", "sent a steamship");
      out.push_back(scene(f.name, std::move(c)));
    }
  }
  return out;
}

}  // namespace skingen

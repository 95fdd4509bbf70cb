// giftfx-skingen: draws the sample skin that giftfx ships in place of a host's skin.
//
//   giftfx-skingen OUTDIR            writes OUTDIR/SkinRes/RoomRes/gifteffect/* and
//                                    OUTDIR/samples/avatars/*
//   giftfx-skingen --sheet FILE      writes a contact sheet of every picture (PNG)
//   giftfx-skingen --scenes FILE     writes the effects' key frames side by side (PNG)
//   giftfx-skingen --previews DIR    writes each picture over a checkerboard and a grey,
//                                    and stage-sized scenes of each effect (PNGs)
//   ... --background checker|desktop what sheets and scenes are drawn over (default checker)

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/skingen/file_gifts.h"
#include "tools/skingen/image_io.h"
#include "tools/skingen/skin.h"

namespace fs = std::filesystem;
using namespace skingen;

namespace {

// Returns 2 as the exit code, which sets a wrong command line apart from a failed run, which exits
// with 1.
int usage() {
  std::fprintf(stderr,
               "usage: giftfx-skingen OUTDIR\n"
               "       giftfx-skingen --sheet FILE.png [--background checker|desktop]\n"
               "       giftfx-skingen --scenes FILE.png [--background checker|desktop]\n"
               "       giftfx-skingen --previews DIR [--background checker|desktop]\n");
  return 2;
}

// The picture's own format picks the encoder, not the extension of its name. The return after the
// switch is reached only by a value outside the three cases.
bool encode(const Picture& p, std::vector<unsigned char>& bytes, std::string& error) {
  switch (p.format) {
    case Format::WebP: return encode_webp(p.canvas, bytes, error);
    case Format::Png: return encode_png(p.canvas, bytes, error);
    case Format::Jpeg: return encode_jpeg(p.canvas, 92, bytes, error);
  }
  return false;
}

// Creates missing parent folders too, and an existing folder is no error. It stops at the first
// picture that fails; those written before it stay on disk.
bool write_all(const Pictures& pictures, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "giftfx-skingen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
  }
  for (const Picture& p : pictures) {
    std::vector<unsigned char> bytes;
    std::string error;
    // The write is tried only if the encoding worked, so error holds the message of whichever step
    // failed.
    if (!encode(p, bytes, error) || !write_file(dir / p.name, bytes, error)) {
      std::fprintf(stderr, "giftfx-skingen: %s: %s\n", p.name.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

// Encodes as PNG whatever extension the path has.
bool write_png(const Canvas& c, const fs::path& path) {
  std::vector<unsigned char> bytes;
  std::string error;
  if (!encode_png(c, bytes, error) || !write_file(path, bytes, error)) {
    std::fprintf(stderr, "giftfx-skingen: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// One picture twice, over a checkerboard and over mid-grey, to judge edges and alpha.
Canvas preview(const Canvas& pic) {
  const int w = pic.width();
  const int h = pic.height();
  // The two copies sit side by side with a 10 pixel gap: the first starts at 0, the second at w +
  // 10.
  Canvas c(2 * w + 10, h);
  cairo_t* cr = c.cr();
  // Squares at the right edge may run into the gap. At w = 45 the last one starts at 40 and ends
  // at 50, still short of the grey half at 55, which is painted afterwards anyway.
  for (int y = 0; y < h; y += 10) {
    for (int x = 0; x < w; x += 10) {
      cairo_set_source_rgb(cr, ((x + y) / 10) % 2 ? 0.8 : 0.95, ((x + y) / 10) % 2 ? 0.8 : 0.95,
                           ((x + y) / 10) % 2 ? 0.8 : 0.95);
      cairo_rectangle(cr, x, y, 10, 10);
      cairo_fill(cr);
    }
  }
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_rectangle(cr, w + 10, 0, w, h);
  cairo_fill(cr);
  cairo_set_source_surface(cr, pic.surface(), 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, pic.surface(), w + 10, 0);
  cairo_paint(cr);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  Backdrop backdrop = Backdrop::Checker;
  // The background option is accepted only as the last two of four arguments. Once read, it is cut
  // off by setting argc to 3, so the mode checks below see the same shape with or without it.
  if (argc == 5) {
    const std::string_view option = argv[3], value = argv[4];
    if (option != "--background" || (value != "checker" && value != "desktop")) return usage();
    backdrop = value == "desktop" ? Backdrop::Desktop : Backdrop::Checker;
    argc = 3;
  }
  if (argc != 2 && argc != 3) return usage();
  const std::string_view first = argv[1];
  try {
    if (argc == 3 && first == "--sheet") {
      Pictures all = draw_skin();
      // The avatars are appended after the skin's pictures and so fill the last cells of the
      // sheet.
      for (Picture& a : draw_avatars()) all.push_back(std::move(a));
      return write_png(contact_sheet(all, backdrop), argv[2]) ? 0 : 1;
    }
    if (argc == 3 && first == "--scenes") {
      return write_png(scene_sheet(scene_previews(draw_skin(), backdrop)), argv[2]) ? 0 : 1;
    }
    if (argc == 3 && first == "--previews") {
      const fs::path dir = argv[2];
      std::error_code ec;
      fs::create_directories(dir, ec);
      Pictures skin = draw_skin();
      for (const Picture& p : skin) {
        // The original extension is swapped for .png, so ship.webp is previewed as ship.png.
        if (!write_png(preview(p.canvas), dir / (fs::path(p.name).stem().string() + ".png"))) return 1;
      }
      for (const Picture& s : scene_previews(skin, backdrop)) {
        if (!write_png(s.canvas, dir / s.name)) return 1;
      }
      return 0;
    }
    // Catches what no mode above took: an unknown mode with a file, an output folder combined with
    // the background option, or a lone option such as --help, which would otherwise become a
    // folder name.
    if (argc != 2 || first.starts_with("-")) return usage();
    const fs::path out = argv[1];
    // This has to come before the file gifts: write_all creates the gifteffect folder, and
    // write_file below creates none.
    if (!write_all(draw_skin(), out / "SkinRes" / "RoomRes" / "gifteffect")) return 1;
    for (const GiftFile& g : make_file_gifts()) {
      std::string error;
      if (!write_file(out / "SkinRes" / "RoomRes" / "gifteffect" / g.name, g.bytes, error)) {
        std::fprintf(stderr, "giftfx-skingen: %s: %s\n", g.name.c_str(), error.c_str());
        return 1;
      }
    }
    if (!write_all(draw_avatars(), out / "samples" / "avatars")) return 1;
    return 0;
  } catch (const std::exception& e) {
    // Exceptions from drawing or encoding, such as a scene asking for a picture the skin lacks,
    // end here as a message and exit code 1.
    std::fprintf(stderr, "giftfx-skingen: %s\n", e.what());
    return 1;
  }
}

#pragma once
// The command line of giftfx-render.
#include <string>
#include <vector>

namespace render {

struct RenderOptions {
    std::string skin;       ///< the folder that plays the resource path; empty: the bundled sample skin
    std::string framesDir;  ///< --frames
    std::string webpFile;   ///< --webp
    std::string sheetFile;  ///< --sheet
    int quality = -1;       ///< --quality: lossy WebP at this quality; -1 lossless
    int every = 0;          ///< --every: sheet of every Nth frame; 0 chooses
    double scale = 1.0;     ///< --scale: what a screen at this scale shows (rounded to a quarter)
    bool desktop = false;   ///< --background desktop: the sheet over a made-up desktop, not a checkerboard
    bool check = false;     ///< --check
    bool help = false;
    bool version = false;   ///< --version
    std::vector<std::string> texts;
};

/// Parses argv; false with a message for a usage error.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& out, std::string& error);

/// The --help text.
const char* RenderUsage();

}  // namespace render

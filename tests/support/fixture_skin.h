#pragma once
// Skins of solid-colour pictures, for the tests and the fuzz targets: every picture the effects and
// the banner load, so that the effects have something to draw.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

/// Writes a PNG of w x h filled with one premultiplied ARGB colour (0xAARRGGBB).
void WriteSolidPng(const std::string& path, int w, int h, std::uint32_t argb);
/// Creates dir and its parents.
void MakeDirs(const std::string& dir);

/// A picture's size by its file name (after the picture folder); 0 x 0 leaves the file out.
struct FixtureSize {
    const char* name;
    int w;
    int h;
};
/// How the pictures not named in the sizes look; each picture's colour steps on from the last.
struct FixtureLook {
    int w = 20;
    int h = 20;
    std::uint32_t colour = 0xFF204060;
    std::uint32_t step = 0x00030507;
};
/// Writes every picture the effects and the banner load below root (root + "/" + the picture's
/// name, the name's backslashes as slashes).
void WriteFixtureSkin(const std::string& root, const std::vector<FixtureSize>& sizes = {},
                      const FixtureLook& look = FixtureLook());

}  // namespace testing_support

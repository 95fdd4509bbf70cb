/*
 * Fills a skin folder with solid-colour PNGs drawn through cairo. The names come from the effects'
 * own picture sets, while the caller's sizes and look decide only how big each file is, whether it
 * is written and what colour it has.
 */
#include "tests/support/fixture_skin.h"

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "effects/effect_factory.h"
#include "kit/dui_string.h"

namespace testing_support {

void WriteSolidPng(const std::string& path, int w, int h, std::uint32_t argb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the stride in bytes; the loop indexes 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data[y * stride + x] = argb;
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

void MakeDirs(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(dir), ec);
}

void WriteFixtureSkin(const std::string& root, const std::vector<FixtureSize>& sizes, const FixtureLook& look) {
    const std::string folder = kit::ToUtf8(EFFECT_PICTURE_FOLDER);
    std::string dir = root + "/" + folder;
    // Swaps characters one for one in the path only; folder keeps its backslashes and its length,
    // which is what cuts the prefix off each picture name below.
    for (char& c : dir) {
        if (c == '\\') c = '/';
    }
    MakeDirs(dir);
    std::uint32_t colour = look.colour;
    for (const PictureSet& set : PictureSets()) {
        for (const PictureList* list : {&set.images, &set.lights}) {
            for (const wchar_t* picture : *list) {
                const std::string name = kit::ToUtf8(picture).substr(folder.size());
                int w = look.w, h = look.h;
                for (const FixtureSize& s : sizes) {
                    if (name == s.name) {
                        w = s.w;
                        h = s.h;
                    }
                }
                if (w > 0 && h > 0) WriteSolidPng(dir + name, w, h, colour);
                // Steps for a left-out picture too, so leaving one out doesn't recolour the rest.
                // With the default look, 0xFF204060 is followed by 0xFF234567.
                colour += look.step;
            }
        }
    }
}

}  // namespace testing_support

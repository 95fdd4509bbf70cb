// Judges a screenshot of the overlay over the checkerboard desktop of wine_display.sh (2-pixel squares
// of two colours A and B). Three kinds of window pixel:
//   clear:      exactly the desktop;
//   opaque:     the window's own colour, whatever lies beneath;
//   translucent: the window's colour plus (1 - alpha) of the desktop, so the checkerboard shows
//               through, weakened: between pixels two apart (opposite squares) the difference leans
//               the way A - B does.
// An overlay drawn without per-pixel alpha has no clear pixels (it would be black there) and no
// leaning. Outside the window the screen must be the desktop.
// usage: overlay_blend_check SCREEN.png DESKTOP.png X Y WIDTH HEIGHT
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

bool Load(const std::string& path, Image& img) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, img.rgb.data(), 0, nullptr) != 0;
}

bool Same(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: overlay_blend_check SCREEN.png DESKTOP.png X Y WIDTH HEIGHT\n");
        return 2;
    }
    Image screen, desk;
    if (!Load(argv[1], screen) || !Load(argv[2], desk)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (screen.width != desk.width || screen.height != desk.height) {
        std::fprintf(stderr, "the screen is %dx%d, the desktop %dx%d\n", screen.width, screen.height, desk.width,
                     desk.height);
        return 1;
    }
    const int wx = std::atoi(argv[3]), wy = std::atoi(argv[4]), ww = std::atoi(argv[5]), wh = std::atoi(argv[6]);
    if (wx < 0 || wy < 0 || ww <= 2 || wh <= 0 || wx + ww > screen.width || wy + wh > screen.height) {
        std::fprintf(stderr, "the window %d,%d %dx%d is not on the screen\n", wx, wy, ww, wh);
        return 1;
    }

    long outsideWrong = 0, clear = 0, covered = 0, leaning = 0, against = 0;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            const bool inside = x >= wx && x < wx + ww && y >= wy && y < wy + wh;
            const bool same = Same(screen.At(x, y), desk.At(x, y));
            if (!inside) {
                outsideWrong += same ? 0 : 1;
                continue;
            }
            if (same) {
                ++clear;
                continue;
            }
            ++covered;
            // The red channel has the larger contrast between the squares.
            if (x + 2 >= wx + ww || Same(screen.At(x + 2, y), desk.At(x + 2, y))) continue;
            const int contrast = desk.At(x, y)[0] - desk.At(x + 2, y)[0];
            if (contrast == 0) continue;
            const int diff = screen.At(x, y)[0] - screen.At(x + 2, y)[0];
            const int along = contrast > 0 ? diff : -diff;
            const int full = contrast > 0 ? contrast : -contrast;
            if (along >= 16 && along <= full - 16) ++leaning;
            if (along <= -16 && along >= -(full - 16)) ++against;
        }
    }
    const long area = static_cast<long>(ww) * wh;
    std::printf("window %dx%d at %d,%d: clear %ld, covered %ld (checkerboard showing through %ld, against %ld); "
                "outside the window %ld pixels differ from the desktop\n",
                ww, wh, wx, wy, clear, covered, leaning, against, outsideWrong);
    bool ok = true;
    if (outsideWrong > 0) {
        std::printf("FAIL: the screen outside the window is not the desktop\n");
        ok = false;
    }
    if (clear < area / 4) {
        std::printf("FAIL: the desktop does not show through the clear parts of the window\n");
        ok = false;
    }
    if (covered < area / 200) {
        std::printf("FAIL: the window shows almost nothing\n");
        ok = false;
    }
    if (leaning < 200 || leaning < 3 * against) {
        std::printf("FAIL: no translucent pixels blend the desktop in\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

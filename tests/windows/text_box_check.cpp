// Banner text drawn by two text engines (pango on Linux, DirectWrite on Windows) lands in the same box in the
// same colours: the pixels a text adds to a frame are found by comparing it with the same frame
// rendered with empty banner lines, then both platforms' text pixels are compared by position and
// colour, not by shape.
// usage: text_box_check LINUX_EMPTY LINUX_TEXT WINDOWS_EMPTY WINDOWS_TEXT (folders of frame-NNNN.png)
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool Load(const std::string& path, Image& img) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr) != 0;
}

struct TextPixels {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    std::vector<int> xs, ys;
};

TextPixels Diff(const Image& empty, const Image& text) {
    TextPixels t;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(text.width) +
                                   static_cast<std::size_t>(x)) * 4;
            if (std::equal(&text.rgba[i], &text.rgba[i] + 4, &empty.rgba[i])) continue;
            ++t.count;
            t.left = std::min(t.left, x);
            t.right = std::max(t.right, x);
            t.top = std::min(t.top, y);
            t.bottom = std::max(t.bottom, y);
            t.xs.push_back(x);
            t.ys.push_back(y);
        }
    return t;
}

// The brightest text pixel of the rows [y0, y1): the core of a stroke, in the line's own colour.
void Core(const Image& img, const TextPixels& t, int y0, int y1, int rgb[3]) {
    int best = -1;
    for (std::size_t k = 0; k < t.xs.size(); ++k) {
        if (t.ys[k] < y0 || t.ys[k] >= y1) continue;
        const std::size_t i = (static_cast<std::size_t>(t.ys[k]) * static_cast<std::size_t>(img.width) +
                               static_cast<std::size_t>(t.xs[k])) * 4;
        const int sum = img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
        if (sum > best) {
            best = sum;
            for (int c = 0; c < 3; ++c) rgb[c] = img.rgba[i + static_cast<std::size_t>(c)];
        }
    }
}

int failures = 0;
void Expect(bool ok, const char* what, int a, int b) {
    if (ok) return;
    std::fprintf(stderr, "text_box_check: %s (%d, %d)\n", what, a, b);
    ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: text_box_check LINUX_EMPTY LINUX_TEXT WINDOWS_EMPTY WINDOWS_TEXT\n");
        return 2;
    }
    // The frame where Linux text covers the most pixels: the banner fully shown.
    int bestFrame = -1, bestCount = 0;
    for (int f = 0; f < 10000; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%04d.png", f);
        Image e, t;
        if (!Load(std::string(argv[1]) + name, e) || !Load(std::string(argv[2]) + name, t)) break;
        const int n = Diff(e, t).count;
        if (n > bestCount) bestCount = n, bestFrame = f;
    }
    if (bestFrame < 0) {
        std::fprintf(stderr, "text_box_check: no Linux frame shows text\n");
        return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", bestFrame);
    Image le, lt, we, wt;
    if (!Load(std::string(argv[1]) + name, le) || !Load(std::string(argv[2]) + name, lt) ||
        !Load(std::string(argv[3]) + name, we) || !Load(std::string(argv[4]) + name, wt)) {
        std::fprintf(stderr, "text_box_check: frame %d missing on Windows\n", bestFrame);
        return 1;
    }
    const TextPixels l = Diff(le, lt), w = Diff(we, wt);
    std::printf("frame %d: Linux text %d px in [%d,%d]-[%d,%d]; Windows %d px in [%d,%d]-[%d,%d]\n", bestFrame,
                l.count, l.left, l.top, l.right, l.bottom, w.count, w.left, w.top, w.right, w.bottom);
    // The same face draws about as many pixels; boxes or missing glyphs draw far fewer.
    Expect(w.count * 4 >= l.count * 3 && w.count * 3 <= l.count * 4, "text pixel counts differ", w.count, l.count);
    // Both lines start at the same place after the avatar; the same face at the same size gives the
    // same line boxes, give or take the engines' rounding.
    Expect(std::abs(w.left - l.left) <= 3, "left edges differ", w.left, l.left);
    Expect(std::abs(w.top - l.top) <= 4, "top edges differ", w.top, l.top);
    Expect(std::abs(w.bottom - l.bottom) <= 4, "bottom edges differ", w.bottom, l.bottom);
    const int width = l.right - l.left + 1;
    Expect(std::abs(w.right - l.right) <= width / 10 + 3, "right edges differ", w.right, l.right);

    // Line one is white, line two yellow: their rows are split halfway down the text.
    const int mid = (l.top + l.bottom) / 2;
    for (const auto& [img, t, who] : {std::tuple{&lt, &l, "Linux"}, std::tuple{&wt, &w, "Windows"}}) {
        int one[3] = {0, 0, 0}, two[3] = {0, 0, 0};
        Core(*img, *t, t->top, mid, one);
        Core(*img, *t, mid, t->bottom + 1, two);
        std::printf("%s: line one core %d,%d,%d; line two core %d,%d,%d\n", who, one[0], one[1], one[2], two[0], two[1],
                    two[2]);
        Expect(one[0] >= 200 && one[1] >= 200 && one[2] >= 200, "line one is not white", one[0], one[2]);
        Expect(two[0] >= 200 && two[1] >= 200 && two[2] <= 80, "line two is not yellow", two[1], two[2]);
    }
    return failures == 0 ? 0 : 1;
}

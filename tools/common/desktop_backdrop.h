#pragma once
// A made-up desktop to put under overlay pictures: a mid-tone wallpaper, desktop icons, a
// light, a mid and a dark window with title bars and lines of text-like strokes, and a
// taskbar. Edges, haze and translucency that a checkerboard hides show up against it.
// Plain rectangles on whole pixels and a fixed sequence of stroke lengths: the same size
// always gives the same pixels, with no font or library involved.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace desktop_backdrop {

namespace detail {

struct Target {
    std::uint32_t* px;
    int width, height;
    std::ptrdiff_t stride;  // in pixels
    double sx, sy;          // from the 1000 x 700 design to the target
};

inline int Round(double v) { return static_cast<int>(std::lround(v)); }

inline std::uint32_t Blend(std::uint32_t under, std::uint32_t colour, double alpha) {
    std::uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const double u = (under >> (8 * c)) & 0xFF;
        const double v = (colour >> (8 * c)) & 0xFF;
        out |= static_cast<std::uint32_t>(Round(u + (v - u) * alpha)) << (8 * c);
    }
    return out;
}

// A rectangle in design units, blended at `alpha` (1 paints it solid).
inline void Rect(const Target& t, double x0, double y0, double x1, double y1, std::uint32_t colour,
                 double alpha = 1.0) {
    const int ax = std::clamp(Round(x0 * t.sx), 0, t.width);
    const int bx = std::clamp(Round(x1 * t.sx), 0, t.width);
    const int ay = std::clamp(Round(y0 * t.sy), 0, t.height);
    const int by = std::clamp(Round(y1 * t.sy), 0, t.height);
    for (int y = ay; y < by; ++y) {
        std::uint32_t* row = t.px + y * t.stride;
        for (int x = ax; x < bx; ++x) row[x] = alpha >= 1.0 ? (0xFF000000u | colour) : Blend(row[x], colour, alpha);
    }
}

// A fixed pseudo-random sequence (xorshift) for the lengths of the text strokes.
struct Lengths {
    std::uint32_t state;
    double Next(double lo, double hi) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return lo + (hi - lo) * static_cast<double>(state % 1000u) / 999.0;
    }
};

// Lines of words: short bars separated by gaps, line after line down the box.
inline void Text(const Target& t, Lengths& len, double x0, double y0, double x1, double y1, double pitch,
                 std::uint32_t colour) {
    int line = 0;
    for (double y = y0; y + 3 <= y1; y += pitch, ++line) {
        const double end = x0 + (x1 - x0) * (line % 5 == 4 ? len.Next(0.2, 0.5) : len.Next(0.7, 1.0));
        const double indent = line % 7 == 3 ? 18 : 0;
        for (double x = x0 + indent; x < end;) {
            const double word = len.Next(10, 42);
            Rect(t, x, y, std::min(x + word, end), y + 3, colour);
            x += word + 5;
        }
    }
}

struct Window {
    double x0, y0, x1, y1;
    std::uint32_t title, body, border, ink;
};

inline void DrawWindow(const Target& t, const Window& w) {
    // A soft shadow below and to the right, then the frame, title bar and its buttons.
    for (int k = 3; k >= 1; --k) Rect(t, w.x0 + k, w.y0 + 2 * k, w.x1 + 2 * k, w.y1 + 3 * k, 0x000000, 0.12);
    Rect(t, w.x0 - 1, w.y0 - 1, w.x1 + 1, w.y1 + 1, w.border);
    Rect(t, w.x0, w.y0, w.x1, w.y0 + 26, w.title);
    Rect(t, w.x0, w.y0 + 26, w.x1, w.y1, w.body);
    Rect(t, w.x0 + 10, w.y0 + 10, w.x0 + 80, w.y0 + 15, w.ink, 0.7);  // the window's name
    for (int b = 0; b < 3; ++b) {
        const double bx = w.x1 - 22 - 20 * b;
        Rect(t, bx, w.y0 + 8, bx + 10, w.y0 + 18, b == 0 ? 0xD9534F : w.ink, b == 0 ? 1.0 : 0.45);
    }
}

}  // namespace detail

/// Fills width x height ARGB32 pixels, rows `stride` pixels apart, all opaque (so they read the
/// same as premultiplied and as straight alpha).
inline void Draw(std::uint32_t* px, int width, int height, std::ptrdiff_t stride) {
    using namespace detail;
    const Target t{px, width, height, stride, width / 1000.0, height / 700.0};
    // Wallpaper: a slate-blue to olive gradient crossed by two broad light bands.
    for (int y = 0; y < height; ++y) {
        const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        std::uint32_t* row = px + y * stride;
        for (int x = 0; x < width; ++x) {
            const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
            const double band = std::max(0.0, 1.0 - std::abs(u * 0.9 + v - 0.75) / 0.12) * 0.10 +
                                std::max(0.0, 1.0 - std::abs(u * 0.9 + v - 1.25) / 0.08) * 0.07;
            row[x] = Blend(Blend(0x4E6A88, 0x7F8C6A, 0.55 * v + 0.25 * u), 0xFFFFFF, band);
        }
    }
    Lengths len{0x2545F491u};
    // Desktop icons down the left with their names.
    const std::uint32_t icons[] = {0xF2C14E, 0x5DA9E9, 0xE2E2E2, 0x6CC070, 0xC97BD6};
    for (int i = 0; i < 5; ++i) {
        const double y = 24 + 88.0 * i;
        Rect(t, 26, y, 62, y + 34, icons[i]);
        Rect(t, 26, y, 62, y + 8, 0x000000, 0.15);
        Rect(t, 20, y + 42, 20 + len.Next(30, 48), y + 46, 0xFFFFFF, 0.9);
    }
    // A light document window, a mid-grey file window and a dark code window on top.
    const Window doc{96, 36, 560, 392, 0xDDE2E8, 0xFBFBFA, 0x8E959C, 0x2F3337};
    DrawWindow(t, doc);
    Rect(t, 120, 80, 300, 88, 0x1F2328);  // a heading
    Text(t, len, 120, 104, 536, 380, 15, 0x3B4046);
    const Window files{150, 420, 450, 646, 0xC5CED8, 0xE9EDF1, 0x7D8791, 0x2F3337};
    DrawWindow(t, files);
    Rect(t, 150, 446, 232, 646, 0xD6DDE5);  // side bar
    Text(t, len, 160, 458, 222, 640, 18, 0x56606A);
    for (int r = 0; r < 9; ++r) {
        const double y = 456 + 20.0 * r;
        Rect(t, 244, y, 256, y + 12, icons[r % 5]);
        Rect(t, 264, y + 5, 264 + len.Next(60, 170), y + 8, 0x3B4046);
    }
    const Window code{486, 250, 962, 626, 0x2B2E33, 0x1B1D21, 0x0C0D0F, 0xC8CCD2};
    DrawWindow(t, code);
    Rect(t, 486, 276, 522, 626, 0x23262B);  // line-number gutter
    Text(t, len, 494, 288, 514, 618, 16, 0x5C636C);
    const std::uint32_t inks[] = {0x9CDCFE, 0xC586C0, 0xD7BA7D, 0x6A9955, 0xD4D4D4};
    for (int r = 0; r * 16 + 288 + 3 <= 618; ++r) {
        const double y = 288 + 16.0 * r;
        double x = 536 + 16 * (r % 4 == 1 ? 1 : r % 4 == 2 ? 2 : 0);
        const double end = x + len.Next(80, 380);
        for (int w = 0; x < end; ++w) {
            const double word = len.Next(12, 60);
            Rect(t, x, y, std::min(x + word, end), y + 3, inks[(r + w) % 5]);
            x += word + 7;
        }
    }
    // Taskbar with pinned programs and a clock.
    Rect(t, 0, 666, 1000, 700, 0x1E2228);
    Rect(t, 0, 666, 1000, 667, 0x3A4048);
    for (int i = 0; i < 6; ++i) {
        const double x = 14 + 40.0 * i;
        Rect(t, x, 673, x + 22, 693, i == 0 ? 0x4C8DF0 : icons[i % 5], i == 0 ? 1.0 : 0.8);
    }
    Rect(t, 930, 676, 984, 680, 0xE0E0E0);
    Rect(t, 940, 686, 984, 689, 0xA0A0A0);
}

}  // namespace desktop_backdrop

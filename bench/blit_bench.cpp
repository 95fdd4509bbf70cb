// The drawing steps the frames are made of, one at a time on a 1000 x 700 canvas with the sample
// pictures: where a frame's time goes. Reported per destination pixel.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "kit/canvas.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"
#include "kit/light_drawing.h"
#include "kit/render_engine.h"

namespace bench {

namespace {

constexpr int kW = 1000;
constexpr int kH = 700;

// One canvas with its own picture cache for each benchmark run, built before the timed loop so
// that neither creating the surface nor loading a picture is measured. The surface is declared
// first because members are initialised in declaration order and the canvas is made from it.
struct Stage {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    kit::Canvas canvas{surface};
    kit::ImageCache cache;
    ~Stage() { cairo_surface_destroy(surface); }
    const kit::TImageInfo* Picture(const char* file) {
        return cache.Add(kit::FromUtf8(std::string("SkinRes/RoomRes/gifteffect/") + file), kit::FromUtf8(SkinRoot()), 0);
    }
};

struct BlitCase {
    const char* name;
    const char* picture;
    double scale;  ///< destination size = picture size x scale
    int alpha;
};

void BM_Blit(benchmark::State& state, BlitCase c) {
    Stage stage;
    const kit::TImageInfo* pic = stage.Picture(c.picture);
    // Ends the run before the loop is entered, since the size and the blit below both read through
    // the pointer.
    if (!pic) {
        state.SkipWithError("sample picture missing");
        return;
    }
    const int cx = static_cast<int>(pic->nWidth * c.scale);
    const int cy = static_cast<int>(pic->nHeight * c.scale);
    // Centres the picture. One larger than the canvas gets a negative origin: a width of 1200
    // gives x = -100, and 100 columns fall off each side.
    const int x = (kW - cx) / 2, y = (kH - cy) / 2;
    for (auto _ : state) {
        kit::CRenderEngine::DrawAlphaBitBlt(&stage.canvas, x, y, cx, cy, pic->hBitmap, 0, 0, pic->nWidth, pic->nHeight, c.alpha);
        // Makes the compiler treat the pixels as read, so the drawing can't be dropped or moved
        // out of the loop.
        benchmark::ClobberMemory();
    }
    kit::CDuiRect drawn;
    // Only pixels that land on the canvas count: in the 1200 wide case the width used is 1000, not
    // 1200.
    kit::IntersectRect(&drawn, kit::CDuiRect(x, y, x + cx, y + cy), kit::CDuiRect(0, 0, kW, kH));
    const double pixels = static_cast<double>(drawn.GetWidth()) * drawn.GetHeight();
    state.counters["dest_pixels"] = pixels;
    // kIsRate divides by the elapsed seconds and kInvert turns the result over, leaving
    // nanoseconds per pixel. With 360,000 pixels and 1000 iterations the value is 0.36; over 0.18
    // s the rate is 2, inverted 0.5 ns.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Light(benchmark::State& state, const char* file, int angle) {
    Stage stage;
    kit::LightImage light(kit::FromUtf8(SkinRoot() + "SkinRes/RoomRes/gifteffect/" + file));
    if (!light.NativeImage()) {
        state.SkipWithError("sample light missing");
        return;
    }
    const int w = static_cast<int>(light.GetWidth()), h = static_cast<int>(light.GetHeight());
    // Turned about its centre, placed in the middle of the stage.
    const double a = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Takes a point of the picture to the canvas: offset from the picture's centre, turned by the
    // angle, then moved to the canvas centre. For a 200 x 100 picture at 0 degrees, (0, 0) lands
    // on (400, 300).
    auto at = [&](double px, double py) {
        const double dx = px - w / 2.0, dy = py - h / 2.0;
        return kit::CDuiPoint(static_cast<int>(std::lround(kW / 2.0 + dx * c - dy * s)),
                              static_cast<int>(std::lround(kH / 2.0 + dx * s + dy * c)));
    };
    // Top left, top right and bottom left, in that order; the fourth corner follows from these
    // three.
    const kit::CDuiPoint pts[3] = {at(0, 0), at(w, 0), at(0, h)};
    kit::Graphics graphics(&stage.canvas);
    for (auto _ : state) {
        graphics.DrawImage(&light, pts, 3);
        benchmark::ClobberMemory();
    }
    // Turning keeps the area, so the picture's own size serves for any angle.
    const double pixels = static_cast<double>(w) * h;
    state.counters["dest_pixels"] = pixels;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Clear(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) {
        stage.canvas.Clear();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double{kW} * kH * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterBlitBenchmarks() {
    const BlitCase cases[] = {
        {"blit/sea_1000x360", "sea.webp", 1.0, 255},
        {"blit/sea_fading", "sea.webp", 1.0, 128},
        {"blit/car_scale_1.6", "car1.webp", 1.6, 255},
        {"blit/car_scale_0.7", "car1.webp", 0.7, 255},
        {"blit/car_scale_0.4_fading", "car1.webp", 0.4, 128},
        {"blit/burst_scale_0.5", "f06.webp", 0.5, 255},
        {"blit/burst_scale_0.2", "f06.webp", 0.2, 255},
        {"blit/ship_scale_1.3", "ship.webp", 1.3, 255},
    };
    // The case is copied into the registration, because the array is gone by the time the
    // benchmarks run; its strings are literals and stay valid.
    for (const BlitCase& c : cases) benchmark::RegisterBenchmark(c.name, BM_Blit, c);
    benchmark::RegisterBenchmark("light/castle_15deg", BM_Light, "castle_light.png", 15);
    benchmark::RegisterBenchmark("light/castle_0deg", BM_Light, "castle_light.png", 0);
    benchmark::RegisterBenchmark("light/ship_300deg", BM_Light, "ship_light1.png", 300);
    benchmark::RegisterBenchmark("clear/frame", BM_Clear);
}

}  // namespace bench

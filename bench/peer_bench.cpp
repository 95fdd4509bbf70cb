// Group 8: a peer renderer playing the same effect. The balloon is played once, watched: every
// frame's draws of the skin's eight balloon pictures (position, size, alpha) become a Lottie
// document (1000 x 700, 25 fps, one frame per painted frame, the pictures embedded as PNG), which
// rlottie renders frame by frame into a 1000 x 700 buffer. Its time per frame is set against
// giftfx composing the same frames (banner included), both on the thread's CPU clock.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <rlottie.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/bench_env.h"
#include "bench/frame_timing.h"
#include "bench/results.h"
#include "effects/balloon_effect.h"
#include "kit/paint_manager.h"

namespace bench {

namespace {

// Each pass adds one sample per frame for rlottie and one play's mean for giftfx, so the medians
// below are taken over five samples.
constexpr int kPasses = 5;

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes into k. A short last group
// is filled with zero bits and its unused places become '=': the single byte 0x4D gives indexes 19
// and 16, so "TQ==". Empty input gives an empty string.
std::string Base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The division comes first, rounding up to whole groups: 4 bytes give 6 / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, because a plain char may be signed: a byte of 0x80 or more would
        // then widen to ones in the high bits and spoil the other bytes in v.
        const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < bytes.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

// Cairo hands over the encoded picture piece by piece, so the callback appends. It captures
// nothing, as a C function pointer requires, and reaches the string through closure.
std::string Png(cairo_surface_t* picture) {
    std::string bytes;
    cairo_surface_write_to_png_stream(
        picture,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// One held keyframe a frame: the value of frame t stays until frame t + 1.
std::string Held(const std::vector<std::string>& values) {
    // Each value is pasted between brackets as it stands, so "10,20,0" becomes a three-part vector
    // and "50.196" a single number.
    std::string k = "[";
    for (std::size_t t = 0; t < values.size(); ++t) {
        if (t) k += ",";
        k += "{\"t\":" + std::to_string(t) + ",\"s\":[" + values[t] + "],\"h\":1}";
    }
    return k + "]";
}

/// The Lottie document of the frames' draws of pictures (an image layer each, in drawing order);
/// empty when a picture is missing.
std::string LottieDocument(const std::vector<std::vector<kit::DrawRecord>>& frames,
                           const std::vector<cairo_surface_t*>& pictures, int width, int height) {
    const std::size_t n = frames.size();
    std::string assets, layers;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        cairo_surface_t* p = pictures[i];
        const int w = cairo_image_surface_get_width(p), h = cairo_image_surface_get_height(p);
        if (i) assets += ",";
        assets += "{\"id\":\"p" + std::to_string(i) + "\",\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) +
                  ",\"u\":\"\",\"e\":1,\"p\":\"data:image/png;base64," + Base64(Png(p)) + "\"}";
        std::vector<std::string> position, scale, opacity;
        for (const auto& draws : frames) {
            // Pictures are matched by surface pointer, so the list must hold the very surfaces the
            // watched play drew. A layer has one place per frame: the first matching blit supplies
            // it.
            auto d = std::find_if(draws.begin(), draws.end(), [&](const kit::DrawRecord& r) {
                return r.kind == kit::DrawRecord::Kind::Blit && r.image == p;
            });
            if (d == draws.end()) {
                // A frame without this picture still gets its keyframe, hidden by opacity 0.
                // Skipping it would shift the later values, since Held numbers keyframes by their
                // index.
                position.push_back("0,0,0");
                scale.push_back("100,100,100");
                opacity.push_back("0");
                continue;
            }
            // The layer's anchor is 0,0,0, its top left corner, so the destination's corner serves
            // as the position unchanged.
            position.push_back(std::to_string(d->dest.left) + "," + std::to_string(d->dest.top) + ",0");
            // Lottie scales in percent of the picture's own size: 50 pixels drawn 75 wide give
            // 150.000. Opacity is in percent too, so alpha 128 becomes 50.196.
            scale.push_back(Num(100.0 * d->dest.GetWidth() / w) + "," + Num(100.0 * d->dest.GetHeight() / h) + ",100");
            opacity.push_back(Num(100.0 * d->alpha / 255.0));
        }
        // Lottie's first layer is the top one: the first drawn goes last.
        const std::string layer = "{\"ddd\":0,\"ind\":" + std::to_string(i + 1) +
                                  ",\"ty\":2,\"refId\":\"p" + std::to_string(i) +
                                  "\",\"sr\":1,\"ks\":{\"o\":{\"a\":1,\"k\":" + Held(opacity) +
                                  "},\"r\":{\"a\":0,\"k\":0},\"p\":{\"a\":1,\"k\":" + Held(position) +
                                  "},\"a\":{\"a\":0,\"k\":[0,0,0]},\"s\":{\"a\":1,\"k\":" + Held(scale) +
                                  "}},\"ao\":0,\"ip\":0,\"op\":" + std::to_string(n) + ",\"st\":0,\"bm\":0}";
        layers = layers.empty() ? layer : layer + "," + layers;
    }
    return "{\"v\":\"5.5.2\",\"fr\":25,\"ip\":0,\"op\":" + std::to_string(n) + ",\"w\":" + std::to_string(width) +
           ",\"h\":" + std::to_string(height) + ",\"nm\":\"balloon\",\"ddd\":0,\"assets\":[" + assets +
           "],\"layers\":[" + layers + "]}";
}

// The watched play comes first: it supplies the draws and leaves the pictures in the image cache,
// from which the document is built. The row is stored after the last pass, so a failure on the way
// leaves an error and no row.
void BM_Rlottie(benchmark::State& state) {
    auto fail = [&](const std::string& why) {
        GlobalResults().errors["peer/rlottie"] = why;
        state.SkipWithError(why.c_str());
    };
    const std::string root = SkinRoot();
    const std::string text = GiftText(CBalloonEffectUI::KIND, 77);
    std::vector<std::vector<kit::DrawRecord>> draws;
    PlayOptions watch;
    watch.observe = true;
    watch.draws = &draws;
    const PlayResult watched = PlayText(root, text, watch);
    if (!watched.ended || draws.empty()) return fail("the watched play failed: " + watched.error);
    std::vector<cairo_surface_t*> pictures;
    // The surfaces are borrowed from the cache and not destroyed here.
    for (const wchar_t* name : CBalloonEffectUI::PICTURES) {
        const kit::TImageInfo* info = kit::CPaintManagerUI::GetImageCache().Get(name);
        if (!info || !info->hBitmap) return fail("a balloon picture is not in the image cache");
        pictures.push_back(info->hBitmap);
    }
    constexpr int kWidth = 1000, kHeight = 700;
    const std::string json = LottieDocument(draws, pictures, kWidth, kHeight);
    // Kept for a look (any Lottie player shows it).
    if (::mkdir((root + "bench-data").c_str(), 0755) == 0 || errno == EEXIST) {
        std::ofstream keep(root + "bench-data/balloon.json", std::ios::binary);
        keep << json;
    }
    // The last argument turns off rlottie's model cache, so this document is parsed afresh and not
    // looked up by its key.
    std::unique_ptr<rlottie::Animation> animation = rlottie::Animation::loadFromData(json, "giftfx-balloon", "", false);
    if (!animation) return fail("rlottie refused the document");
    const std::size_t frames = animation->totalFrame();
    // Both sides are averaged per frame, so the document must have as many frames as the watched
    // play painted.
    if (frames != draws.size()) return fail("rlottie sees " + std::to_string(frames) + " frames");

    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kWidth) * kHeight);
    // The surface points into buffer without owning it, so buffer must outlive the renders. The
    // last argument is the row length in bytes: 1000 * 4 = 4000.
    const rlottie::Surface surface(buffer.data(), kWidth, kHeight, kWidth * 4);
    std::vector<std::vector<double>> peer(frames);
    std::vector<double> giftfx;
    for (std::size_t f = 0; f < frames; ++f) animation->renderSync(f, surface);  // warms its caches
    for (auto _ : state) {
        double total = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            const std::int64_t t0 = WorkNs();
            animation->renderSync(f, surface);
            const double ms = static_cast<double>(WorkNs() - t0) / 1e6;
            peer[f].push_back(ms);
            total += ms;
        }
        // The reported time, in seconds, is rlottie's alone; the giftfx play below goes into its
        // own samples.
        state.SetIterationTime(total / 1e3);
        // giftfx composing the same play, in the same pass.
        const PlayResult timed = PlayText(root, text, PlayOptions{});
        if (!timed.ended || timed.frames.empty()) return fail("a timed play failed: " + timed.error);
        double sum = 0;
        for (const FrameCost& c : timed.frames) sum += static_cast<double>(c.composeNs) / 1e6;
        giftfx.push_back(sum / static_cast<double>(timed.frames.size()));
    }
    PeerRow row;
    row.frames = static_cast<int>(frames);
    // The median is taken per frame across the passes, then averaged over the frames: samples of
    // 2, 2, 9, 2 and 2 ms count as 2, so one disturbed render does not move the result. For giftfx
    // it is the other way round, the median of each play's mean.
    for (const auto& f : peer) row.peerMs += Median(f);
    row.peerMs /= static_cast<double>(frames);
    row.giftfxMs = Median(giftfx);
    GlobalResults().peer["rlottie/balloon"] = row;
    state.counters["peer_ms"] = row.peerMs;
    state.counters["giftfx_ms"] = row.giftfxMs;
}

}  // namespace

void RegisterPeerBenchmarks() {
    // Manual time makes the benchmark report what SetIterationTime is given, which leaves out the
    // giftfx play inside the same iteration.
    benchmark::RegisterBenchmark("peer/rlottie/balloon", BM_Rlottie)
        ->Iterations(kPasses)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench

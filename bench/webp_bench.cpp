// Group 3: the alternative a user would pick -- the same frames pre-rendered by giftfx-render into
// a lossless animated WebP -- decoded frame by frame with libwebp's animation decoder.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <webp/demux.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "bench/bench_env.h"
#include "bench/results.h"

namespace bench {

namespace {

// Each iteration decodes the whole animation, so a result rests on at most three per-pass means.
constexpr int kPasses = 3;

// Gives -1 for a path that can't be read by stat, so a missing file compares as older than an
// existing one.
std::int64_t MTimeNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The pre-rendered file of an effect, made again when the renderer or the skin is newer.
bool PreRendered(const EffectCase& effect, std::string& path, std::string& error) {
    const std::string dir = SkinRoot() + "bench-data";
    ::mkdir(dir.c_str(), 0755);
    path = dir + "/" + effect.name + ".webp";
    const std::string renderer = BinDir() + "giftfx-render";
    const std::int64_t made = MTimeNs(path);
    // The file must be strictly newer: equal times render it again. A missing renderer or skin
    // picture counts as -1 and so can't make a finished file stale.
    if (made > 0 && made > MTimeNs(renderer) &&
        made > MTimeNs(SkinRoot() + "SkinRes/RoomRes/gifteffect/giftsendbg.webp"))
        return true;
    Child child;
    if (!child.Start({renderer, "--skin", SkinRoot(), "--webp", path, effect.text}, {}, &error)) return false;
    child.WaitForLine("\x01", 10 * 60 * 1000);  // reads its output until it ends
    const int status = child.Wait(10 * 60 * 1000);
    // A failed run may leave a partial file with a fresh time, which the check above would accept
    // on the next run; hence the unlink.
    if (status != 0) {
        error = "giftfx-render exited with " + std::to_string(status) + ": " + child.Output();
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void BM_WebpDecode(benchmark::State& state, EffectCase effect) {
    std::string path, error;
    if (!PreRendered(effect, path, error)) {
        GlobalResults().errors["webp/" + std::string(effect.name)] = error;
        state.SkipWithError(error.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The file is read before the timed loop, so disk time stays out of the figures. The WebPData
    // only points into this vector, which must outlive the decoders.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions opts;
    WebPAnimDecoderOptionsInit(&opts);
    opts.color_mode = MODE_bgrA;  // premultiplied, as the overlay's frames are
    opts.use_threads = 0;         // one core, as the overlay composes

    int frames = 0;
    std::vector<double> perFrameMs;
    double worst = 0;
    for (auto _ : state) {
        WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
        if (!dec) {
            state.SkipWithError("libwebp refused the file");
            GlobalResults().errors["webp/" + std::string(effect.name)] = "libwebp refused " + path;
            return;
        }
        frames = 0;
        // The clock starts after the decoder is created, so its setup is in neither the mean nor
        // the worst frame.
        std::int64_t last = WorkNs();
        const std::int64_t start = last;
        while (WebPAnimDecoderHasMoreFrames(dec)) {
            std::uint8_t* buf = nullptr;
            int timestamp = 0;
            // The decoder owns the buffer it hands out and reuses it, so nothing is freed here.
            if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp)) break;
            benchmark::DoNotOptimize(buf);
            const std::int64_t now = WorkNs();
            worst = std::max(worst, static_cast<double>(now - last) / 1e6);
            last = now;
            ++frames;
        }
        WebPAnimDecoderDelete(dec);
        // One mean per pass: 90 ms over 30 frames adds 3.0. A pass without frames adds nothing,
        // which also avoids dividing by zero.
        if (frames > 0) perFrameMs.push_back(static_cast<double>(last - start) / 1e6 / frames);
    }
    WebpRow row;
    row.frames = frames;
    row.fileKiB = static_cast<double>(bytes.size()) / 1024.0;
    // The median damps one slow pass, while the worst frame is taken over all passes.
    row.decodeMeanMs = Median(perFrameMs);
    row.decodeWorstMs = worst;
    GlobalResults().webp[effect.name] = row;
    state.counters["frames"] = frames;
    state.counters["decode_ms_per_frame"] = row.decodeMeanMs;
    state.counters["file_KiB"] = row.fileKiB;
}

}  // namespace

void RegisterWebpBenchmarks() {
    for (const EffectCase& e : FrameCases()) {
        benchmark::RegisterBenchmark(("webp/" + std::string(e.name)).c_str(), BM_WebpDecode, e)
            ->Iterations(kPasses)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench

// Groups 1 and 2: every frame of each effect as the overlay composes it, and the floor for the same
// frames (clear + memcpy of the bytes the drawing writes), measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_env.h"
#include "bench/frame_timing.h"
#include "bench/results.h"
#include "kit/paint_manager.h"

namespace bench {

namespace {

// Timed plays per effect; each frame's figure is its median over them. GIFTFX_BENCH_RUNS changes
// it (1 under callgrind, where counts do not vary).
int Runs() {
    const char* v = std::getenv("GIFTFX_BENCH_RUNS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 && n <= 1000 ? n : 9;
}

void BM_Compose(benchmark::State& state, EffectCase effect) {
    const std::string root = SkinRoot();
    // The observed play counts bytes and warms the caches (fonts, pictures); its times are dropped.
    PlayOptions observe;
    observe.observe = true;
    const PlayResult counted = PlayText(root, effect.text, observe);
    if (!counted.ended || counted.frames.empty()) {
        state.SkipWithError(("the counting play failed: " + counted.error).c_str());
        GlobalResults().errors["compose/" + std::string(effect.name)] = counted.error;
        return;
    }
    std::vector<std::int64_t> bytes;
    // Each frame's floor clears what the frame before it drew (the first one follows an empty stage).
    std::vector<std::vector<platform::Rect>> clears(1);
    for (const FrameCost& f : counted.frames) {
        bytes.push_back(f.bytes);
        clears.push_back(f.drawn);
    }
    clears.pop_back();

    PlayOptions timed;
    timed.floorBytes = &bytes;
    timed.floorClears = &clears;
    std::vector<std::vector<double>> compose(bytes.size()), floor(bytes.size());
    int runs = 0;
    for (auto _ : state) {
        const PlayResult r = PlayText(root, effect.text, timed);
        if (!r.ended || r.frames.size() != bytes.size()) {
            state.SkipWithError("a timed play differed from the counting play");
            return;
        }
        double total = 0;
        for (std::size_t i = 0; i < r.frames.size(); ++i) {
            compose[i].push_back(static_cast<double>(r.frames[i].composeNs) / 1e6);
            floor[i].push_back(static_cast<double>(r.frames[i].floorNs) / 1e6);
            total += static_cast<double>(r.frames[i].composeNs) / 1e9;
        }
        state.SetIterationTime(total);
        ++runs;
    }
    // The same frames on screens at 1.5 and 2, in the same run.
    auto scaledMedian = [&](double scale) {
        PlayOptions at;
        at.scale = scale;
        PlayText(root, effect.text, at);  // warms the caches at that scale (the pictures are those of the 1x plays)
        std::vector<std::vector<double>> ms(bytes.size());
        for (int i = 0; i < runs; ++i) {
            const PlayResult r = PlayText(root, effect.text, at);
            if (!r.ended || r.frames.size() != bytes.size()) return -1.0;
            for (std::size_t k = 0; k < r.frames.size(); ++k) ms[k].push_back(static_cast<double>(r.frames[k].composeNs) / 1e6);
        }
        std::vector<double> frames;
        for (const std::vector<double>& v : ms) frames.push_back(Median(v));
        return frames.empty() ? -1.0 : Median(frames);
    };
    const double median15 = scaledMedian(1.5);
    const double median2 = scaledMedian(2.0);
    kit::CPaintManagerUI::GetImageCache().SetDoubleDensity(false);  // later groups read 1x art, as before

    ComposeRow row;
    row.frames = static_cast<int>(bytes.size());
    row.runs = runs;
    std::vector<double> frameCompose, frameFloor;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        frameCompose.push_back(Median(compose[i]));
        frameFloor.push_back(Median(floor[i]));
        row.mbWritten += static_cast<double>(bytes[i]) / 1e6;
    }
    // GIFTFX_BENCH_FRAMES=1: each frame's figures on stderr, to find where the time goes.
    if (const char* v = std::getenv("GIFTFX_BENCH_FRAMES"); v && *v == '1') {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            std::fprintf(stderr, "frame %s %zu compose_ms=%.3f floor_ms=%.3f MB=%.2f\n", effect.name, i,
                         frameCompose[i], frameFloor[i], static_cast<double>(bytes[i]) / 1e6);
    }
    row.medianMs = Median(frameCompose);
    row.median15Ms = median15;
    row.median2Ms = median2;
    const auto worst = std::max_element(frameCompose.begin(), frameCompose.end());
    row.worstMs = *worst;
    row.worstFrame = static_cast<int>(worst - frameCompose.begin());
    row.floorMedianMs = Median(frameFloor);
    for (double v : frameCompose) row.composeTotalMs += v;
    for (double v : frameFloor) row.floorTotalMs += v;
    row.meanMs = row.composeTotalMs / row.frames;
    GlobalResults().compose[effect.name] = row;

    state.counters["frames"] = row.frames;
    state.counters["median_ms"] = row.medianMs;
    state.counters["worst_ms"] = row.worstMs;
    state.counters["floor_median_ms"] = row.floorMedianMs;
    state.counters["x1.5_median_ms"] = median15;
    state.counters["x2_median_ms"] = median2;
    state.counters["compose_per_floor"] = row.floorTotalMs > 0 ? row.composeTotalMs / row.floorTotalMs : 0;
}

// The image cache after every effect has played once: what the process holds for the rest of its life.
void BM_ImageCacheAfterAll(benchmark::State& state) {
    kit::CPaintManagerUI::RemoveAllImages();
    int played = 0;
    for (auto _ : state) {
        for (const EffectCase& e : EffectCases()) {
            if (PlayText(SkinRoot(), e.text, PlayOptions{}).ended) ++played;
        }
    }
    const double mib = static_cast<double>(kit::CPaintManagerUI::GetImageCache().Bytes()) / (1024.0 * 1024.0);
    GlobalResults().memory.imageCacheMiB = mib;
    state.counters["image_cache_MiB"] = mib;
    state.counters["played"] = played;
}

}  // namespace

void RegisterComposeBenchmarks() {
    for (const EffectCase& e : FrameCases()) {
        benchmark::RegisterBenchmark(("compose/" + std::string(e.name)).c_str(), BM_Compose, e)
            ->Iterations(Runs())
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("memory/image_cache", BM_ImageCacheAfterAll)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace bench

// The gifts from files of the sample skin: per frame, decoding (WebP) or rendering (Lottie) and
// composing; libwebp's own decode of the same file as the floor; what a playing gift holds; and
// the first frame's delay from the effect's start.
#include <benchmark/benchmark.h>
#include <webp/demux.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_env.h"
#include "bench/frame_timing.h"
#include "bench/results.h"
#include "effects/gift_manifest.h"
#include "kit/animation_decode.h"
#include "kit/dui_string.h"

namespace bench {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Reads the first word of each line and skips the rest until it meets VmRSS, which the kernel
// gives in KiB. Without such a line the result is 0.
double RssMiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return static_cast<double>(kib) / 1024.0;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

kit::AnimationOptions OptionsOf(const FileGift& g) {
    kit::AnimationOptions o;
    o.defaultFrameMs = g.DefaultFrameMs();
    o.fitWidth = g.rcBox.GetWidth();
    o.fitHeight = g.rcBox.GetHeight();
    return o;
}

// libwebp's animation decoder over the file, every frame, as any player would decode it: ms a frame.
double WebPFloorMs(const std::vector<std::uint8_t>& bytes, int& frames) {
    // Only points at the bytes, which must outlive the decoder.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions opts;
    WebPAnimDecoderOptionsInit(&opts);
    // Premultiplied BGRA, so the floor includes the premultiplying.
    opts.color_mode = MODE_bgrA;
    // Decoding stays on the calling thread.
    opts.use_threads = 0;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
    if (!dec) return -1;
    frames = 0;
    const std::int64_t t0 = WorkNs();
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        std::uint8_t* buf = nullptr;
        int ts = 0;
        // The buffer belongs to the decoder and is overwritten by the next call. A frame that
        // fails ends the loop, and the average then covers the frames decoded so far.
        if (!WebPAnimDecoderGetNext(dec, &buf, &ts)) break;
        benchmark::DoNotOptimize(buf);
        ++frames;
    }
    const double ms = static_cast<double>(WorkNs() - t0) / 1e6;
    WebPAnimDecoderDelete(dec);
    return frames > 0 ? ms / frames : -1;
}

void BM_FileGift(benchmark::State& state, FileGift gift) {
    const std::string item = "file_gifts/" + gift.sFile;
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(gift.sPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    FileGiftRow row;
    row.format = gift.format == kit::AnimationFormat::WebP ? "webp" : "lottie";
    // One frame of the gift's box at 4 bytes a pixel: 512 x 512 gives exactly 1 MiB.
    row.boxFrameMiB = static_cast<double>(gift.rcBox.GetWidth()) * gift.rcBox.GetHeight() * 4 / kMiB;
    if (gift.format == kit::AnimationFormat::WebP) row.fileMiB = static_cast<double>(bytes.size()) / kMiB;

    // The whole effect as the overlay plays it: every paint's composing. Warms fonts and pictures first.
    const std::string text = GiftText(gift.nKind, 1);
    PlayText(SkinRoot(), text, PlayOptions());

    std::vector<double> decodePass, floorPass, composePass, firstPass;
    double held = 0, rssGrowth = 0;
    for (auto _ : state) {
        // Decoding or rendering each frame in order, as the effect does, with what it holds.
        std::string reason;
        // Taken before the file is opened, so the growth covers the decoder and its buffers as
        // well as the frames.
        const double rss0 = RssMiB();
        const std::int64_t t0 = WorkNs();
        std::unique_ptr<kit::Animation> anim =
            kit::OpenAnimationFile(gift.sPath, gift.format, OptionsOf(gift), kit::DefaultAnimationLimits(), reason);
        // The first frame belongs to the opening time, since nothing can be shown before it is
        // ready.
        if (!anim || !anim->Render(0)) {
            state.SkipWithError(("cannot open " + gift.sPath + ": " + reason).c_str());
            GlobalResults().errors[item] = reason;
            return;
        }
        const double firstMs = static_cast<double>(WorkNs() - t0) / 1e6;
        row.firstIntervalMs = anim->FrameMs(0);
        row.frames = anim->FrameCount();
        double rssMax = RssMiB();
        const std::int64_t t1 = WorkNs();
        // Starts at 1 because frame 0 is already in firstMs. The divisor below is therefore one
        // less than the frame count, and at least 1 for a gift of a single frame: 31 frames
        // rendered in 90 ms give 3 ms a frame.
        for (int n = 1; n < anim->FrameCount(); ++n) {
            anim->Render(n);
            benchmark::DoNotOptimize(anim->Pixels());
        }
        decodePass.push_back(static_cast<double>(WorkNs() - t1) / 1e6 / std::max(1, anim->FrameCount() - 1));
        rssMax = std::max(rssMax, RssMiB());
        rssGrowth = std::max(rssGrowth, rssMax - rss0);
        // The size of a WebP file is taken off because fileMiB reports it separately. The last
        // pass's value is the one kept, while rssGrowth keeps the largest.
        held = static_cast<double>(anim->HeldBytes()) / kMiB - row.fileMiB;
        // Released before the floor and the play, so that its buffers aren't alive beside theirs.
        anim.reset();

        if (gift.format == kit::AnimationFormat::WebP) {
            int frames = 0;
            // Works on the bytes read before the loop, so no file access is in the floor.
            floorPass.push_back(WebPFloorMs(bytes, frames));
        }

        const PlayResult r = PlayText(SkinRoot(), text, PlayOptions());
        if (!r.ended || r.frames.empty()) {
            state.SkipWithError(("the play did not end: " + r.error).c_str());
            GlobalResults().errors[item] = r.error;
            return;
        }
        double total = 0;
        for (const FrameCost& f : r.frames) total += static_cast<double>(f.composeNs) / 1e6;
        // A mean over the paints of one pass; the row takes the median of these means.
        composePass.push_back(total / static_cast<double>(r.frames.size()));
        row.paints = static_cast<int>(r.frames.size());
        // The delay to the first picture: opening the file, rendering frame 0 and composing the
        // first paint. The first two come from the separate opening above, the last from the play.
        firstPass.push_back(firstMs + static_cast<double>(r.frames.front().composeNs) / 1e6);
    }
    row.decodeMs = Median(decodePass);
    row.composeMs = Median(composePass);
    if (!floorPass.empty()) row.floorMs = Median(floorPass);
    row.heldMiB = held;
    row.rssGrowthMiB = rssGrowth;
    row.firstFrameMs = Median(firstPass);
    GlobalResults().fileGifts[gift.sFile] = row;
    state.counters["decode_ms"] = row.decodeMs;
    state.counters["compose_ms"] = row.composeMs;
    state.counters["held_MiB"] = row.heldMiB;
}

}  // namespace

void RegisterFileGiftBenchmarks() {
    std::vector<GiftProblem> problems;
    const GiftManifest manifest = ReadGiftManifest(GiftManifestPath(kit::FromUtf8(SkinRoot())), &problems);
    // Problems in the manifest go under the same "file_gifts/" keys as failures while running.
    for (const GiftProblem& p : problems) GlobalResults().errors["file_gifts/" + p.sFile] = p.sReason;
    for (const FileGift& g : manifest.Gifts()) {
        // The gift is passed by value, as the manifest is local to this function and the
        // benchmarks run after it returns.
        benchmark::RegisterBenchmark(("file_gifts/" + g.sFile).c_str(), BM_FileGift, g)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench

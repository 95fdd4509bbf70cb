// Group 4: decoding the sample pictures through the image cache (read, decode, premultiply),
// per format, per megapixel.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "bench/bench_env.h"
#include "bench/results.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"

namespace bench {

namespace {

struct Format {
    const char* name;
    std::vector<const char*> extensions;
};

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    // The length is compared first because the subtraction is unsigned and would wrap for a name
    // shorter than the tail. Case matters: "a.PNG" does not end with ".png".
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The sample pictures of one format: the skin's and the sample avatars (absolute paths).
std::vector<std::string> SampleFiles(const Format& format) {
    std::vector<std::string> out;
    for (const std::string& dir : {SkinRoot() + "SkinRes/RoomRes/gifteffect/", SkinRoot() + "samples/avatars/"}) {
        DIR* d = ::opendir(dir.c_str());
        // A directory that can't be opened adds nothing; if no file is found at all,
        // BM_ImageDecode reports the format as an error.
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            for (const char* ext : format.extensions) {
                if (EndsWith(name, ext)) out.push_back(dir + name);
            }
        }
        ::closedir(d);
    }
    // readdir gives no fixed order; sorting makes every pass load the files in the same one.
    std::sort(out.begin(), out.end());
    return out;
}

void BM_ImageDecode(benchmark::State& state, Format format) {
    const std::vector<std::string> files = SampleFiles(format);
    if (files.empty()) {
        GlobalResults().errors["decode/" + std::string(format.name)] = "no sample picture of this format";
        state.SkipWithError("no sample picture of this format");
        return;
    }
    std::vector<std::wstring> names;
    for (const std::string& f : files) names.push_back(kit::FromUtf8(f));

    // Sizes first, from one pass that must load every file.
    double pixels = 0, fileBytes = 0;
    {
        // Scoped to this block, so its decoded pictures are released before the timed passes
        // start.
        kit::ImageCache cache;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const kit::TImageInfo* info = cache.Add(names[i], L"", 0);
            if (!info) {
                state.SkipWithError(("cannot load " + files[i]).c_str());
                return;
            }
            pixels += static_cast<double>(info->nWidth) * info->nHeight;
            struct stat st {};
            // A failed stat only leaves the file out of the MB/s figure.
            if (::stat(files[i].c_str(), &st) == 0) fileBytes += static_cast<double>(st.st_size);
        }
    }
    std::vector<double> passMs;
    for (auto _ : state) {
        // A new, empty cache for each pass, so that no picture of an earlier pass is found in it.
        kit::ImageCache cache;
        const std::int64_t t0 = WorkNs();
        for (const std::wstring& n : names) benchmark::DoNotOptimize(cache.Add(n, L"", 0));
        passMs.push_back(static_cast<double>(WorkNs() - t0) / 1e6);
        // Releasing the pixels stays out of the benchmark's own time; passMs has its reading
        // already.
        state.PauseTiming();
        cache.Clear();
        state.ResumeTiming();
    }
    DecodeRow row;
    row.files = static_cast<int>(files.size());
    row.megapixels = pixels / 1e6;
    const double ms = Median(passMs);
    // Median pass time over the pixels of all files: 120 ms for 24 megapixels gives 5 ms.
    row.msPerMpix = ms / row.megapixels;
    // Measured in bytes of the compressed files, not of the pixels: 6 MB in 120 ms gives 50 MB/s.
    row.mbPerS = ms > 0 ? fileBytes / 1e6 / (ms / 1e3) : 0;
    GlobalResults().decode[format.name] = row;
    state.counters["files"] = row.files;
    state.counters["Mpix"] = row.megapixels;
    state.counters["ms_per_Mpix"] = row.msPerMpix;
    // Items are pixels here, so the reported items per second are pixels per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels));
}

}  // namespace

void RegisterDecodeBenchmarks() {
    const Format formats[] = {
        {"webp", {".webp"}},
        {"png", {".png"}},
        {"jpeg", {".jpg", ".jpeg"}},
    };
    for (const Format& f : formats) {
        // At least a second of passes, so that the median rests on more than one where a pass is
        // short.
        benchmark::RegisterBenchmark(("decode/" + std::string(f.name)).c_str(), BM_ImageDecode, f)
            ->MinTime(1.0)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench

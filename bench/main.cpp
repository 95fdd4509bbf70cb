// giftfx-bench: how fast frames are composed, against the floor and the pre-rendered alternative;
// picture decoding; the host socket and a flood of texts; start-up and memory. Google Benchmark's
// own report goes to stderr (and --benchmark_out), the tables to stdout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

#include "bench/bench_env.h"
#include "bench/results.h"

namespace bench {
void RegisterComposeBenchmarks();
void RegisterWebpBenchmarks();
void RegisterDecodeBenchmarks();
void RegisterHostBenchmarks();
void RegisterStartupBenchmarks();
void RegisterBlitBenchmarks();
void RegisterProcessBenchmarks();
void RegisterPeerBenchmarks();
void RegisterFileGiftBenchmarks();
void RegisterFloodBenchmarks();
}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (!bench::SampleSkinPresent()) {
        std::fprintf(stderr, "giftfx-bench: no sample skin under %s (build the target sample_skin)\n",
                     bench::SkinRoot().c_str());
        return 2;
    }
    bench::RegisterComposeBenchmarks();
    bench::RegisterWebpBenchmarks();
    bench::RegisterDecodeBenchmarks();
    bench::RegisterHostBenchmarks();
    bench::RegisterStartupBenchmarks();
    bench::RegisterBlitBenchmarks();
    bench::RegisterProcessBenchmarks();
    bench::RegisterPeerBenchmarks();
    bench::RegisterFileGiftBenchmarks();
    bench::RegisterFloodBenchmarks();

    benchmark::ConsoleReporter console;
    console.SetOutputStream(&std::cerr);
    console.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&console);
    benchmark::Shutdown();
    bench::PrintTables(bench::GlobalResults(), stdout);
    return 0;
}

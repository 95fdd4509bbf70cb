// giftfx as its main() runs it on the headless backend, saying on stdout when the first frame is
// presented: "first-frame ns=N" with N on CLOCK_MONOTONIC, which the benchmark compares with the
// moment it started this process.
#include <time.h>

#include <clocale>
#include <cstdio>

#include "app/startup.h"
#include "kit/paint_manager.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/headless_backend.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    RegisterAppResources();
    platform::HeadlessBackend backend;
    platform::RealClock clock;
    platform::EventLoop loop(clock);
    if (!backend.Open(loop, nullptr)) return 2;
    bool first = true;
    backend.SetFrameSink([&first](platform::WindowId, const platform::FrameView&, const platform::Rect&) {
        if (!first) return;
        first = false;
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("first-frame ns=%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        std::fflush(stdout);
    });
    StartupOptions options;
    options.firstText = CommandLineTail(argc, argv);
    EffectWindowRun run(kit::KitPlatform{&clock, &loop, &backend}, options);
    return run.RunMessageLoop();
}

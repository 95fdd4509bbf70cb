// giftfx: plays gift effects in a transparent, topmost overlay window for a live-room host.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/gift_command.h"
#include "app/startup.h"
#include "giftfx_version.h"
#include "kit/paint_manager.h"
#include "kit/window_wnd.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/window_backend.h"
#include "resources/resources.h"

namespace {

class BackendEvents final : public platform::BackendListener {
public:
    void OnExpose(platform::WindowId id) override {
        // The cast gives null for a window that is not a WindowImplBase; its expose is then
        // ignored.
        if (auto* wnd = dynamic_cast<kit::WindowImplBase*>(kit::CWindowWnd::FromHandle(id)))
            wnd->GetPaintManager().OnShown();
    }
    void OnBackendLost(const std::string& why) override {
        std::fprintf(stderr, "giftfx: display connection lost: %s\n", why.c_str());
        // Ends the process without running destructors, so no window is torn down over the lost
        // connection. Code 3 tells this apart from the start-up failures, which give 2.
        std::_Exit(3);
    }
};

}  // namespace

int main(int argc, char** argv) {
    platform::JoinStarterConsole();
    // Without this the process stays in the "C" locale, and Codeset() in locale_text.cpp would
    // name that locale's character set instead of the environment's.
    std::setlocale(LC_ALL, "");
    // Options count only as the sole argument: "--help" followed by another word is taken as gift
    // command text.
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") && argc == 2) {
        std::printf(
            "usage: giftfx GIFT-COMMAND-TEXT\n"
            "       giftfx --version\n"
            "Plays gift effects in a transparent overlay. Further texts come through the host socket\n"
            "(see giftfx-send). Environment: GIFTFX_BACKEND=x11|wayland|win32|headless, GIFTFX_LOG=1,\n"
            "GIFTFX_LOG_FILE=PATH, GIFTFX_BACKLOG_SECONDS=N (default 120; 0: no budget),\n"
            "GIFTFX_COMBO=0 (each text plays on its own), GIFTFX_SCALE=S (X11: the screen's scale;\n"
            "default from the Xft.dpi resource).\n");
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("giftfx %s\n", GIFTFX_VERSION);
        return 0;
    }
    RegisterAppResources();

    const std::string backendName = platform::DefaultBackendName();
    std::unique_ptr<platform::WindowBackend> backend = platform::CreateBackend(backendName);
    if (!backend) {
        std::fprintf(stderr, "giftfx: no window backend named '%s'\n", backendName.c_str());
        return 2;
    }
    platform::RealClock clock;
    platform::EventLoop loop(clock);
    BackendEvents events;
    backend->SetListener(&events);
    std::string error;
    if (!backend->Open(loop, &error)) {
        std::fprintf(stderr, "giftfx: cannot open the %s display: %s\n", backend->Name(), error.c_str());
        return 2;
    }
    platform::Log("backend %s", backend->Name());
    StartupOptions options;
    // Set whatever the arguments are, so the dereference in the check below is valid.
    options.firstText = CommandLineTail(argc, argv);
    // Nothing will play: say why on stderr, whatever GIFTFX_LOG says (the exit code stays 0).
    if (!ParseGiftCommand(*options.firstText).enoughFields) {
        // Only the wording of the message is chosen here; start-up goes on either way.
        if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
            std::fprintf(stderr, "giftfx: unknown option %s (the command line is one gift command text; see --help)\n",
                         argv[1]);
        } else {
            std::fprintf(stderr, "giftfx: nothing to play: the command line is not a gift command text (%s)\n",
                         argc > 1 ? "too few fields" : "empty");
        }
    }
    // The host's backlog budget in seconds (0: none); a value that is not a whole number keeps the default.
    if (const char* budget = std::getenv("GIFTFX_BACKLOG_SECONDS"); budget && *budget) {
        char* end = nullptr;
        const long long seconds = std::strtoll(budget, &end, 10);
        // "90" gives 90000 ms. "90s" stops at the 's' and keeps the default, as do -5 and 86401. A
        // number too large for strtoll comes back as its maximum and fails the one-day limit too.
        if (*end == '\0' && seconds >= 0 && seconds <= 24 * 3600) options.stage.backlogBudgetMs = seconds * 1000;
    }
    // Only the exact text "0" turns combos off; "00" or an empty value changes nothing.
    if (const char* combo = std::getenv("GIFTFX_COMBO"); combo && std::strcmp(combo, "0") == 0)
        options.stage.combos = false;
    // Declared last, so destroyed first: its destructor closes the window while the clock, loop
    // and backend it was given still exist.
    EffectWindowRun run(kit::KitPlatform{&clock, &loop, backend.get()}, options);
    // Returns at once when no window was shown: 2 if it could not be created, 0 if the text was
    // left to a running instance.
    return run.RunMessageLoop();
}

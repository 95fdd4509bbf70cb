/*
 * Runs the effect window without real time passing, for fuzz targets: a Stage opens it on a
 * generated skin, Deliver hands it a message and Run steps the clock and drains the loop. The skin
 * folder is made on first use, shared by all stages and removed at exit.
 */
#include "fuzz/fuzz_stage.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "kit/dui_string.h"
#include "kit/paint_manager.h"
#include "platform/host_message.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "resources/resources.h"
#include "tests/support/fixture_skin.h"

namespace fuzz_support {

namespace {

std::string MakeSkin() {
    // A fresh folder under the system's temporary folder.
    std::random_device entropy;
    std::filesystem::path made;
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("giftfx-fuzz-" + std::to_string(entropy()));
        std::error_code ec;
        // create_directory returns false for a folder that already exists, so a name clash leads
        // to another try, not to sharing a folder.
        if (std::filesystem::create_directory(candidate, ec)) made = candidate;
    }
    if (made.empty()) std::abort();
    const std::string root = made.generic_string();
    // Half-transparent pictures, small enough that a frame stays cheap; an avatar beside them.
    testing_support::WriteFixtureSkin(root, {}, testing_support::FixtureLook{24, 18, 0x80402010, 0x00050301});
    testing_support::WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF336699);
    return root;
}

}  // namespace

const std::string& SkinRoot() {
    // Never destroyed, so the clean-up at exit still finds it.
    static const std::string* root = [] {
        auto* made = new std::string(MakeSkin());
        std::atexit([] {
            // With an error code, a failed removal is ignored and doesn't throw inside the exit
            // handler.
            std::error_code ec;
            std::filesystem::remove_all(SkinRoot(), ec);
        });
        return made;
    }();
    return *root;
}

void UseUtf8Locale() {
    // A failed setlocale leaves the locale as it was, so the environment's own is tried next.
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
}

Stage::Stage() {
    static const bool once = [] {
        UseUtf8Locale();
        platform::SetLogEnabled(false);
        RegisterAppResources();
        return true;
    }();
    (void)once;
    StartupOptions options;
    options.resourcePath = kit::FromUtf8(SkinRoot());
    options.publish = false;
    m_run = std::make_unique<EffectWindowRun>(kit::KitPlatform{&clock, &loop, &backend}, options);
    if (!m_run->Shown()) std::abort();
    loop.RunPending();
}

Stage::~Stage() {
    // The loop must drain while the window run still exists, and the run must go before the clock,
    // loop and backend it points to. The images are static to the paint manager, so they are
    // dropped to keep them from the next stage.
    m_run->Close();
    loop.RunPending();
    m_run.reset();
    kit::CPaintManagerUI::RemoveAllImages();
}

void Stage::Deliver(std::uint32_t wParam, const std::uint8_t* data, std::size_t size) {
    // Only wParam 1 means clear, and its data is ignored; any other value is delivered as text.
    m_run->Deliver(wParam == 1 ? platform::HostMessage::Clear() : platform::HostMessage::Text(data, size));
}

void Stage::Run(int frames) {
    loop.RunPending();
    // Stops early once the window is gone. A step is 40 ms, so an effect with an 80 ms interval
    // needs two steps per tick.
    for (int i = 0; i < frames && Window(); ++i) {
        clock.AdvanceMs(40);
        loop.RunPending();
    }
}

}  // namespace fuzz_support

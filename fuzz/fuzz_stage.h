#pragma once
// A fresh effect window for each fuzz input: headless backend, virtual clock, and a skin of small
// solid pictures written once into a private folder, so the effects have something to draw.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/startup.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/headless_backend.h"

namespace fuzz_support {

class Stage {
public:
    /// Creates and shows the window; its first paint finds the stage control.
    Stage();
    /// Destroys the window (if it still lives) and drops every cached picture.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    /// Null once the window has closed itself.
    CGiftEffectWnd* Window() const { return m_run->Window(); }
    platform::WindowId Hwnd() const { return m_run->Hwnd(); }

    /// Hands bytes over as a host link does: wParam 1 is the clear command, anything else a text.
    void Deliver(std::uint32_t wParam, const std::uint8_t* data, std::size_t size);
    /// Delivers what is due, then plays `frames` frame periods of 40 ms.
    void Run(int frames);

    platform::VirtualClock clock;
    platform::EventLoop loop{clock};
    platform::HeadlessBackend backend;

private:
    std::unique_ptr<EffectWindowRun> m_run;
};

/// The private skin folder (created on first use); also the kit's resource path.
const std::string& SkinRoot();

/// Every text conversion expects the locale's character set: fuzz under UTF-8.
void UseUtf8Locale();

}  // namespace fuzz_support

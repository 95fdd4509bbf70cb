#pragma once
// An effect window on the headless backend and the virtual clock, for in-process tests: what is
// drawn in each paint is recorded (per paint, with the frame tick that preceded it).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "kit/canvas.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/headless_backend.h"
#include "tests/support/fixture_skin.h"

namespace testing_support {

/// One paint: the frame ticks delivered before it (counted from 1 across the run) and what it drew.
struct PaintLog {
    int tick = 0;
    std::int64_t ms = 0;
    std::vector<kit::DrawRecord> draws;
};

class Harness : public kit::DrawObserver {
public:
    /// root: the folder that plays the resource path (it holds SkinRes/). Pictures are looked up
    /// as root + "/" + name. extraEffects: the stage's effects of kinds outside the six.
    explicit Harness(const std::string& root,
                     std::function<std::unique_ptr<CEffectBase>(int, CPaintManagerUI*, CControlUI*)> extraEffects = {});
    ~Harness() override;

    /// The text arrives as the command-line text and the window is shown (the first paint follows).
    /// redrawWholeFrames: see StartupOptions.
    void Start(const std::string& commandLine, bool redrawWholeFrames = false);
    /// A text (with its NUL, as a host sends it) or the clear command, delivered as a host link
    /// delivers it; the window's reply when it is known at once (see EffectWindowRun::Deliver).
    std::optional<platform::HostReply> Send(const std::string& text, platform::HostAnswer answer = {});
    /// The same, answered as the text arrives, as WM_COPYDATA is.
    std::optional<platform::HostReply> SendAnsweredOnArrival(const std::string& text);
    void SendClear();

    /// Runs the loop until the window hides (true) or the process would quit.
    bool RunUntilHidden();
    /// Runs until quit; returns the loop's exit code.
    int RunToExit();
    bool RunUntil(const std::function<bool()>& pred) { return loop.RunUntil(pred); }

    bool Visible() const;
    bool Closed() const { return m_run && m_run->Closed(); }
    CGiftEffectWnd* Window() const { return m_run ? m_run->Window() : nullptr; }
    /// The window of a test that expects it open; a closed one ends the test process with a message.
    CGiftEffectWnd& OpenWindow() const;

    /// The blits of a paint whose source is the named picture (relative name as the effects use it).
    std::vector<kit::DrawRecord> BlitsOf(const PaintLog& p, const std::wstring& name) const;
    /// The record of a cached picture (null when it isn't cached).
    const kit::TImageInfo* Image(const std::wstring& name) const;

    void OnDraw(const kit::DrawRecord& record) override;

    /// What the stage is given (set before Start); the harness adds its extra effects and its tick count.
    StageOptions stage;
    platform::VirtualClock clock;
    platform::EventLoop loop{clock};
    platform::HeadlessBackend backend;
    std::vector<PaintLog> paints;
    int ticks = 0;  ///< frame ticks delivered to the stage
    bool keepFrames = false;
    std::vector<std::vector<std::uint32_t>> frames;  ///< presented pixels, when keepFrames

private:
    std::wstring m_root;
    std::function<std::unique_ptr<CEffectBase>(int, CPaintManagerUI*, CControlUI*)> m_extraEffects;
    std::unique_ptr<EffectWindowRun> m_run;
    platform::WindowId m_hwnd = 0;
    std::filesystem::path m_cwd;
};

/// A fresh temporary folder.
std::string TempDir();
/// The effects' picture folder, as the effects name it.
inline std::wstring Pic(const wchar_t* file) { return std::wstring(L"SkinRes\\RoomRes\\gifteffect\\") + file; }

}  // namespace testing_support

#pragma once
// Start-up: point the kit at the platform and the skin folder, queue the first text, create the
// effect window, make sure only one instance runs, publish the window, start the host link, show
// the window; then the loop runs. The process, giftfx-render, the benchmarks, the fuzz targets and
// the tests all start here. The run owns the window's host link; every host message, whichever way
// it came, reaches the window through Deliver.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/gift_effect_wnd.h"
#include "kit/paint_manager.h"
#include "platform/host_link.h"
#include "platform/host_message.h"

struct StartupOptions {
    /// The first gift command text (the command-line tail). None: the window starts with an empty
    /// queue and waits for the host's texts.
    std::optional<std::wstring> firstText;
    /// The folder the effects' picture names are resolved against; empty: the executable's folder
    /// followed by "..".
    std::wstring resourcePath;
    /// Take the instance lock, publish the handle, serve the host socket and close on signals.
    /// Tools and tests run a private window.
    bool publish = true;
    /// What the stage is given besides the six effects (effects of other kinds, a frame-tick observer).
    StageOptions stage;
    /// Every frame drawn whole instead of keeping the tiles that did not change (the reference the
    /// kept tiles are compared with).
    bool redrawWholeFrames = false;
};

/// One effect window on a platform, from start-up to the end of its run.
class EffectWindowRun {
public:
    /// Start-up, up to the shown window. The platform (clock, loop, backend) must outlive this.
    EffectWindowRun(const kit::KitPlatform& platform, const StartupOptions& options);
    /// Closes a window still open, stops the host link and detaches the kit from the platform.
    ~EffectWindowRun();
    EffectWindowRun(const EffectWindowRun&) = delete;
    EffectWindowRun& operator=(const EffectWindowRun&) = delete;

    /// True when the window was created and shown (false: it could not be created, or another
    /// instance runs).
    bool Shown() const { return m_bShown; }
    /// The process's exit code so far: 2 when the window could not be created, else 0.
    int ExitCode() const { return m_nExitCode; }
    /// Runs the kit's message loop until the window closes; returns the process's exit code.
    int RunMessageLoop();
    /// Destroys the window if it is still open.
    void Close();
    /// A host message for the window: the host links' sink, and the way tools and tests send texts.
    /// The reply when it is known at once; nothing when the text was queued (answer tells its
    /// outcome later). Closing once the window is gone.
    std::optional<platform::HostReply> Deliver(platform::HostMessage message, platform::HostAnswer answer = {});

    /// The window's status for a host that asks; all zero once the window is gone.
    platform::HostStatus Status() const;

    kit::HWND Hwnd() const { return m_hWnd; }
    /// The window; null once it has closed (it deletes itself then) or when it was never made.
    CGiftEffectWnd* Window() const;
    bool Closed() const { return Window() == nullptr; }

private:
    /// The instance is going away: a new one can take over from now on.
    void Withdraw();
    void StopHostLink();

    kit::HWND m_hWnd = 0;
    std::uint32_t m_nPublished = 0;
    bool m_bShown = false;
    bool m_bRegistered = false;
    int m_nExitCode = 0;
    std::unique_ptr<platform::HostLink> m_hostLink;
};

/// The command-line tail: the arguments after the program name joined with single spaces.
std::wstring CommandLineTail(int argc, char** argv);

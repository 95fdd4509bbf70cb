#pragma once
// The Win32 calls behind the window backend and the loop's wait, behind plain types.
// <windows.h> names messages and functions as macros (WM_COPYDATA, CreateWindow, DispatchMessage,
// PostMessage) that platform/messages.h and the event loop use as names of their own, so no file
// includes both: the files that call Win32 reach the backend and the loop through this header, and
// those never see <windows.h>.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::win32 {

struct NativeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// What a window's procedure hands to whoever made the window, on the loop's thread.
class LayeredWindowEvents {
public:
    virtual ~LayeredWindowEvents() = default;
    /// WM_COPYDATA, field by field; the result goes back to the sender.
    virtual std::intptr_t OnCopyData(std::uint32_t window, std::uintptr_t wParam, std::uintptr_t dwData,
                                     std::uint32_t cbData, const void* lpData) = 0;
    /// The registered status message (kHostStatusMessageName): one number of the status, or -1
    /// for a field that does not exist.
    virtual std::intptr_t OnStatusQuery(std::uint32_t window, std::uintptr_t field) = 0;
    /// Asked from outside to close: WM_CLOSE, or the session ends (WM_ENDSESSION). why names it.
    virtual void OnCloseRequest(std::uint32_t window, const char* why) = 0;
    /// WM_DPICHANGED: the window now lies on a monitor of dpi dots per inch; suggested is where
    /// the system proposes to put it, at the new size.
    virtual void OnDpiChanged(std::uint32_t window, int dpi, const NativeRect& suggested) {
        (void)window;
        (void)dpi;
        (void)suggested;
    }
};

/// A borderless, always-on-top, click-through tool window with per-pixel alpha that never takes
/// focus (WS_POPUP; WS_EX_LAYERED, TOPMOST, TOOLWINDOW, TRANSPARENT, NOACTIVATE), and the 32-bit
/// premultiplied top-down DIB section its frames are copied into. Made hidden and transparent.
class LayeredWindow {
public:
    /// Null with a reason when the window or its DIB can't be made. The class is registered once.
    static std::unique_ptr<LayeredWindow> Create(const std::wstring& className, int width, int height,
                                                 LayeredWindowEvents* events, std::string* error);
    ~LayeredWindow();
    LayeredWindow(const LayeredWindow&) = delete;
    LayeredWindow& operator=(const LayeredWindow&) = delete;

    /// The HWND as the 32-bit number handed to hosts (window handles fit in 32 bits).
    std::uint32_t Id() const;
    int Width() const;
    int Height() const;
    /// The DIB's pixels: Width() x Height(), 4 bytes each, rows top-down, Stride() bytes apart.
    std::uint8_t* Bits();
    int Stride() const;

    /// A new, transparent DIB of the new size; false when it can't be made (the old one stays).
    bool Resize(int width, int height);
    void Move(int x, int y);
    /// The dots per inch of the monitor the window is on (96 for 100 %).
    int Dpi() const;
    /// The work area of the monitor nearest the window (MonitorFromWindow), in device pixels.
    NativeRect MonitorWorkArea() const;
    /// Shown without activation (SW_SHOWNOACTIVATE) or hidden.
    void Show(bool show);
    /// To the top of the topmost band, without activation.
    void Raise();
    /// Hands the DIB to the window (UpdateLayeredWindowIndirect); only dirty needs redrawing.
    /// Returns the call's wall time in nanoseconds, or -1 when it failed.
    std::int64_t Update(const NativeRect& dirty);

private:
    struct Impl;
    explicit LayeredWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

/// The primary monitor's work area (SPI_GETWORKAREA): the screen less the taskbar.
NativeRect WorkArea();
/// The dots per inch of the primary monitor (96 for 100 %).
int SystemDpi();

/// Stands for the thread's message queue among the loop's descriptors: the wait wakes when the
/// queue has input, and the watch's callback calls PumpMessages.
constexpr int kMessageQueueDescriptor = -2;

/// Waits until the thread's queue has input (or a message is sent to it) or timeoutMs passes
/// (-1: no limit); true when input is there.
bool WaitForMessages(std::int64_t timeoutMs);
/// Sleeps timeoutMs (-1: for good; a headless run with nothing to wait for).
void SleepMs(std::int64_t timeoutMs);
/// Delivers everything waiting in the thread's queue: messages other processes send (they are
/// handled inside the peek), then those posted to its windows; messages posted to the thread go to
/// the handler set for them.
void PumpMessages();
/// Runs handler(wParam) on the loop thread for thread messages numbered msg; null removes it.
void SetThreadMessageHandler(std::uint32_t msg, std::function<void(std::uintptr_t wParam)> handler);

/// Ctrl+C, Ctrl+Break and the console's closing, logoff and shutdown: onEvent runs on the loop's
/// thread (the thread that calls this) with SIGINT, SIGBREAK or SIGTERM (console.cpp). Joins the
/// starter's console first (JoinStarterConsole). Null stops watching. False when the console
/// handler can't be set.
bool WatchConsoleControl(std::function<void(int)> onEvent);

/// Raises the system timer resolution to 1 ms while on (an effect's 40 ms frames otherwise wait on
/// the 15.6 ms default tick); counted, so pairs nest.
void HighResolutionTimer(bool on);

}  // namespace platform::win32

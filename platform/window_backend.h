#pragma once
// One small interface per way of showing a window: X11 (xcb), Wayland (layer-shell), Win32 (layered
// windows) and headless (frames to memory).
// The kit composes every frame itself; a backend only creates, shows, raises and presents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host_message.h"
#include "platform/host_status.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace platform {

class EventLoop;

/// A composed frame: premultiplied ARGB32 in native byte order (cairo's CAIRO_FORMAT_ARGB32),
/// rows top-down.
struct FrameView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

/// What a backend reports upwards.
class BackendListener {
public:
    virtual ~BackendListener() = default;
    /// The window's contents were lost (exposed, compositor changed): paint it again.
    virtual void OnExpose(WindowId id) = 0;
    /// The display connection is gone; the process must end.
    virtual void OnBackendLost(const std::string& why) = 0;
};


class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    virtual const char* Name() const = 0;
    /// Connects; false with a reason when the display can't be used.
    virtual bool Open(EventLoop& loop, std::string* error) = 0;
    void SetListener(BackendListener* listener) { m_listener = listener; }

    /// Creates a hidden, borderless, per-pixel-alpha window of the given size; 0 on failure.
    virtual WindowId CreateWindow(int width, int height) = 0;
    /// The same, with the name of the window's class where windows have classes (Windows).
    virtual WindowId CreateNamedWindow(const wchar_t* className, int width, int height) {
        (void)className;
        return CreateWindow(width, height);
    }
    virtual void DestroyWindow(WindowId id) = 0;
    /// The area of the primary monitor that windows may use (screen coordinates).
    virtual Rect WorkArea() const = 0;
    /// The same for the monitor nearest the window (the one that holds most of it), in the window's
    /// logical units; the primary's where a backend knows of one monitor only.
    virtual Rect WorkAreaOf(WindowId id) const {
        (void)id;
        return WorkArea();
    }
    virtual void MoveWindow(WindowId id, int x, int y) = 0;
    /// Windows are created before their layout gives them their size.
    virtual void ResizeWindow(WindowId /*id*/, int /*width*/, int /*height*/) {}
    virtual void ShowWindow(WindowId id, bool show) = 0;
    /// Keeps the window above all others (topmost), without taking focus.
    virtual void RaiseWindow(WindowId id) = 0;
    virtual bool IsVisible(WindowId id) const = 0;
    /// Device pixels per logical unit on the monitor that holds the window (1 at 96 dots per
    /// inch). Windows are created and moved in logical units; frames are presented at
    /// width x scale by height x scale device pixels.
    virtual double Scale(WindowId /*id*/) const { return 1.0; }
    /// Pushes a composed frame; dirty is the part that changed since the previous frame.
    virtual void Present(WindowId id, const FrameView& frame, const Rect& dirty) = 0;
    /// The same with the changed part as count rectangles (none: nothing changed). A backend
    /// that can use them apart overrides this; otherwise their bounding box goes to Present.
    virtual void PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) {
        Rect box;
        for (std::size_t i = 0; i < count; ++i) box = UnionRect(box, dirty[i]);
        Present(id, frame, box);
    }
    /// Where host messages sent straight to this backend's window go (WM_COPYDATA on Windows, where
    /// the host talks to the window itself; elsewhere hosts use the host socket and backends ignore
    /// this). The backend makes each a HostMessage at its edge and calls the sink on the loop's
    /// thread while the sender waits; the sender gets the sink's reply, or Accepted for a text
    /// queued. With no sink set, such a message is answered HostReply::RejectedNotReady and dropped.
    virtual void SetHostMessageSink(HostMessageSink sink) { (void)sink; }
    /// Where a host's status query sent straight to the window is answered (Windows).
    virtual void SetHostStatusSource(HostStatusSource status) { (void)status; }
    /// The number published for the host (the native window id, or the headless number).
    virtual std::uint32_t NativeHandle(WindowId id) const { return id; }

protected:
    BackendListener* m_listener = nullptr;
};

/// A display's scale as windows are drawn at it: raw (device pixels per logical unit, e.g. dots
/// per inch / 96) rounded to the nearest quarter, within 0.5 to 4; 1 for a value that is no number.
inline double RoundScale(double raw) {
    if (!(raw > 0)) return 1.0;
    const double quarters = static_cast<double>(static_cast<long long>(raw * 4.0 + 0.5));
    return std::min(4.0, std::max(0.5, quarters / 4.0));
}

/// "x11", "wayland", "win32" or "headless"; nullptr for an unknown name or a backend not built.
std::unique_ptr<WindowBackend> CreateBackend(const std::string& name);
/// GIFTFX_BACKEND when set; otherwise on Windows win32; elsewhere wayland when $WAYLAND_DISPLAY
/// names a compositor with layer-shell, x11 when a display is named ($DISPLAY), else headless.
std::string DefaultBackendName();

}  // namespace platform

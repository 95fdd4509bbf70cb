// The Windows backend: each window is a LayeredWindow whose DIB receives the changed rows of each
// frame; host messages (WM_COPYDATA) become HostMessages for the sink the host link sets.
#include "platform/win32/win32_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/cost_meter.h"
#include "platform/event_loop.h"
#include "platform/host_reply.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/win32/win32_native.h"

namespace platform {

namespace {

// Larger windows are refused rather than allocated: the kit asks for 1000 x 700.
constexpr int kMaxSide = 8192;

struct UpdateStats {
    std::uint64_t presents = 0;  // PresentRegion calls
    std::uint64_t updates = 0;   // UpdateLayeredWindowIndirect calls that worked
    std::uint64_t failures = 0;
    std::uint64_t pixels = 0;  // in the dirty rectangles handed to them
    std::int64_t totalNs = 0;  // their wall time
    std::int64_t maxNs = 0;
};

class Win32Backend final : public WindowBackend, private win32::LayeredWindowEvents {
public:
    Win32Backend() = default;
    ~Win32Backend() override {
        for (auto& [id, w] : m_windows) {
            if (w.visible) win32::HighResolutionTimer(false);
        }
    }
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    const char* Name() const override { return "win32"; }

    bool Open(EventLoop& loop, std::string* /*error*/) override {
        if (m_loop) return true;
        m_loop = &loop;
        // Pumping needs nothing of this object, so the watch may outlive it.
        loop.AddWatch(win32::kMessageQueueDescriptor, 1, [](short) { win32::PumpMessages(); });
        const win32::NativeRect work = win32::WorkArea();
        Log("win32: work area %d,%d-%d,%d", work.left, work.top, work.right, work.bottom);
        return true;
    }

    WindowId CreateWindow(int width, int height) override { return CreateNamedWindow(L"giftfx", width, height); }

    WindowId CreateNamedWindow(const wchar_t* className, int logicalWidth, int logicalHeight) override {
        // Made at the primary monitor's scale, then sized for the monitor it is on.
        const double first = RoundScale(win32::SystemDpi() / 96.0);
        const int width = Device(logicalWidth, first);
        const int height = Device(logicalHeight, first);
        if (!m_loop || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
        std::string error;
        std::unique_ptr<win32::LayeredWindow> native =
            win32::LayeredWindow::Create(className && *className ? className : L"giftfx", width, height, this, &error);
        if (!native) {
            Log("win32: cannot create a %dx%d window: %s", width, height, error.c_str());
            return 0;
        }
        const WindowId id = native->Id();
        Window& w = m_windows[id];
        w.native = std::move(native);
        w.width = logicalWidth;
        w.height = logicalHeight;
        w.scale = first;
        const double own = RoundScale(w.native->Dpi() / 96.0);
        if (own != first) SetScale(id, w, own);
        return id;
    }

    void DestroyWindow(WindowId id) override {
        auto it = m_windows.find(id);
        if (it == m_windows.end()) return;
        const UpdateStats& s = m_stats;
        Log("win32: window 0x%x presents=%llu updates=%llu pixels=%llu update-ms avg=%.2f max=%.2f failures=%llu", id,
            static_cast<unsigned long long>(s.presents), static_cast<unsigned long long>(s.updates),
            static_cast<unsigned long long>(s.pixels),
            s.updates ? static_cast<double>(s.totalNs) / static_cast<double>(s.updates) / 1e6 : 0.0,
            static_cast<double>(s.maxNs) / 1e6, static_cast<unsigned long long>(s.failures));
        if (it->second.visible) win32::HighResolutionTimer(false);
        m_windows.erase(it);
    }

    /// In logical units of the primary monitor, whose scale the work area is measured at.
    Rect WorkArea() const override { return Logical(win32::WorkArea(), RoundScale(win32::SystemDpi() / 96.0)); }

    /// In logical units at the scale of the window's monitor (its DPI: the window is aware of it).
    Rect WorkAreaOf(WindowId id) const override {
        auto it = m_windows.find(id);
        if (it == m_windows.end()) return WorkArea();
        return Logical(it->second.native->MonitorWorkArea(), it->second.scale);
    }

    static Rect Logical(const win32::NativeRect& r, double s) {
        if (s == 1.0) return Rect{r.left, r.top, r.right, r.bottom};
        return Rect{static_cast<int>(std::ceil(r.left / s)), static_cast<int>(std::ceil(r.top / s)),
                    static_cast<int>(std::floor(r.right / s)), static_cast<int>(std::floor(r.bottom / s))};
    }

    double Scale(WindowId id) const override {
        auto it = m_windows.find(id);
        return it == m_windows.end() ? 1.0 : it->second.scale;
    }

    void MoveWindow(WindowId id, int x, int y) override {
        Window* w = Find(id);
        if (!w) return;
        w->x = x;
        w->y = y;
        w->native->Move(Device(x, w->scale), Device(y, w->scale));
    }

    void ResizeWindow(WindowId id, int logicalWidth, int logicalHeight) override {
        Window* w = Find(id);
        if (!w) return;
        const int width = Device(logicalWidth, w->scale);
        const int height = Device(logicalHeight, w->scale);
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
        w->width = logicalWidth;
        w->height = logicalHeight;
        if (width == w->native->Width() && height == w->native->Height()) return;
        if (!w->native->Resize(width, height)) Log("win32: cannot resize the window to %dx%d", width, height);
    }

    void ShowWindow(WindowId id, bool show) override {
        Window* w = Find(id);
        if (!w || w->visible == show) return;
        w->visible = show;
        w->native->Show(show);
        win32::HighResolutionTimer(show);
        if (!show) {
            // Shown again, the window must not flash the last frame of what played before: it
            // starts transparent, and the kit paints it whole.
            win32::LayeredWindow& n = *w->native;
            std::memset(n.Bits(), 0, static_cast<std::size_t>(n.Stride()) * static_cast<std::size_t>(n.Height()));
            Update(*w, Rect{0, 0, n.Width(), n.Height()});
        }
    }

    void RaiseWindow(WindowId id) override {
        if (Window* w = Find(id)) w->native->Raise();
    }

    bool IsVisible(WindowId id) const override {
        auto it = m_windows.find(id);
        return it != m_windows.end() && it->second.visible;
    }

    void Present(WindowId id, const FrameView& frame, const Rect& dirty) override { PresentRegion(id, frame, &dirty, 1); }

    void PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) override {
        Window* w = Find(id);
        if (!w) return;
        if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4) {
            Log("win32: frame refused (%dx%d, stride %d)", frame.width, frame.height, frame.stride);
            return;
        }
        ++m_stats.presents;
        win32::LayeredWindow& n = *w->native;
        const Rect bounds{0, 0, std::min(frame.width, n.Width()), std::min(frame.height, n.Height())};
        Rect changed;
        {
            // Only rows that really differ go into the DIB; the screen is updated only when some did.
            CostScope cost(Cost::Diff);
            for (std::size_t i = 0; i < count; ++i) {
                const Rect area = IntersectRects(dirty[i], bounds);
                if (area.Empty()) continue;
                const std::size_t offset = static_cast<std::size_t>(area.left) * 4;
                const std::size_t bytes = static_cast<std::size_t>(area.Width()) * 4;
                for (int y = area.top; y < area.bottom; ++y) {
                    const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride) + offset;
                    std::uint8_t* dst = n.Bits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n.Stride()) + offset;
                    if (std::memcmp(src, dst, bytes) == 0) continue;
                    std::memcpy(dst, src, bytes);
                    changed = UnionRect(changed, Rect{area.left, y, area.right, y + 1});
                }
            }
        }
        if (!changed.Empty()) Update(*w, changed);
    }

    void SetHostMessageSink(HostMessageSink sink) override { m_host = std::move(sink); }
    void SetHostStatusSource(HostStatusSource status) override { m_status = std::move(status); }

    std::uint32_t NativeHandle(WindowId id) const override { return id; }

private:
    struct Window {
        std::unique_ptr<win32::LayeredWindow> native;
        bool visible = false;
        int x = 0, y = 0, width = 0, height = 0;  ///< logical units
        double scale = 1.0;                       ///< of the monitor it is on
    };

    static int Device(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

    /// The window's monitor has another scale: the same logical size in its device pixels, and a
    /// frame drawn whole at the new scale.
    void SetScale(WindowId id, Window& w, double scale) {
        w.scale = scale;
        const int width = Device(w.width, scale);
        const int height = Device(w.height, scale);
        if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
            (width != w.native->Width() || height != w.native->Height()) && !w.native->Resize(width, height))
            Log("win32: cannot resize the window to %dx%d", width, height);
        Log("win32: window 0x%x at scale %.2f: %dx%d", id, scale, w.native->Width(), w.native->Height());
        if (m_listener && w.visible) m_listener->OnExpose(id);
    }

    void OnDpiChanged(std::uint32_t window, int dpi, const win32::NativeRect& suggested) override {
        Window* w = Find(window);
        if (!w) return;
        // The window keeps its logical place and size: the system's suggested corner (on the new
        // monitor), the logical size at the new monitor's scale.
        w->native->Move(suggested.left, suggested.top);
        SetScale(window, *w, RoundScale(dpi / 96.0));
    }

    Window* Find(WindowId id) {
        auto it = m_windows.find(id);
        return it == m_windows.end() ? nullptr : &it->second;
    }

    void Update(Window& w, const Rect& r) {
        CostScope cost(Cost::Push);
        const std::int64_t ns = w.native->Update(win32::NativeRect{r.left, r.top, r.right, r.bottom});
        if (ns < 0) {
            if (m_stats.failures++ == 0) Log("win32: UpdateLayeredWindowIndirect failed");
            return;
        }
        ++m_stats.updates;
        m_stats.pixels += static_cast<std::uint64_t>(r.Width()) * static_cast<std::uint64_t>(r.Height());
        m_stats.totalNs += ns;
        m_stats.maxNs = std::max(m_stats.maxNs, ns);
    }

    // The host's WM_COPYDATA, the edge of the host link on Windows: wParam 1 is the clear command;
    // otherwise at most kHostMaxData bytes are copied (the sender's data lives only during this call)
    // and handed on as a text answered on arrival: busy, or Accepted once it is queued. The sender's
    // call returns then, so what processing makes of it later is told only by the log.
    std::intptr_t OnCopyData(std::uint32_t /*window*/, std::uintptr_t wParam, std::uintptr_t /*dwData*/,
                             std::uint32_t cbData, const void* lpData) override {
        if (!m_host) return static_cast<LRESULT>(HostReply::RejectedNotReady);
        // Copied: the sink may set another while it runs.
        const HostMessageSink sink = m_host;
        // Every wParam but 1 means a text; none of them may pass for the clear command when cut short.
        if (wParam == 1) return static_cast<LRESULT>(sink(HostMessage::Clear(), {}).value_or(HostReply::Accepted));
        if (cbData > kHostMaxData) {
            Log("refused source=copydata reason=oversized bytes=%u", cbData);
            return static_cast<LRESULT>(HostReply::RejectedTooLarge);
        }
        const std::size_t size = lpData != nullptr ? cbData : 0;
        Log("received source=copydata bytes=%zu", size);
        HostMessage text = HostMessage::Text(lpData, size);
        text.bAnswerOnArrival = true;
        return static_cast<LRESULT>(sink(std::move(text), {}).value_or(HostReply::Accepted));
    }

    std::intptr_t OnStatusQuery(std::uint32_t /*window*/, std::uintptr_t field) override {
        if (field >= kHostStatusFields) return -1;
        const HostStatus status = m_status ? m_status() : HostStatus{};
        return static_cast<std::intptr_t>(HostStatusValue(status, static_cast<HostStatusField>(field)));
    }

    void OnCloseRequest(std::uint32_t window, const char* why) override {
        Log("win32: %s: closing", why);
        if (m_loop) m_loop->PostMessage(window, WM_CLOSE, 0, 0);
    }

    EventLoop* m_loop = nullptr;
    std::map<WindowId, Window> m_windows;
    HostMessageSink m_host;
    HostStatusSource m_status;
    UpdateStats m_stats;
};

}  // namespace

std::unique_ptr<WindowBackend> CreateWin32Backend() { return std::make_unique<Win32Backend>(); }

}  // namespace platform

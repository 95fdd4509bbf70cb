#pragma once
// A backend without a display: windows live in memory and each presented frame goes to a sink.
#include <functional>
#include <map>

#include "platform/window_backend.h"

namespace platform {

class HeadlessBackend final : public WindowBackend {
public:
    using FrameSink = std::function<void(WindowId, const FrameView&, const Rect& dirty)>;

    explicit HeadlessBackend(Rect workArea = Rect{0, 0, 1920, 1080}) : m_workArea(workArea) {}

    const char* Name() const override { return "headless"; }
    bool Open(EventLoop& loop, std::string* error) override;
    WindowId CreateWindow(int width, int height) override;
    void DestroyWindow(WindowId id) override;
    Rect WorkArea() const override { return m_workArea; }
    void MoveWindow(WindowId id, int x, int y) override;
    void ResizeWindow(WindowId id, int width, int height) override;
    void ShowWindow(WindowId id, bool show) override;
    void RaiseWindow(WindowId id) override;
    bool IsVisible(WindowId id) const override;
    void Present(WindowId id, const FrameView& frame, const Rect& dirty) override;

    void SetFrameSink(FrameSink sink) { m_sink = std::move(sink); }
    /// The scale every window reports (a screen at that scale, for tools and tests).
    void SetScale(double scale) { m_scale = scale; }
    double Scale(WindowId /*id*/) const override { return m_scale; }

    struct WindowState {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        int shows = 0;      // hidden -> shown transitions
        int hides = 0;      // shown -> hidden transitions
        int raises = 0;
        int presents = 0;
    };
    /// Null for an unknown (or destroyed) window.
    const WindowState* State(WindowId id) const;

private:
    Rect m_workArea;
    std::map<WindowId, WindowState> m_windows;
    WindowId m_next = 1;
    FrameSink m_sink;
    double m_scale = 1.0;
};

}  // namespace platform

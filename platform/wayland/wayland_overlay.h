#pragma once
// The Wayland backend: each window is a wlr layer-shell surface on the overlay layer, without
// anchors (the compositor centres it in the space panels leave), taking no keyboard and, through an
// empty input region, no pointer: every click goes to the window beneath.
//
// Frames go through two wl_shm buffers: a buffer the compositor still holds is never drawn into,
// only what changed is damaged, and a frame callback holds the next commit back until the
// compositor wants a frame. The loop's frame timer stays the effects' clock: a frame that comes
// while a commit is held back only replaces what waits, and the newest goes when the callback does.
//
// Lifetime: the backend and the EventLoop passed to Open may end in either order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_backend.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace platform::wayland {

/// Counters of what went to the compositor (tests and benchmarks read them).
struct PresentStats {
    std::uint64_t presents = 0;       // Present calls
    std::uint64_t commits = 0;        // commits with a buffer
    std::uint64_t pixelsDamaged = 0;  // buffer pixels in the damage of those commits
    std::uint64_t heldBack = 0;       // presents that waited for a frame callback or a free buffer
};

class WaylandBackend final : public WindowBackend {
public:
    WaylandBackend() = default;
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    const char* Name() const override { return "wayland"; }
    bool Open(EventLoop& loop, std::string* error) override;
    WindowId CreateWindow(int width, int height) override;
    void DestroyWindow(WindowId id) override;
    Rect WorkArea() const override;
    /// The scale of the outputs the window is on (the largest); frames come at it.
    double Scale(WindowId id) const override;
    void MoveWindow(WindowId id, int x, int y) override;
    void ResizeWindow(WindowId id, int width, int height) override;
    void ShowWindow(WindowId id, bool show) override;
    void RaiseWindow(WindowId id) override;
    bool IsVisible(WindowId id) const override;
    void Present(WindowId id, const FrameView& frame, const Rect& dirty) override;
    void PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) override;

    bool Lost() const { return m_lost; }
    const PresentStats& Stats() const { return m_stats; }

    /// Reads what the compositor sent (when the descriptor is readable), dispatches it and flushes.
    void Pump(bool readable);

    // Called from the protocol listeners (wayland_*.cpp).
    struct Output {
        wl_output* output = nullptr;
        std::uint32_t name = 0;
        int scale = 1;
        int modeWidth = 0, modeHeight = 0;
    };
    struct Buffer {
        wl_buffer* buffer = nullptr;
        std::uint32_t* pixels = nullptr;
        bool held = false;         // attached and not yet released by the compositor
        std::vector<Rect> stale;   // where it differs from the kept frame
    };
    struct Window {
        WindowId id = 0;
        WaylandBackend* backend = nullptr;
        int width = 0, height = 0;  // in surface coordinates
        int scale = 1;              // buffer pixels per surface unit
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        bool visible = false;      // what ShowWindow asked for
        bool configured = false;   // the compositor acknowledged the surface's state
        bool attached = false;     // a buffer is on the surface
        wl_callback* frameCallback = nullptr;
        std::vector<std::uint32_t> frame;  // the newest frame, premultiplied ARGB
        std::vector<Rect> damage;          // changed since the last commit (buffer pixels)
        Buffer buffers[2];
        void* pool = nullptr;      // the shared mapping both buffers live in
        std::size_t poolBytes = 0;
        std::vector<wl_output*> entered;   // outputs the surface is on
    };
    void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void OnGlobalRemove(std::uint32_t name);
    void OnConfigure(Window& w, std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void OnClosed(Window& w);
    void OnFrameDone(Window& w);
    void OnRelease(Window& w, wl_buffer* buffer);
    void OnOutputScale(wl_output* output, int scale);
    void OnOutputMode(wl_output* output, int width, int height);
    void OnSurfaceOutput(Window& w, wl_output* output, bool entered);

private:
    // wayland_backend.cpp: connection, registry, the loop, a lost compositor.
    bool Connect(std::string* error);
    /// Ends with OnBackendLost when the connection failed (a call of ours did, or libwayland says so).
    void CheckConnection(bool failed);
    Window* Find(WindowId id);
    const Window* Find(WindowId id) const;

    // wayland_window.cpp: surfaces, showing and hiding.
    bool MakeLayerSurface(Window& w);
    void DropLayerSurface(Window& w);
    void ReleaseWindow(Window& w);

    // wayland_present.cpp: buffers and commits.
    bool MakeBuffers(Window& w);
    void FreeBuffers(Window& w);
    /// Commits the newest frame when the compositor wants one and a buffer is free.
    void Commit(Window& w);
    static void AddRect(std::vector<Rect>& list, const Rect& r, const Rect& whole);

    // wayland_scale.cpp: outputs and the scale frames are drawn at.
    void BindOutput(std::uint32_t name, std::uint32_t version);
    void ReleaseOutput(Output& o);
    int OutputScale(const Window& w) const;
    /// The scale the frames handed to Present are drawn at (buffer pixels per surface unit).
    int DrawScale(const Window& w) const;
    /// Buffers remade when the window's DrawScale changed (it moved to an output of another scale).
    void Rescale(Window& w);

    struct LoopLink {
        WaylandBackend* backend = nullptr;
        EventLoop* loop = nullptr;
        int watch = 0;
    };
    std::shared_ptr<LoopLink> m_link;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    std::uint32_t m_layerShellVersion = 0;
    std::vector<Output> m_outputs;
    bool m_lost = false;
    bool m_wantsWrite = false;  // the socket was full at the last flush
    std::map<WindowId, std::unique_ptr<Window>> m_windows;
    WindowId m_nextId = 1;
    PresentStats m_stats;
};

}  // namespace platform::wayland

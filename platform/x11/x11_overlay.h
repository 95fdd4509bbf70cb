#pragma once
// The X11 backend: override-redirect overlay windows over one xcb connection.
//
// Why override-redirect rather than a managed window with utility/above/skip-taskbar hints: the
// window must never take focus, never get a frame, a taskbar entry or a WM-chosen position, and
// must work with no window manager at all (bare Xvfb, kiosk sessions). Window managers honour the
// managed-window hints unevenly; override-redirect is honoured by every server. What it costs --
// no WM keeps it on top -- is paid back by re-raising when another window goes over it. The EWMH
// hints are set anyway, for compositors that pick per-type rules.
//
// Lifetime: the backend and the EventLoop passed to Open may end in either order.
#include <xcb/xcb.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_backend.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_pixels.h"

namespace platform::x11 {

/// Knobs for measuring and testing; the defaults are what the product runs with.
struct Options {
    bool noShm = false;               // GIFTFX_X11_NOSHM=1: always plain PutImage
    bool fullPush = false;            // GIFTFX_X11_FULLPUSH=1: push every frame whole
    std::size_t maxRequestBytes = 0;  // 0: the server's maximum request length
    std::uint8_t shapeThreshold = 128;  // alpha at which a pixel is inside the shape mask
    double scale = 0;                 // GIFTFX_SCALE: the display's scale; 0: from the Xft.dpi resource
};

/// The scale an X resource database (the root window's RESOURCE_MANAGER text) gives: Xft.dpi / 96,
/// to the nearest quarter; 1 without that resource.
double ScaleFromResources(const std::string& resources);

/// Of monitors (the primary first), the one that holds most of window; when none holds any of
/// it, the nearest; the first on a tie.
std::size_t NearestMonitor(const std::vector<Rect>& monitors, const Rect& window);

/// Options with GIFTFX_X11_NOSHM and GIFTFX_X11_FULLPUSH read from the environment.
Options OptionsFromEnvironment();

/// Counters of what went to the server (tests and benchmarks read them).
struct PresentStats {
    std::uint64_t presents = 0;      // Present calls
    std::uint64_t pushes = 0;        // rectangles sent (one per flush)
    std::uint64_t pixelsPushed = 0;  // pixels in those rectangles
    std::uint64_t shmPushes = 0;
    std::uint64_t plainRequests = 0;  // PutImage requests (a push may take several)
    std::uint64_t maskPushes = 0;
    std::uint64_t raises = 0;
    std::uint64_t errors = 0;  // X errors received
};

class X11Backend final : public WindowBackend {
public:
    explicit X11Backend(Options options = {});
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    const char* Name() const override { return "x11"; }
    bool Open(EventLoop& loop, std::string* error) override;
    WindowId CreateWindow(int width, int height) override;
    void DestroyWindow(WindowId id) override;
    /// The primary monitor's.
    Rect WorkArea() const override;
    Rect WorkAreaOf(WindowId id) const override;
    /// The root window's RESOURCE_MANAGER text (what xrdb loaded), empty when none.
    std::string ResourceText() const;
    /// The work area in device pixels of the monitor nearest window (device pixels), or of the
    /// primary monitor (null).
    Rect DeviceWorkArea(const Rect* window) const;
    void MoveWindow(WindowId id, int x, int y) override;
    void ResizeWindow(WindowId id, int width, int height) override;
    void ShowWindow(WindowId id, bool show) override;
    void RaiseWindow(WindowId id) override;
    bool IsVisible(WindowId id) const override;
    /// Windows are created, moved and sized in logical units, and the work area is given in them.
    double Scale(WindowId /*id*/) const override { return m_scale; }
    void Present(WindowId id, const FrameView& frame, const Rect& dirty) override;
    void PresentRegion(WindowId id, const FrameView& frame, const Rect* dirty, std::size_t count) override;

    // Diagnostics.
    bool HasArgbVisual() const { return m_argb; }
    bool Composited() const { return m_composited; }
    bool UsesShm(WindowId id) const;
    /// True when the window's outline comes from a 1-bit bounding mask.
    bool Shaped(WindowId id) const;
    bool Lost() const { return m_lost; }
    const PresentStats& Stats() const { return m_stats; }
    xcb_connection_t* Connection() const { return m_conn; }

    /// Handles every event the connection has and flushes (the loop calls it before sleeping).
    void Pump();
    /// Waits until the server has handled every request sent so far, then pumps.
    void Sync();
    /// True while pixels wait for the server to finish reading the shared segment: its
    /// completion event should be taken at once, not at the next timer.
    bool PixelsWaitForServer() const;

private:
    struct Window {
        xcb_window_t xid = 0;
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        bool shaped = false;
        xcb_gcontext_t gc = 0;
        std::vector<std::uint32_t> frame;  // the last presented frame, premultiplied
        std::vector<Rect> pending;         // changed but not yet sent
        std::vector<Rect> maskPending;     // where the outline changed, not yet sent (shaped)
        Rect exposed;                      // Expose rectangles gathered until count 0
        // Shared-memory image of the whole window, in the server's pixel layout.
        std::uint32_t shmSeg = 0;
        std::uint8_t* shmAddr = nullptr;
        bool shmBusy = false;  // the server has not finished reading the last put
        // The bounding mask: a depth-1 pixmap the size of the window.
        xcb_pixmap_t maskPixmap = 0;
        xcb_gcontext_t maskGc = 0;
        xcb_window_t outline = 0;  // an unmapped child whose outline is edited, then copied
        // Expose events that requests of ours cause (mapping, growing the mask) carry their
        // sequence numbers; when the pixels went right after them, they need no second push.
        std::uint16_t coverFirst = 0;
        std::uint16_t coverLast = 0;
        std::vector<Rect> covered;
    };

    // x11_backend.cpp: connection and events.
    bool Connect(std::string* error);
    bool QueryExtensions();
    bool ChooseVisual(std::string* error);
    void HandleEvent(const xcb_generic_event_t* ev);
    void HandleError(const xcb_generic_error_t* err);
    void CheckConnection();
    Window* Find(WindowId id);
    const Window* Find(WindowId id) const;

    // x11_window.cpp: windows, stacking, properties.
    void SetWindowProperties(const Window& w);
    void OnRootChildChanged(xcb_window_t child, xcb_window_t above, bool created);
    void Restack(Window& w);
    void ReleaseWindow(Window& w);
    void FreeMask(Window& w);

    // x11_present.cpp: getting pixels to the server.
    void Flush(Window& w);
    /// Adds to what waits for the server (all of the window, when it would grow too long).
    static void AddPending(std::vector<Rect>& list, const Rect& r, const Rect& whole);
    /// Sends rects (pixels of the kept frame); the last push of MIT-SHM asks for completion.
    void PushPixels(Window& w, const std::vector<Rect>& rects);
    void PutShm(Window& w, const Rect& r, bool last);
    void PutPlain(Window& w, const Rect& r);
    bool AttachShm(Window& w);
    void DetachShm(Window& w);
    ColourMode ModeFor(const Window& w) const;
    void OnExpose(Window& w, const Rect& r, bool last, std::uint16_t sequence);
    void OnShmCompletion(xcb_drawable_t drawable, std::uint32_t segment);

    // x11_shape.cpp: input region and the bounding mask.
    void ClearInputShape(const Window& w);
    void SetShaped(Window& w, bool shaped);
    /// Builds rect r of the outline from the kept frame into pixmap (r's corner at its origin).
    void PutMaskRows(Window& w, xcb_pixmap_t pixmap, const Rect& r);
    /// Sends the whole mask; returns the ShapeMask request's sequence number.
    std::uint16_t PushMask(Window& w);
    /// Sends the outline inside r only (the rest of it stays) to the outline child.
    void PushMaskPart(Window& w, const Rect& r);
    /// Gives the window the outline child's outline; returns that request's sequence number.
    std::uint16_t ApplyOutline(Window& w);
    void WatchCompositor();
    bool QueryCompositor();
    void OnCompositorChanged();

    Options m_options;
    /// What the loop's callbacks reach the backend through; cleared when the backend goes.
    struct LoopLink {
        X11Backend* backend = nullptr;
        EventLoop* loop = nullptr;
        int watch = 0;
    };
    std::shared_ptr<LoopLink> m_link;
    xcb_connection_t* m_conn = nullptr;
    const xcb_setup_t* m_setup = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    Atoms m_atoms;
    xcb_atom_t m_cmSelection = XCB_ATOM_NONE;

    // Extensions (only queried when present: querying an absent one breaks the connection).
    bool m_hasShm = false;
    bool m_hasShape = false;
    bool m_hasInputShape = false;  // SHAPE 1.1
    bool m_hasRandr = false;
    int m_randrMinor = 0;
    double m_scale = 1.0;  ///< device pixels per logical unit, read when connecting
    /// A rectangle in device pixels as the logical units within it.
    Rect Logical(const Rect& device) const;
    int ToDevice(int logical) const { return static_cast<int>(std::lround(logical * m_scale)); }
    bool m_hasXfixes = false;
    std::uint8_t m_shmMajor = 0;
    std::uint8_t m_shmEvent = 0;
    std::uint8_t m_xfixesEvent = 0;

    // The visual windows are made with.
    bool m_argb = false;
    xcb_visualid_t m_visual = 0;
    std::uint8_t m_depth = 0;
    xcb_colormap_t m_colormap = 0;
    PixelLayout m_layout;
    BitmapLayout m_bitmap;
    std::size_t m_maxRequestBytes = 0;

    bool m_composited = false;
    bool m_lost = false;
    std::map<WindowId, Window> m_windows;
    std::vector<std::uint8_t> m_scratch;
    PresentStats m_stats;
    // Re-raise guard: another always-on-top client could make raising a ping-pong.
    std::int64_t m_raiseWindowStartNs = 0;
    int m_raisesInWindow = 0;
};

}  // namespace platform::x11

#pragma once
// The paint manager of one window: its control tree, control timers, notifications, the layered
// (per-pixel alpha) paint, and the process-wide instance path, resource path and image cache.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/canvas.h"
#include "kit/control.h"
#include "kit/damage_grid.h"
#include "kit/dui_string.h"
#include "kit/geometry.h"
#include "kit/image_cache.h"
#include "platform/event_loop.h"
#include "platform/window_backend.h"

namespace kit {

using HWND = platform::WindowId;
using platform::LRESULT;

class CControlUI;

struct TNotifyUI {
    CDuiString sType;
    CControlUI* pSender = nullptr;
    std::uint32_t dwTimestamp = 0;
    CDuiPoint ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

/// What the kit runs on: a clock, an event loop and a window backend.
struct KitPlatform {
    platform::Clock* clock = nullptr;
    platform::EventLoop* loop = nullptr;
    platform::WindowBackend* backend = nullptr;
};

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 0;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process-wide.
    static void SetPlatform(const KitPlatform& p);
    static const KitPlatform& GetPlatform();
    static void SetInstance(void* hInst);
    static void* GetInstance();
    /// The running executable's folder, ending in '/'.
    static CDuiString GetInstancePath();
    static void SetInstancePath(const CDuiString& path);  ///< overrides /proc/self/exe (tools, tests)
    static const CDuiString& GetResourcePath();
    /// Stores the path, appending '/' unless it ends in '/' or '\'.
    static void SetResourcePath(const wchar_t* pStrPath);
    static ImageCache& GetImageCache();
    static void RemoveAllImages();
    /// Runs the event loop until quit; the exit code of the quit.
    static int MessageLoop();

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWndPaint; }

    // Skin properties.
    void SetInitSize(int cx, int cy);
    CDuiPoint GetInitSize() const { return m_szInitWindowSize; }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = CDuiPoint(cx, cy); }
    void SetMaxInfo(int cx, int cy) { m_szMaxWindow = CDuiPoint(cx, cy); }
    CDuiPoint GetMinInfo() const { return m_szMinWindow; }
    CDuiPoint GetMaxInfo() const { return m_szMaxWindow; }
    bool IsBackgroundTransparent() const { return m_bLayered; }
    void SetBackgroundTransparent(bool bTrans) { m_bLayered = bTrans; }
    void AddFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    void SetDefaultFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    const std::vector<TFontInfo>& GetFonts() const { return m_fonts; }
    const TFontInfo& GetDefaultFont() const { return m_defaultFont; }

    // Control tree.
    bool AttachDialog(CControlUI* pControl);
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    void ReapObjects(CControlUI* pControl);
    CControlUI* GetRoot() const { return m_pRoot; }
    CControlUI* FindControl(const wchar_t* pstrName) const;

    // Notifications and filters.
    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    void SendNotify(CControlUI* pControl, const wchar_t* pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0);
    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);

    // Images (the process-wide cache, resolved against the resource path).
    const TImageInfo* GetImage(const wchar_t* bitmap);
    /// GetImage, loading the picture when absent (as an avatar nobody holds: it may be dropped).
    const TImageInfo* GetImageEx(const wchar_t* bitmap);
    /// A skin picture: reads and decodes the file; a name already cached keeps its record. type must be null.
    const TImageInfo* AddImage(const wchar_t* bitmap, const wchar_t* type = nullptr, std::uint32_t mask = 0);
    /// A picture a text names (an avatar), held until ReleaseAvatarImage; see ImageCache::AddAvatar
    /// (and for `status`, why it failed).
    const TImageInfo* AddAvatarImage(const wchar_t* bitmap, ImageStatus* status = nullptr);
    void ReleaseAvatarImage(const wchar_t* bitmap);

    // Control timers: one record per control and id, backed by a window timer numbered by the manager.
    bool SetTimer(CControlUI* pControl, unsigned int nTimerID, unsigned int uElapse);
    bool KillTimer(CControlUI* pControl, unsigned int nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    // Painting.
    void Invalidate(const CDuiRect& rcItem);
    void NeedUpdate() { m_bUpdateNeeded = true; }
    /// Handles the messages the manager owns (paint, control timers). True when handled.
    bool MessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool PreMessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    /// The window was shown: everything must be painted again.
    void OnShown();
    /// Seam for tests and benchmarks: they watch what is drawn through it (also while composing).
    /// Unset, no drawing makes a record.
    void SetDrawObserverSeam(DrawObserver* observer) { m_observer = observer; }
    /// Every frame cleared and drawn whole, as if no tile of the last one could be kept: what kept
    /// tiles must equal (a start-up option of tests and benchmarks; off in the overlay).
    void SetRedrawWhole(bool whole) { m_bRedrawAll = whole; }

private:
    struct TimerInfo {
        CControlUI* pSender;
        unsigned int nLocalID;
        unsigned int uWinTimer;
        bool bKilled;
    };
    void Paint();
    void EnsureFrame(int cx, int cy, double scale);

    HWND m_hWndPaint = 0;
    CControlUI* m_pRoot = nullptr;
    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<TimerInfo> m_aTimers;
    unsigned int m_uTimerID = 0;
    bool m_bFirstLayout = true;
    bool m_bUpdateNeeded = false;
    bool m_bLayered = false;
    CDuiPoint m_szInitWindowSize;
    CDuiPoint m_szMinWindow;
    CDuiPoint m_szMaxWindow;
    std::vector<TFontInfo> m_fonts;
    TFontInfo m_defaultFont;
    cairo_surface_t* m_frame = nullptr;  ///< the window's size in logical units times m_scale
    double m_scale = 1.0;
    std::unique_ptr<Canvas> m_canvas;
    TileKeys m_keysShown;    ///< what the frame on the surface drew, tile by tile
    TileKeys m_keysNext;     ///< the same for the frame being composed
    std::uint64_t m_nFrameSerial = 0;
    DamageGrid m_changed;    ///< the tiles that come out otherwise than in the last frame
    DamageGrid m_drawing;    ///< what has been drawn since those tiles were cleared
    std::vector<platform::Rect> m_rects;
    std::vector<platform::Rect> m_boxes;
    bool m_bRedrawAll = false;
    bool m_bPresentAll = true;  ///< the next frame goes whole (a new frame, the window shown again)
    CDuiRect m_rcDirty;
    DrawObserver* m_observer = nullptr;
};

}  // namespace kit

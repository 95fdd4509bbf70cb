/*
 * Runs the control tree of one window: lays it out, records what the controls draw and presents
 * the parts that changed. Init supplies the window and AttachDialog the tree; Invalidate then only
 * asks for a paint, and the work is done in Paint when WM_PAINT reaches MessageHandler. Control
 * timers are mapped onto window timers and come back to their controls as events through the same
 * handler. The platform, the paths and the image cache are shared by all managers, and without a
 * platform loop no timer starts and no paint is requested.
 */
#include "kit/paint_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/window_wnd.h"
#include "platform/executable_path.h"
#include "platform/cost_meter.h"
#include "platform/messages.h"

namespace kit {

namespace {

// Its loop and backend may be null, so each use below tests them first.
KitPlatform g_platform;
void* g_hInstance = nullptr;
CDuiString g_instancePath;
CDuiString g_resourcePath;

// Built on the first call and not at program start, so it does not depend on the order in which
// other globals are initialised. All managers share it.
ImageCache& Cache() {
    static ImageCache cache;
    return cache;
}

// Window timers behind control timers are numbered 0 to 239; the window's own timers use other ids.
constexpr unsigned int kTimerIds = 0xF0;

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// Order matters: the timers go first, while the controls they point at still exist, and the canvas
// goes before the surface it draws on. The control tree belongs to the manager and is deleted with
// it.
CPaintManagerUI::~CPaintManagerUI() {
    RemoveAllTimers();
    m_canvas.reset();
    if (m_frame) cairo_surface_destroy(m_frame);
    delete m_pRoot;
}

void CPaintManagerUI::SetPlatform(const KitPlatform& p) { g_platform = p; }
const KitPlatform& CPaintManagerUI::GetPlatform() { return g_platform; }
void CPaintManagerUI::SetInstance(void* hInst) { g_hInstance = hInst; }
void* CPaintManagerUI::GetInstance() { return g_hInstance; }

CDuiString CPaintManagerUI::GetInstancePath() {
    if (!g_instancePath.IsEmpty()) return g_instancePath;
    return CDuiString(FromUtf8(platform::ExecutableFolder()));
}

void CPaintManagerUI::SetInstancePath(const CDuiString& path) { g_instancePath = path; }

const CDuiString& CPaintManagerUI::GetResourcePath() { return g_resourcePath; }

// A separator is added when missing, so that a file name can be appended directly: "skin" becomes
// "skin/". An empty path stays empty, since a lone "/" would mean the root folder.
void CPaintManagerUI::SetResourcePath(const wchar_t* pStrPath) {
    g_resourcePath = pStrPath;
    if (g_resourcePath.IsEmpty()) return;
    const wchar_t last = g_resourcePath.GetAt(g_resourcePath.GetLength() - 1);
    if (last != L'\\' && last != L'/') g_resourcePath += L"/";
}

ImageCache& CPaintManagerUI::GetImageCache() { return Cache(); }
void CPaintManagerUI::RemoveAllImages() { Cache().Clear(); }

int CPaintManagerUI::MessageLoop() {
    if (!g_platform.loop) return -1;
    return g_platform.loop->Run();
}

void CPaintManagerUI::Init(HWND hWnd) {
    m_hWndPaint = hWnd;
    // The skin's pictures are read after this: on a dense screen with their double-density art.
    if (g_platform.backend) GetImageCache().SetDoubleDensity(g_platform.backend->Scale(hWnd) >= 1.5);
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = CDuiPoint(cx, cy);
    if (m_hWndPaint) {
        if (CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint)) wnd->ResizeClient(cx, cy);
    }
}

void CPaintManagerUI::AddFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    m_fonts.push_back(TFontInfo{pStrFontName, nSize, bBold, bUnderline, bItalic});
}

void CPaintManagerUI::SetDefaultFont(const wchar_t* pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) {
    m_defaultFont = TFontInfo{pStrFontName, nSize, bBold, bUnderline, bItalic};
}

// Takes ownership of pControl and deletes the tree attached before. Setting m_bFirstLayout again
// makes the next paint send "windowinit" for the new root.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    if (!pControl) return false;
    delete m_pRoot;
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    return InitControls(pControl);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent());
    return true;
}

// Drops the timer entries of a control that is going away, so that a later WM_TIMER does not reach
// it through a stale pointer.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    KillTimer(pControl);
}

CControlUI* CPaintManagerUI::FindControl(const wchar_t* pstrName) const {
    if (!m_pRoot || !pstrName) return nullptr;
    return m_pRoot->FindControlByName(pstrName);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier) != m_aNotifiers.end()) return false;
    m_aNotifiers.push_back(pNotifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
    auto it = std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier);
    if (it == m_aNotifiers.end()) return false;
    m_aNotifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, const wchar_t* pstrMessage, WPARAM wParam, LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = pstrMessage;
    msg.pSender = pControl;
    msg.dwTimestamp = GetTickCount();
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A copy: a notifier may remove itself.
    const std::vector<INotifyUI*> notifiers = m_aNotifiers;
    for (INotifyUI* n : notifiers) n->Notify(msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
    if (std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter) != m_aPreMessageFilters.end())
        return false;
    m_aPreMessageFilters.push_back(pFilter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
    auto it = std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter);
    if (it == m_aPreMessageFilters.end()) return false;
    m_aPreMessageFilters.erase(it);
    return true;
}

// Only looks in the cache; a picture not yet there gives null and is not loaded.
const TImageInfo* CPaintManagerUI::GetImage(const wchar_t* bitmap) {
    if (!bitmap) return nullptr;
    return Cache().Get(bitmap);
}

const TImageInfo* CPaintManagerUI::GetImageEx(const wchar_t* bitmap) {
    const TImageInfo* data = GetImage(bitmap);
    if (!data && bitmap) {
        // Image strings name whatever a text gave: loaded within the avatars' budget, not held.
        data = Cache().AddAvatar(bitmap, g_resourcePath.str(), 0);
        if (data) Cache().ReleaseAvatar(bitmap);
    }
    return data;
}

// Pictures come from files under the resource path only: a call that names a resource type gets
// null.
const TImageInfo* CPaintManagerUI::AddImage(const wchar_t* bitmap, const wchar_t* type, std::uint32_t mask) {
    if (!bitmap || type != nullptr) return nullptr;
    return Cache().Add(bitmap, g_resourcePath.str(), mask);
}

const TImageInfo* CPaintManagerUI::AddAvatarImage(const wchar_t* bitmap, ImageStatus* status) {
    if (!bitmap) {
        if (status) *status = ImageStatus::CantOpen;
        return nullptr;
    }
    return Cache().AddAvatar(bitmap, g_resourcePath.str(), 0, status);
}

void CPaintManagerUI::ReleaseAvatarImage(const wchar_t* bitmap) {
    if (bitmap) Cache().ReleaseAvatar(bitmap);
}

// A timer is known by its control and the control's own number for it; uWinTimer is the number the
// window sees. A killed entry for the same pair is started again under its old window number with
// the new interval. An entry is added or revived only after the loop has accepted the timer.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, unsigned int nTimerID, unsigned int uElapse) {
    if (!pControl || !m_hWndPaint || !g_platform.loop) return false;
    for (TimerInfo& t : m_aTimers) {
        if (t.pSender == pControl && t.nLocalID == nTimerID) {
            if (!t.bKilled) return false;  // live: the old interval stays
            if (!g_platform.loop->SetTimer(m_hWndPaint, t.uWinTimer, uElapse)) return false;
            t.bKilled = false;
            return true;
        }
    }
    m_uTimerID = (m_uTimerID + 1) % kTimerIds;
    if (!g_platform.loop->SetTimer(m_hWndPaint, m_uTimerID, uElapse)) return false;
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, m_uTimerID, false});
    return true;
}

// The entry is marked and not erased, which lets SetTimer revive it later. It is marked even if
// the window is already gone, when there is nothing left to stop in the loop. Returns false if no
// live timer matches.
bool CPaintManagerUI::KillTimer(CControlUI* pControl, unsigned int nTimerID) {
    for (TimerInfo& t : m_aTimers) {
        if (t.pSender == pControl && t.nLocalID == nTimerID && !t.bKilled) {
            if (g_platform.loop && g_platform.loop->IsWindow(m_hWndPaint))
                g_platform.loop->KillTimer(m_hWndPaint, t.uWinTimer);
            t.bKilled = true;
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
        if (it->pSender == pControl) {
            if (!it->bKilled && g_platform.loop && g_platform.loop->IsWindow(m_hWndPaint))
                g_platform.loop->KillTimer(m_hWndPaint, it->uWinTimer);
            it = m_aTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (const TimerInfo& t : m_aTimers) {
        if (!t.bKilled && g_platform.loop && g_platform.loop->IsWindow(m_hWndPaint))
            g_platform.loop->KillTimer(m_hWndPaint, t.uWinTimer);
    }
    m_aTimers.clear();
}

// Several calls before a paint are joined into one rectangle and one pending paint. Nothing is
// drawn here; Paint finds out by itself which tiles changed.
void CPaintManagerUI::Invalidate(const CDuiRect& rcItem) {
    if (!m_hWndPaint || rcItem.IsEmpty()) return;
    CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
    // A hidden window has nothing to repaint; showing it repaints everything.
    if (!wnd || !wnd->IsVisible()) return;
    m_rcDirty = CDuiRect::From(platform::UnionRect(m_rcDirty.ToRect(), rcItem.ToRect()));
    if (g_platform.loop) g_platform.loop->SetPaintPending(m_hWndPaint, true);
}

// The controls may draw just what they drew before the window was hidden, and then no tile counts
// as changed. m_bPresentAll makes the next paint hand over the whole frame all the same. The
// window has to be visible by now, or Invalidate does nothing.
void CPaintManagerUI::OnShown() {
    CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
    if (!wnd) return;
    const CDuiRect& rc = wnd->GetWindowRect();
    m_bPresentAll = true;
    Invalidate(CDuiRect(0, 0, rc.GetWidth(), rc.GetHeight()));
}

// Runs over a copy, so a filter may remove itself meanwhile. The first filter that handles the
// message ends the search, and lRes is written only then.
bool CPaintManagerUI::PreMessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    const std::vector<IMessageFilterUI*> filters = m_aPreMessageFilters;
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}

// True means the message is finished with. WM_TIMER returns false even after a control got its
// event, so the caller goes on with its own handling.
bool CPaintManagerUI::MessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM /*lParam*/, LRESULT& lRes) {
    if (!m_hWndPaint) return false;
    switch (uMsg) {
        case platform::WM_PAINT:
            Paint();
            lRes = 0;
            return true;
        case platform::WM_TIMER:
            // Killed entries are passed over, so a timer message that was already queued when the
            // timer was killed does not reach the control.
            for (TimerInfo& t : m_aTimers) {
                if (t.uWinTimer == wParam && !t.bKilled) {
                    TEventUI event;
                    event.Type = UIEVENT_TIMER;
                    event.pSender = t.pSender;
                    event.dwTimestamp = GetTickCount();
                    event.wParam = t.nLocalID;
                    event.lParam = 0;
                    // The control may kill its own timer (and more) while handling it.
                    t.pSender->Event(event);
                    // The handler may have added or erased timers, which can leave t and the
                    // loop's position invalid, so neither is touched after the call.
                    break;
                }
            }
            lRes = 0;
            return false;
        default:
            return false;
    }
}

// Keeps the surface while scale and device size stay the same, since the tile records describe the
// pixels on it. Otherwise surface, canvas and records are all made anew together. The size is
// rounded: 101 units at scale 1.25 are 126.25, so 126 pixels.
void CPaintManagerUI::EnsureFrame(int cx, int cy, double scale) {
    const int dx = static_cast<int>(std::lround(cx * scale));
    const int dy = static_cast<int>(std::lround(cy * scale));
    if (m_frame && m_scale == scale && cairo_image_surface_get_width(m_frame) == dx &&
        cairo_image_surface_get_height(m_frame) == dy)
        return;
    m_canvas.reset();
    if (m_frame) cairo_surface_destroy(m_frame);
    m_scale = scale;
    m_frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dx, dy);
    m_canvas = std::make_unique<Canvas>(m_frame, scale);
    // A new surface is transparent: as if nothing was drawn.
    m_keysShown.Reset(cx, cy);
    m_keysNext.Reset(cx, cy);
    m_changed.Reset(cx, cy);
    m_drawing.Reset(cx, cy);
    m_canvas->SetDamage(&m_drawing);
    m_bPresentAll = true;
}

void CPaintManagerUI::Paint() {
    CWindowWnd* wnd = CWindowWnd::FromHandle(m_hWndPaint);
    if (!wnd || !wnd->IsVisible() || !m_pRoot) {
        m_rcDirty = CDuiRect();
        return;
    }
    const CDuiRect& rcWnd = wnd->GetWindowRect();
    const CDuiRect rcClient(0, 0, rcWnd.GetWidth(), rcWnd.GetHeight());
    if (rcClient.IsEmpty()) return;
    // Composing, without an effect's start that happens inside this paint (counted apart).
    const bool counting = platform::CostsEnabled();
    const std::int64_t t0 = counting ? platform::ThreadCpuNs() : 0;
    const std::int64_t start0 = counting ? platform::StartNsEver() : 0;
    if (m_bUpdateNeeded || m_bFirstLayout) {
        // Cleared before the layout runs, so a request for another layout made by a control during
        // SetPos stays set for the next paint.
        m_bUpdateNeeded = false;
        m_pRoot->SetPos(rcClient);
        if (m_bFirstLayout) {
            m_bFirstLayout = false;
            // Sent once, in the first paint, after layout and before the controls paint.
            SendNotify(m_pRoot, L"windowinit");
            if (!CWindowWnd::FromHandle(m_hWndPaint)) return;  // the window went away meanwhile
        }
    }
    const double scale = g_platform.backend ? g_platform.backend->Scale(m_hWndPaint) : 1.0;
    // Moved to a monitor of another scale: the pictures' double-density art taken or let go.
    if (scale != m_scale) GetImageCache().SetDoubleDensity(scale >= 1.5);
    EnsureFrame(rcClient.GetWidth(), rcClient.GetHeight(), scale > 0 ? scale : 1.0);
    // At a scale where the tiles' edges fall inside device pixels (none of the quarters), tiles
    // drawn apart would blend those pixels twice: the frame is drawn whole.
    const bool tiled = m_canvas->TilesOnDevicePixels();
    // The layered window is composed whole each time: pixels no control draws stay transparent.
    // The controls draw once into a record that tells, tile by tile, what the frame draws; only
    // the tiles where that differs from the frame on the surface are cleared and drawn again from
    // the record, a few boxes at a time. The other tiles keep their pixels.
    m_keysNext.Clear();
    m_canvas->SetObserver(m_observer);
    m_canvas->BeginRecording(&m_keysNext, ++m_nFrameSerial);
    m_pRoot->DoPaint(m_canvas.get(), rcClient);
    m_canvas->EndRecording();
    // The observer is attached for the recording only, so that the replays below, which draw the
    // same things again box by box, are not reported to it.
    m_canvas->SetObserver(nullptr);
    m_changed.Clear();
    m_keysNext.Differences(m_keysShown, m_changed);
    if (m_bRedrawAll || !tiled) m_changed.Add(rcClient.ToRect());
    m_canvas->WidenToWhole(m_changed);
    std::swap(m_keysShown, m_keysNext);  // m_keysNext: the frame on the surface until the boxes are drawn
    m_changed.Boxes(m_boxes);
    // The boxes are drawn whole; of them, only what the frame shown drew is not transparent.
    m_drawing.Clear();
    for (const platform::Rect& box : m_boxes) m_keysNext.MarkDrawn(box, m_drawing);
    m_drawing.Rects(m_rects);
    m_canvas->ClearRects(m_rects);
    // Up to here m_drawing held the tiles to clear. It is also the damage set given to the canvas
    // in EnsureFrame, so it is emptied before the replay draws.
    m_drawing.Clear();
    for (const platform::Rect& box : m_boxes) m_canvas->Replay(box);
    m_canvas->DropRecorded();
    // cairo may hold back drawing; the flush is needed before the surface's memory is read
    // directly for presenting.
    cairo_surface_flush(m_frame);
    // What can differ from the frame shown: the tiles whose drawing changed.
    m_changed.Rects(m_rects);
    // One rectangle over the whole window replaces the list of changed tiles. This affects only
    // what is presented; the drawing is already done.
    if (m_bPresentAll) {
        m_bPresentAll = false;
        m_rects.assign(1, rcClient.ToRect());
    }
    const int deviceWidth = cairo_image_surface_get_width(m_frame);
    const int deviceHeight = cairo_image_surface_get_height(m_frame);
    if (!m_canvas->Unscaled()) {
        const platform::Rect frame{0, 0, deviceWidth, deviceHeight};
        // Presenting works in device pixels, so the rectangles are converted from window units and
        // cut to the surface, past which the backend must not read.
        for (platform::Rect& r : m_rects) r = platform::IntersectRects(m_canvas->DeviceRect(CDuiRect::From(r)), frame);
    }
    if (counting) {
        platform::CostTotals& costs = platform::Costs();
        // Time spent starting effects is taken out: if the thread used 5 ms since t0 and the start
        // counter grew by 2 ms meanwhile, 3 ms are added.
        costs.composeNs += platform::ThreadCpuNs() - t0 - (platform::StartNsEver() - start0);
        ++costs.frames;
    }

    m_rcDirty = CDuiRect();
    if (g_platform.loop) g_platform.loop->SetPaintPending(m_hWndPaint, false);
    if (g_platform.backend) {
        platform::FrameView view;
        view.pixels = cairo_image_surface_get_data(m_frame);
        view.width = deviceWidth;
        view.height = deviceHeight;
        view.stride = cairo_image_surface_get_stride(m_frame);
        // The view borrows the surface's memory, which lasts only until EnsureFrame replaces
        // m_frame. The call is made even when nothing changed and the list of rectangles is empty.
        g_platform.backend->PresentRegion(m_hWndPaint, view, m_rects.data(), m_rects.size());
    }
}

}  // namespace kit

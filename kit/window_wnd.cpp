/*
 * Implements windows on top of a platform backend, which owns the native window, and an event
 * loop, which delivers messages and timers. Create makes the native window, enters the object in a
 * handle registry and in the loop, then sends WM_CREATE, where the skin-based class builds its
 * controls. Messages pass through virtual handlers down to a default that destroys the window on
 * WM_CLOSE. Destruction undoes the registrations and ends with a final callback that may delete
 * the object. The free functions at the end offer Win32-style calls over the same loop, backend
 * and registry.
 */
#include "kit/window_wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "kit/dialog_builder.h"
#include "platform/log.h"
#include "platform/messages.h"

namespace kit {

namespace {

// Maps live handles to their objects without owning them. An entry is added in Create and removed
// by DestroyWindow or the destructor.
std::map<HWND, CWindowWnd*>& Registry() {
    static std::map<HWND, CWindowWnd*> windows;
    return windows;
}

// Either of these may be null, so callers check before use.
platform::EventLoop* Loop() { return CPaintManagerUI::GetPlatform().loop; }
platform::WindowBackend* Backend() { return CPaintManagerUI::GetPlatform().backend; }

}  // namespace

// Sends no WM_DESTROY or final message: the derived part is already destroyed here, so virtual
// calls would not reach its overrides. Leaving the loop also drops the window's queued messages
// and timers, which would otherwise refer to a dead object.
CWindowWnd::~CWindowWnd() {
    if (m_hWnd) {
        Registry().erase(m_hWnd);
        if (Loop()) Loop()->UnregisterWindow(m_hWnd);
        if (Backend()) Backend()->DestroyWindow(m_hWnd);
        m_hWnd = 0;
    }
}

CWindowWnd* CWindowWnd::FromHandle(HWND hWnd) {
    auto it = Registry().find(hWnd);
    return it == Registry().end() ? nullptr : it->second;
}

HWND CWindowWnd::Create(HWND /*hwndParent*/, const wchar_t* pstrName, std::uint32_t dwStyle, std::uint32_t dwExStyle,
                        int x, int y, int cx, int cy, void* /*hMenu*/) {
    platform::WindowBackend* backend = Backend();
    platform::EventLoop* loop = Loop();
    // An object holds one window at a time; a second Create fails until the first is destroyed.
    if (!backend || !loop || m_hWnd) return 0;
    m_dwStyle = dwStyle;
    m_dwExStyle = dwExStyle;
    m_sWindowText = pstrName;
    // A window can't be created empty; the skin layout gives it its real size during WM_CREATE.
    const HWND hWnd = backend->CreateNamedWindow(GetWindowClassName(), std::max(cx, 1), std::max(cy, 1));
    if (!hWnd) return 0;
    m_hWnd = hWnd;
    // The stored rectangle may be empty although the backend window is at least 1 by 1: a
    // requested size of 0 by 0 is kept as 0 by 0 here.
    m_rcWindow = CDuiRect(x, y, x + std::max(cx, 0), y + std::max(cy, 0));
    backend->MoveWindow(hWnd, x, y);
    // Registration comes before WM_CREATE so that the handler can already post messages, set
    // timers and look the window up by handle.
    Registry()[hWnd] = this;
    loop->RegisterWindow(hWnd, this);
    if (HandleMessage(platform::WM_CREATE, 0, 0) == -1) {
        // This may delete the object through OnFinalMessage, so no member is touched after it.
        DestroyWindow();
        return 0;
    }
    return m_hWnd;
}

bool CWindowWnd::IsVisible() const { return m_hWnd && Backend() && Backend()->IsVisible(m_hWnd); }

// Goes through the free function, so logging, pending paints and OnVisibilityChanged are handled
// in one place.
void CWindowWnd::ShowWindow(bool bShow, bool /*bTakeFocus*/) { kit::ShowWindow(m_hWnd, bShow ? SW_SHOWNORMAL : SW_HIDE); }

void CWindowWnd::Close(unsigned int /*nRet*/) { PostMessage(platform::WM_CLOSE, 0, 0); }

void CWindowWnd::CenterWindow() {
    if (!m_hWnd || !Backend()) return;
    const platform::Rect work = Backend()->WorkAreaOf(m_hWnd);
    const int w = m_rcWindow.GetWidth();
    const int h = m_rcWindow.GetHeight();
    int x = work.left + (work.Width() - w) / 2;
    int y = work.top + (work.Height() - h) / 2;
    // Kept inside the work area where it fits.
    x = std::max(work.left, std::min(x, work.right - w));
    // The outer max wins, so a window larger than the work area is aligned to its top or left
    // edge. With a work area from 0 to 1080 and a height of 1200, y goes from -60 to -120 and then
    // to 0.
    y = std::max(work.top, std::min(y, work.bottom - h));
    m_rcWindow = CDuiRect(x, y, x + w, y + h);
    Backend()->MoveWindow(m_hWnd, x, y);
}

// A negative size keeps that dimension, so ResizeClient(-1, 300) changes the height alone. The
// top-left corner stays where it is.
void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_hWnd) return;
    const int w = cx < 0 ? m_rcWindow.GetWidth() : cx;
    const int h = cy < 0 ? m_rcWindow.GetHeight() : cy;
    m_rcWindow.right = m_rcWindow.left + w;
    m_rcWindow.bottom = m_rcWindow.top + h;
    if (Backend()) Backend()->ResizeWindow(m_hWnd, w, h);
}

// Runs the handler before returning, whereas PostMessage queues the message for a later loop step.
LRESULT CWindowWnd::SendMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    return Loop() ? Loop()->SendMessage(m_hWnd, uMsg, wParam, lParam) : 0;
}

bool CWindowWnd::PostMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    return Loop() && Loop()->PostMessage(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::DestroyWindow() {
    const HWND hWnd = m_hWnd;
    if (!hWnd) return;
    // Sent while the handle is still valid, so handlers can still use the window.
    HandleMessage(platform::WM_DESTROY, 0, 0);
    if (Backend()) {
        // Hiding by destruction bypasses ShowWindow, so it is logged here.
        if (Backend()->IsVisible(hWnd)) platform::Log("window hidden");
        Backend()->DestroyWindow(hWnd);
    }
    if (Loop()) Loop()->UnregisterWindow(hWnd);
    Registry().erase(hWnd);
    // Clearing the handle makes a further DestroyWindow call return at once. WM_NCDESTROY is then
    // passed straight to HandleMessage, because the loop no longer knows the window.
    m_hWnd = 0;
    HandleMessage(platform::WM_NCDESTROY, 0, 0);
    OnFinalMessage(hWnd);  // may delete this
}

LRESULT CWindowWnd::DispatchMessage(std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::DefWindowProc(std::uint32_t uMsg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (uMsg == platform::WM_CLOSE) DestroyWindow();
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(TNotifyUI& /*msg*/) {}

CControlUI* WindowImplBase::CreateControl(const wchar_t* /*pstrClass*/) { return nullptr; }

LRESULT WindowImplBase::MessageHandler(std::uint32_t /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                       bool& /*bHandled*/) {
    return 0;
}

// Order matters here: the paint manager needs the window handle before the builder uses it, and
// the root is attached before InitWindow so that overrides find their controls in place.
LRESULT WindowImplBase::OnCreate(std::uint32_t /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& bHandled) {
    // No caption; children and siblings clipped (kept as data: there are no native child windows).
    constexpr std::uint32_t WS_CAPTION = 0x00C00000, WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000;
    m_dwStyle = (m_dwStyle & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);

    CDuiString skin = GetSkinFolder();
    CDialogBuilder builder;
    CControlUI* pRoot = builder.Create(GetSkinFile(), GetResourceType(), this, &m_PaintManager);
    if (!pRoot) {
        std::fprintf(stderr, "giftfx: the skin layout could not be loaded: %s\n", builder.GetLastError().c_str());
        // A missing skin ends the process with status 1 instead of failing Create.
        std::exit(1);
    }
    m_PaintManager.AttachDialog(pRoot);
    m_PaintManager.AddNotifier(this);
    InitWindow();
    bHandled = true;
    return 0;
}

// Reporting the message as unhandled lets WM_CLOSE travel on to DefWindowProc, which destroys the
// window.
LRESULT WindowImplBase::OnClose(std::uint32_t, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(std::uint32_t, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// Undoes what OnCreate registered with the paint manager, then hands it the control tree to reap.
// An override that deletes the object must do this first.
void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

void WindowImplBase::OnVisibilityChanged(bool visible) {
    if (visible) m_PaintManager.OnShown();
}

LRESULT WindowImplBase::HandleCustomMessage(std::uint32_t, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// Tries the dedicated handler, then HandleCustomMessage, then the paint manager's filters, its own
// handler, and finally the base class. The first to claim the message ends the search and supplies
// the result.
LRESULT WindowImplBase::HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as true, so an override of OnCreate, OnClose or OnDestroy must clear it to let the
    // message go further.
    bool bHandled = true;
    switch (uMsg) {
        case platform::WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case platform::WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case platform::WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = false;
            break;
    }
    if (bHandled) return lRes;

    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;

    if (m_PaintManager.PreMessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// Returns whether the window was visible before the call, not whether the call succeeded. Asking
// for the current state changes nothing and triggers no callback.
bool ShowWindow(HWND hWnd, int nCmdShow) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(hWnd);
    platform::WindowBackend* backend = Backend();
    if (!wnd || !backend) return false;
    const bool wasVisible = backend->IsVisible(hWnd);
    const bool show = nCmdShow != SW_HIDE;
    if (show == wasVisible) return wasVisible;
    backend->ShowWindow(hWnd, show);
    platform::Log(show ? "window shown" : "window hidden");
    // A hidden window needs no painting, so a queued paint is dropped.
    if (!show && Loop()) Loop()->SetPaintPending(hWnd, false);
    wnd->OnVisibilityChanged(show);
    return wasVisible;
}

// Position, size and flags are ignored. For a known window, other insert-after values succeed
// without effect.
bool SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int /*x*/, int /*y*/, int /*cx*/, int /*cy*/,
                  unsigned int /*uFlags*/) {
    if (!CWindowWnd::FromHandle(hWnd) || !Backend()) return false;
    if (hWndInsertAfter == HWND_TOPMOST) Backend()->RaiseWindow(hWnd);
    return true;
}

HWND GetForegroundWindow() { return 0; }
bool SetForegroundWindow(HWND hWnd) { return CWindowWnd::FromHandle(hWnd) != nullptr; }
std::uint32_t GetWindowThreadProcessId(HWND /*hWnd*/, std::uint32_t* pid) {
    if (pid) *pid = 0;
    return 0;
}
std::uint32_t GetCurrentThreadId() { return 1; }
bool AttachThreadInput(std::uint32_t /*idAttach*/, std::uint32_t /*idAttachTo*/, bool /*fAttach*/) { return false; }

// Returns the caller's own timer id on success and 0 on failure. The callback argument is ignored;
// expiry arrives as WM_TIMER.
std::uintptr_t SetTimer(HWND hWnd, std::uintptr_t nIDEvent, unsigned int uElapse, void* /*lpTimerFunc*/) {
    if (!Loop() || !Loop()->SetTimer(hWnd, nIDEvent, uElapse)) return 0;
    return nIDEvent;
}

bool KillTimer(HWND hWnd, std::uintptr_t uIDEvent) { return Loop() && Loop()->KillTimer(hWnd, uIDEvent); }

bool PostMessage(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return Loop() && Loop()->PostMessage(hWnd, msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode) {
    if (Loop()) Loop()->PostQuit(nExitCode);
}

// The 32-bit value wraps after about 49.7 days, so compare times by unsigned subtraction.
std::uint32_t GetTickCount() {
    const platform::Clock* clock = CPaintManagerUI::GetPlatform().clock;
    return clock ? static_cast<std::uint32_t>(clock->NowMs()) : 0;
}

}  // namespace kit

#pragma once
// Windows: the plain window (creation, messages, show/hide, centring, final message) and the base
// that builds its controls from a skin layout and routes messages through the paint manager.
#include <cstdint>

#include "kit/control.h"
#include "kit/dialog_builder.h"
#include "kit/paint_manager.h"
#include "platform/event_loop.h"

namespace kit {

class CWindowWnd : public platform::MessageTarget {
public:
    CWindowWnd() = default;
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }  // NOLINT

    /// Creates the window (hidden) and sends it WM_CREATE. Returns its handle, 0 on failure.
    HWND Create(HWND hwndParent, const wchar_t* pstrName, std::uint32_t dwStyle, std::uint32_t dwExStyle, int x,
                int y, int cx, int cy, void* hMenu = nullptr);
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    /// Posts WM_CLOSE.
    void Close(unsigned int nRet = 1);
    /// Centres the window over the work area of the primary monitor, kept inside it.
    void CenterWindow();
    void ResizeClient(int cx = -1, int cy = -1);
    LRESULT SendMessage(std::uint32_t uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(std::uint32_t uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    /// Destroys the window: WM_DESTROY, then WM_NCDESTROY, then OnFinalMessage (which may delete this).
    void DestroyWindow();

    const CDuiRect& GetWindowRect() const { return m_rcWindow; }
    bool IsVisible() const;

    /// The window object for a handle (null when none).
    static CWindowWnd* FromHandle(HWND hWnd);

    virtual const wchar_t* GetWindowClassName() const = 0;
    virtual const wchar_t* GetSuperClassName() const { return nullptr; }
    virtual std::uint32_t GetClassStyle() const { return 0; }

    LRESULT DispatchMessage(std::uint32_t msg, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual LRESULT HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);
    /// What happens to a message nobody handled (WM_CLOSE destroys the window).
    LRESULT DefWindowProc(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam);

    /// Called by the paint manager's owner when the window becomes visible or hidden.
    virtual void OnVisibilityChanged(bool /*visible*/) {}

    HWND m_hWnd = 0;
    std::uint32_t m_dwStyle = 0;
    std::uint32_t m_dwExStyle = 0;
    CDuiRect m_rcWindow;
    CDuiString m_sWindowText;

    friend bool ShowWindow(HWND hWnd, int nCmdShow);
};

enum UILIB_RESOURCETYPE { UILIB_FILE = 1, UILIB_ZIP = 2, UILIB_RESOURCE = 3, UILIB_ZIPRESOURCE = 4 };

class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override;

    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const wchar_t* pstrClass) override;
    LRESULT MessageHandler(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }
    std::uint32_t GetClassStyle() const override { return 0x0008; }  // CS_DBLCLKS

protected:
    virtual CDuiString GetSkinFolder() = 0;
    virtual CDuiString GetSkinFile() = 0;
    virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }

    LRESULT HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT HandleCustomMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnCreate(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnClose(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnDestroy(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    void OnFinalMessage(HWND hWnd) override;
    void OnVisibilityChanged(bool visible) override;

    CPaintManagerUI m_PaintManager;
};

// Window services the application calls by their familiar names.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;
constexpr unsigned int SWP_NOSIZE = 0x0001;
constexpr unsigned int SWP_NOMOVE = 0x0002;

bool ShowWindow(HWND hWnd, int nCmdShow);
/// Only HWND_TOPMOST with SWP_NOMOVE | SWP_NOSIZE is meaningful here: it raises the window above all.
bool SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, unsigned int uFlags);
/// The overlay never takes the keyboard: there is no foreground window to borrow input from.
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND hWnd);
std::uint32_t GetWindowThreadProcessId(HWND hWnd, std::uint32_t* pid);
std::uint32_t GetCurrentThreadId();
bool AttachThreadInput(std::uint32_t idAttach, std::uint32_t idAttachTo, bool fAttach);
std::uintptr_t SetTimer(HWND hWnd, std::uintptr_t nIDEvent, unsigned int uElapse, void* lpTimerFunc);
bool KillTimer(HWND hWnd, std::uintptr_t uIDEvent);
bool PostMessage(HWND hWnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
std::uint32_t GetTickCount();

}  // namespace kit

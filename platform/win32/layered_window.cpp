// The overlay window on Windows: a layered popup fed from a DIB section by UpdateLayeredWindowIndirect.
#include <windows.h>

#include <cstring>
#include <map>

#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/win32/win32_native.h"

namespace platform::win32 {

namespace {

// Topmost and click-through, no taskbar button (a tool window with no owner), never activated.
constexpr DWORD kStyle = WS_POPUP;
constexpr DWORD kExStyle = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Newer than some systems the program runs on: looked up when first needed.
template <typename Function>
Function User32(const char* name) {
    // GetModuleHandleW takes no reference, so none is released. The result is null where the
    // system lacks the function; callers test for it.
    static const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 ? ::GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Keeps the low 32 bits; Create refuses a window whose handle would not survive this.
std::uint32_t IdOf(HWND hwnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd)); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null before WM_NCCREATE has stored the pointer and after ~Impl has cleared it, so each use
    // below tests it first.
    auto* events = reinterpret_cast<LayeredWindowEvents*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_COPYDATA: {
            // The sender's COPYDATASTRUCT lives only during this call; whoever handles it copies.
            const COPYDATASTRUCT empty{};
            const auto* cds = lParam ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : &empty;
            // Before the window is wired up, or while it goes: nobody can take the text.
            if (!events) return static_cast<LRESULT>(HostReply::RejectedNotReady);
            return events->OnCopyData(IdOf(hwnd), wParam, cds->dwData, cds->cbData, cds->lpData);
        }
        case WM_CLOSE:
            // Closing is the loop's business (an orderly end, as on a signal), not DefWindowProc's.
            if (events) events->OnCloseRequest(IdOf(hwnd), "WM_CLOSE");
            return 0;
        case WM_ENDSESSION:
            // wParam is zero when the session end was called off, and then the program goes on.
            if (wParam && events) events->OnCloseRequest(IdOf(hwnd), "the session ends");
            return 0;
        case WM_DPICHANGED: {
            const auto* r = reinterpret_cast<const RECT*>(lParam);
            if (events && r)
                events->OnDpiChanged(IdOf(hwnd), LOWORD(wParam), NativeRect{r->left, r->top, r->right, r->bottom});
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        default:
            break;
    }
    // The number of a registered message is known only at run time, so it can't be a case label. A
    // failed registration gives 0, which is also WM_NULL, and must not match.
    static const UINT statusMessage = ::RegisterWindowMessageW(kHostStatusMessageName);
    if (statusMessage != 0 && msg == statusMessage) return events ? events->OnStatusQuery(IdOf(hwnd), wParam) : -1;
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterClassOnce(const std::wstring& name) {
    static std::map<std::wstring, ATOM> registered;
    if (registered.count(name)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name.c_str();
    const ATOM atom = ::RegisterClassExW(&wc);
    // A class that already exists counts as success and is stored with atom 0; only the presence
    // of the name is looked up.
    if (!atom && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registered[name] = atom;
    return true;
}

std::string LastErrorText(const char* what) { return std::string(what) + " failed (error " + std::to_string(::GetLastError()) + ")"; }

std::int64_t NowNs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c{};
    ::QueryPerformanceCounter(&c);
    // Whole seconds and the remainder are scaled apart to keep the products small. At 10000000
    // ticks a second, 25000001 ticks give 2000000000 + 500000100 ns.
    return c.QuadPart / frequency * 1000000000 + c.QuadPart % frequency * 1000000000 / frequency;
}

}  // namespace

// Owns the window and its drawing surface. bits points into dib and is valid only until the next
// successful MakeDib, so callers of Bits must fetch it again after a Resize.
struct LayeredWindow::Impl {
    HWND hwnd = nullptr;
    HDC dc = nullptr;  // a memory DC with the DIB selected
    HBITMAP dib = nullptr;
    HGDIOBJ firstBitmap = nullptr;
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;

    ~Impl() {
        if (hwnd) {
            // Nothing reaches the owner any more while the window goes.
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            ::DestroyWindow(hwnd);
        }
        if (dc) {
            // A bitmap can't be deleted while a DC has it selected, so the DC's original goes back
            // in first and dib is deleted last.
            if (firstBitmap) ::SelectObject(dc, firstBitmap);
            ::DeleteDC(dc);
        }
        if (dib) ::DeleteObject(dib);
    }

    // Makes the new bitmap before letting go of the old one, so a failure leaves the previous
    // surface in use. The DC is created on the first call and kept for later ones.
    bool MakeDib(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;  // top-down, as the composed frame
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        HBITMAP made = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!made || !pixels) return false;
        if (!dc && !(dc = ::CreateCompatibleDC(nullptr))) {
            ::DeleteObject(made);
            return false;
        }
        // Selecting the new bitmap frees the old one for deletion. Only the first call gets the
        // DC's default bitmap back; later calls get the previous dib, which must not overwrite
        // firstBitmap.
        HGDIOBJ previous = ::SelectObject(dc, made);
        if (!firstBitmap) firstBitmap = previous;
        if (dib) ::DeleteObject(dib);
        dib = made;
        bits = static_cast<std::uint8_t*>(pixels);
        width = w;
        height = h;
        // All zero is fully transparent. At 4 bytes a pixel rows need no padding, so 300 by 200
        // takes 240000 bytes with a stride of 1200.
        std::memset(bits, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        return true;
    }
};

LayeredWindow::LayeredWindow(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
LayeredWindow::~LayeredWindow() = default;

// Returns null when a step before the first Update fails, with the reason in *error if given;
// impl's destructor then releases what was made. events must outlive the window, which keeps only
// the raw pointer.
std::unique_ptr<LayeredWindow> LayeredWindow::Create(const std::wstring& className, int width, int height,
                                                     LayeredWindowEvents* events, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<LayeredWindow> {
        if (error) *error = why;
        return nullptr;
    };
    if (!RegisterClassOnce(className)) return fail(LastErrorText("RegisterClassExW"));
    auto impl = std::make_unique<Impl>();
    // events travels as the creation parameter, so WindowProc has it from WM_NCCREATE on, before
    // this call returns.
    impl->hwnd = ::CreateWindowExW(kExStyle, className.c_str(), L"", kStyle, 0, 0, width, height, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), events);
    if (!impl->hwnd) return fail(LastErrorText("CreateWindowExW"));
    // Window handles are 32-bit values on 64-bit Windows too: hosts get them as such.
    if (reinterpret_cast<std::intptr_t>(impl->hwnd) != static_cast<std::int32_t>(IdOf(impl->hwnd)))
        return fail("the window handle does not fit in 32 bits");
    if (!impl->MakeDib(width, height)) return fail(LastErrorText("CreateDIBSection"));
    std::unique_ptr<LayeredWindow> window(new LayeredWindow(std::move(impl)));
    // A layered window shows nothing until it is given pixels: give it transparent ones.
    window->Update(NativeRect{0, 0, width, height});
    return window;
}

std::uint32_t LayeredWindow::Id() const { return IdOf(m->hwnd); }
int LayeredWindow::Width() const { return m->width; }
int LayeredWindow::Height() const { return m->height; }
std::uint8_t* LayeredWindow::Bits() { return m->bits; }
int LayeredWindow::Stride() const { return m->width * 4; }

// On failure the old size and pixels stay. On success the picture is cleared, not scaled: the
// window shows nothing until the caller draws and calls Update.
bool LayeredWindow::Resize(int width, int height) {
    if (!m->MakeDib(width, height)) return false;
    ::SetWindowPos(m->hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Update(NativeRect{0, 0, width, height});
    return true;
}

void LayeredWindow::Move(int x, int y) {
    ::SetWindowPos(m->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Falls back from the window's own DPI to the system's, then to the screen DC's, then to 96.
int LayeredWindow::Dpi() const {
    static const auto forWindow = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    const int dpi = forWindow ? static_cast<int>(forWindow(m->hwnd)) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

NativeRect LayeredWindow::MonitorWorkArea() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = ::MonitorFromWindow(m->hwnd, MONITOR_DEFAULTTONEAREST);
    if (monitor && ::GetMonitorInfoW(monitor, &info))
        return NativeRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    return WorkArea();
}

void LayeredWindow::Show(bool show) {
    ::ShowWindow(m->hwnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (show) Raise();
}

// Naming HWND_TOPMOST again puts the window ahead of other topmost ones; SWP_NOACTIVATE leaves the
// focus where it was.
void LayeredWindow::Raise() {
    ::SetWindowPos(m->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Hands the bitmap to the system and returns how long the call took in nanoseconds, or -1 if it
// failed. The flush comes first because GDI may still have batched drawing pending for the pixels.
// No target position is given, so the window stays where it is.
std::int64_t LayeredWindow::Update(const NativeRect& dirty) {
    ::GdiFlush();
    POINT source{0, 0};
    SIZE size{m->width, m->height};
    // Per-pixel alpha expects premultiplied colours: half-transparent red is stored as red 128,
    // alpha 128, not red 255.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Pixels changed outside this rectangle may not reach the screen.
    RECT rc{dirty.left, dirty.top, dirty.right, dirty.bottom};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.psize = &size;
    info.hdcSrc = m->dc;
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &rc;
    const std::int64_t t0 = NowNs();
    if (!::UpdateLayeredWindowIndirect(m->hwnd, &info)) return -1;
    return NowNs() - t0;
}

NativeRect WorkArea() {
    RECT rc{};
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0)) return NativeRect{rc.left, rc.top, rc.right, rc.bottom};
    // The full primary screen, taskbar included, when the work area can't be read.
    return NativeRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

int SystemDpi() {
    static const auto forSystem = User32<UINT(WINAPI*)()>("GetDpiForSystem");
    const int dpi = forSystem ? static_cast<int>(forSystem()) : 0;
    return dpi > 0 ? dpi : ScreenDpi();
}

}  // namespace platform::win32

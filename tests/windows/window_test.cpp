// giftfx.exe's overlay window under a real window system (wine on a private Xvfb in CI): what its
// styles say, that it leaves the foreground window alone, and how the process ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The build folder is a Unix path; wine's Z: drive is the Unix root.
std::wstring BuildPath(const std::string& relative) {
    std::wstring path = L"Z:" + Widen(GIFTFX_BINARY_DIR "/" + relative);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring BalloonText(int key) {
    return L"1000020;Alice;sent balloons;" + BuildPath("samples/avatars/avatar1.png") + L";;1;1;1;" + std::to_wstring(key);
}

/// One giftfx.exe with a text on its command line.
class Giftfx {
public:
    explicit Giftfx(const std::wstring& text) {
        const std::wstring exe = BuildPath("bin/giftfx.exe");
        std::wstring cmd = L"\"" + exe + L"\" " + text;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0,
                                    nullptr, nullptr, &si, &pi_) != FALSE;
    }
    ~Giftfx() {
        if (!started_) return;
        if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(pi_.hProcess, 99);
            ::WaitForSingleObject(pi_.hProcess, 10000);  // gone before the next one starts
        }
        ::CloseHandle(pi_.hThread);
        ::CloseHandle(pi_.hProcess);
    }
    Giftfx(const Giftfx&) = delete;
    Giftfx& operator=(const Giftfx&) = delete;

    bool Started() const { return started_; }
    DWORD Pid() const { return pi_.dwProcessId; }

    /// Its window of class CGiftEffectWnd once it is (or is no longer) visible; null after timeoutMs.
    HWND WaitForWindow(bool visible, DWORD timeoutMs) const {
        const ULONGLONG end = ::GetTickCount64() + timeoutMs;
        do {
            const HWND hwnd = Find();
            if (hwnd && (::IsWindowVisible(hwnd) != FALSE) == visible) return hwnd;
            if (::WaitForSingleObject(pi_.hProcess, 20) == WAIT_OBJECT_0) return nullptr;
        } while (::GetTickCount64() < end);
        return nullptr;
    }

    /// The exit code, or STILL_ACTIVE when it is still running after timeoutMs.
    DWORD WaitExit(DWORD timeoutMs) const {
        ::WaitForSingleObject(pi_.hProcess, timeoutMs);
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

private:
    HWND Find() const {
        struct Search {
            DWORD pid;
            HWND found;
        } search{pi_.dwProcessId, nullptr};
        ::EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lp);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(hwnd, &pid);
                wchar_t cls[64] = {};
                ::GetClassNameW(hwnd, cls, 64);
                if (pid != s->pid || std::wstring(cls) != L"CGiftEffectWnd") return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// A distinct duplicate key per run: a giftfx that is still running would refuse a repeated one.
int NextKey() { return static_cast<int>(::GetCurrentProcessId() % 100000) * 10 + ::testing::UnitTest::GetInstance()->random_seed() % 10; }

TEST(OverlayWindow, StylesSizeAndPlace) {
    Giftfx giftfx(BalloonText(NextKey()));
    ASSERT_TRUE(giftfx.Started());
    const HWND hwnd = giftfx.WaitForWindow(true, 30000);
    ASSERT_NE(hwnd, nullptr) << "no visible giftfx window";

    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    const struct {
        LONG_PTR bit;
        const char* name;
    } wanted[] = {{WS_EX_LAYERED, "layered"},
                  {WS_EX_TOPMOST, "topmost"},
                  {WS_EX_TOOLWINDOW, "tool window"},
                  {WS_EX_TRANSPARENT, "transparent"},
                  {WS_EX_NOACTIVATE, "no-activate"}};
    for (const auto& w : wanted) EXPECT_TRUE(ex & w.bit) << w.name;
    // No taskbar button: a tool window, not forced onto the taskbar, with no owner.
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), nullptr);
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));

    RECT rc{};
    ASSERT_TRUE(::GetWindowRect(hwnd, &rc));
    EXPECT_EQ(rc.right - rc.left, 1000);
    EXPECT_EQ(rc.bottom - rc.top, 700);
    RECT work{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(rc.left, work.left + (work.right - work.left - 1000) / 2);
    EXPECT_EQ(rc.top, work.top + (work.bottom - work.top - 700) / 2);
}

// On a desktop at 150 % and 200 % (wine reads LogPixels when a process starts), the window is
// 1000 x 700 logical units in physical pixels, centred in the work area.
TEST(OverlayWindow, SizedAtTheDesktopsDpi) {
    // Physical pixels, whatever this process's own DPI is.
    ::SetProcessDPIAware();
    HKEY desktop = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &desktop, nullptr),
              ERROR_SUCCESS);
    auto setDpi = [desktop](DWORD dpi) {
        return ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    };
    for (const auto& [dpi, width, height] : {std::tuple{144, 1500, 1050}, std::tuple{192, 2000, 1400}}) {
        SCOPED_TRACE(dpi);
        ASSERT_EQ(setDpi(static_cast<DWORD>(dpi)), ERROR_SUCCESS);
        Giftfx giftfx(BalloonText(NextKey()));
        ASSERT_TRUE(giftfx.Started());
        const HWND hwnd = giftfx.WaitForWindow(true, 30000);
        ASSERT_NE(hwnd, nullptr) << "no visible giftfx window";
        RECT rc{};
        ASSERT_TRUE(::GetWindowRect(hwnd, &rc));
        EXPECT_EQ(rc.right - rc.left, width);
        EXPECT_EQ(rc.bottom - rc.top, height);
    }
    setDpi(96);
    ::RegCloseKey(desktop);
}

// The overlay shows itself over the foreground window without taking the keyboard from it.
TEST(OverlayWindow, ForegroundUnchanged) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"giftfx-test-foreground";
    ::RegisterClassW(&wc);
    const HWND mine = ::CreateWindowExW(0, wc.lpszClassName, L"foreground", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                        300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(mine, nullptr);
    ::SetForegroundWindow(mine);
    ::SetFocus(mine);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ASSERT_EQ(::GetForegroundWindow(), mine) << "the test could not take the foreground";

    Giftfx giftfx(BalloonText(NextKey()));
    ASSERT_TRUE(giftfx.Started());
    const HWND overlay = giftfx.WaitForWindow(true, 30000);
    ASSERT_NE(overlay, nullptr) << "no visible giftfx window";
    // A few frames in, and again after the overlay was raised by them.
    for (int i = 0; i < 10; ++i) {
        ::Sleep(100);
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        EXPECT_EQ(::GetForegroundWindow(), mine) << "after " << (i + 1) * 100 << " ms";
    }
    EXPECT_EQ(::GetActiveWindow(), mine);
    ::DestroyWindow(mine);
}

// Asked from outside, the process ends orderly (exit code 0), as on a signal on Linux.
TEST(OverlayWindow, EndsOnRequestFromOutside) {
    const struct {
        const char* name;
        UINT msg;
        WPARAM wParam;
        bool send;
    } cases[] = {{"WM_CLOSE posted", WM_CLOSE, 0, false}, {"WM_ENDSESSION sent", WM_ENDSESSION, TRUE, true}};
    int key = NextKey() * 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Giftfx giftfx(BalloonText(++key));
        ASSERT_TRUE(giftfx.Started());
        const HWND hwnd = giftfx.WaitForWindow(true, 30000);
        ASSERT_NE(hwnd, nullptr);
        if (c.send) {
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(hwnd, c.msg, c.wParam, 0, SMTO_ABORTIFHUNG, 5000, &result);
        } else {
            ::PostMessageW(hwnd, c.msg, c.wParam, 0);
        }
        EXPECT_EQ(giftfx.WaitExit(10000), 0u);
    }
    // Ctrl+C in the console it was started from (this test's own, new console: wine's first one can't
    // send console events). The test itself lets Ctrl+C pass.
    SCOPED_TRACE("Ctrl+C");
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    ::SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    Giftfx giftfx(BalloonText(++key));
    ASSERT_TRUE(giftfx.Started());
    ASSERT_NE(giftfx.WaitForWindow(true, 30000), nullptr);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    EXPECT_EQ(giftfx.WaitExit(10000), 0u);
}

// After the last effect the window hides; the idle countdown then ends the process about eleven
// seconds later with exit code 0.
TEST(OverlayWindow, HidesThenExitsAfterIdleCountdown) {
    Giftfx giftfx(BalloonText(NextKey()));
    ASSERT_TRUE(giftfx.Started());
    ASSERT_NE(giftfx.WaitForWindow(true, 30000), nullptr);
    const HWND hidden = giftfx.WaitForWindow(false, 60000);
    ASSERT_NE(hidden, nullptr) << "the window did not hide after the effect";
    const ULONGLONG hiddenAt = ::GetTickCount64();
    EXPECT_EQ(giftfx.WaitExit(30000), 0u);
    const double seconds = static_cast<double>(::GetTickCount64() - hiddenAt) / 1000.0;
    EXPECT_GT(seconds, 9.5);
    EXPECT_LT(seconds, 20.0);
}

}  // namespace

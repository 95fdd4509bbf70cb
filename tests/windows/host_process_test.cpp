// giftfx.exe as a host drives it on Windows: the single-instance mutex, the window handle in the
// shared mapping, texts by WM_COPYDATA in the ANSI code page, and giftfx-send.exe. The programs run
// under this test's wine, on its display; GIFTFX_LOG lines tell what became of each text.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/wide_text.h"
#include "tests/windows/child_process.h"

using platform::HostReply;
using windows_test::BinFolder;
using windows_test::ChildProcess;

namespace {

constexpr int kPlayMs = 60000;  // an effect's whole run under wine, with room to spare

/// A text of a kind that plays nothing: accepted, and the instance stays until told otherwise.
std::string QuietText(int key) { return "7;a;b;c;;1;1;1;" + std::to_string(key); }

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string ToAnsi(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring SampleAvatar() { return BinFolder() + L"..\\samples\\avatars\\avatar1.png"; }

class GiftfxProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetEnvironmentVariableW(L"GIFTFX_LOG", L"1");
        // The previous test's giftfx may still be on its way out (wine ends processes
        // asynchronously): give it a few seconds before calling it a leftover.
        for (int i = 0; i < 100 && platform::PublishedWindow() != nullptr; ++i) ::Sleep(50);
        ASSERT_EQ(platform::PublishedWindow(), nullptr) << "an instance of another test still runs";
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"GIFTFX_BACKLOG_SECONDS", nullptr);
        // A giftfx started by giftfx-send is not ours: end whatever is still published.
        if (HWND hwnd = static_cast<HWND>(platform::PublishedWindow())) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            if (HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                ::TerminateProcess(p, 99);
                ::WaitForSingleObject(p, 5000);
                ::CloseHandle(p);
            }
        }
        children.clear();
    }

    ChildProcess& Start(const std::wstring& program, const std::wstring& args) {
        children.push_back(std::make_unique<ChildProcess>());
        EXPECT_TRUE(children.back()->Start(program, args))
            << "cannot start " << platform::WideToUtf8(program) << ": error " << ::GetLastError();
        return *children.back();
    }
    ChildProcess& StartGiftfx(const std::string& text) { return Start(L"giftfx.exe", Widen(text)); }

    /// Waits until the instance serves its window; that window, or null.
    static HWND WaitPublished(ChildProcess& giftfx) {
        if (giftfx.WaitOutput("listening window=", 20000) == std::string::npos) return nullptr;
        return static_cast<HWND>(platform::PublishedWindow());
    }

    /// WM_COPYDATA to the published window, as a host sends it; the window's result (-1: none).
    static std::intptr_t Send(const void* data, std::size_t size, std::uintptr_t wParam = 0) {
        void* hwnd = platform::PublishedWindow();
        if (!hwnd) return -1;
        std::intptr_t result = -1;
        if (platform::SendCopyDataMessage(hwnd, wParam, data, size, 10000, &result, nullptr) !=
            platform::CopyDataOutcome::Answered)
            return -1;
        return result;
    }
    static std::intptr_t SendText(const std::string& bytes) { return Send(bytes.c_str(), bytes.size() + 1); }

    std::vector<std::unique_ptr<ChildProcess>> children;
};

}  // namespace

TEST_F(GiftfxProcess, ASecondInstanceHandsItsTextOnAndExitsWithoutShowingOrPublishing) {
    ChildProcess& first = StartGiftfx(QuietText(1));
    HWND hwnd = WaitPublished(first);
    ASSERT_NE(hwnd, nullptr) << first.Output();
    // What a host finds in the mapping is a live window of this giftfx.
    DWORD pid = 0;
    EXPECT_NE(::GetWindowThreadProcessId(hwnd, &pid), 0u);
    EXPECT_EQ(pid, first.Pid());
    const std::uint32_t published = platform::ReadPublishedHandle();

    ChildProcess& second = StartGiftfx(QuietText(2));
    ASSERT_TRUE(second.WaitExit(20000)) << "the second instance lingers";
    EXPECT_EQ(second.ExitCode(), 0u) << second.Output();
    EXPECT_NE(second.Output().find("text handed on, answered 0"), std::string::npos) << second.Output();
    EXPECT_EQ(second.Output().find("window shown"), std::string::npos) << "nothing is shown";
    EXPECT_EQ(second.Output().find("registered handle="), std::string::npos) << "nothing is published";
    EXPECT_EQ(platform::ReadPublishedHandle(), published);
    EXPECT_NE(first.WaitOutput("accepted kind=7 key=1,1,2 ", 10000), std::string::npos) << first.Output();
}

// Runs twice: under the Western code page (1252) and under the Chinese one (936, GBK).
TEST_F(GiftfxProcess, TextsInTheAnsiCodePagePlayToTheirEndWithTheirNames) {
    std::wstring name;
    switch (::GetACP()) {
        case 1252: name = L"Ren\u00e9e \u00d8rsted \u00fc\u00df"; break;
        case 936: name = L"\u5c0f\u660e\u9001\u51fa"; break;  // 小明送出
        default: GTEST_SKIP() << "code page " << ::GetACP() << " has no case here";
    }
    std::printf("ANSI code page %u\n", ::GetACP());
    // The avatar's file name holds the same characters: the banner is drawn only when the name
    // arrived intact and the file was found.
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring avatar = std::wstring(temp) + L"giftfx-avatar-" + name + L".png";
    ASSERT_TRUE(::CopyFileW(SampleAvatar().c_str(), avatar.c_str(), FALSE))
        << "error " << ::GetLastError() << " copying " << platform::WideToUtf8(SampleAvatar()) << " to "
        << platform::WideToUtf8(avatar);

    ChildProcess& giftfx = StartGiftfx(QuietText(1));
    ASSERT_NE(WaitPublished(giftfx), nullptr) << giftfx.Output();
    const std::wstring text = L"1000020;" + name + L";" + name + L";" + avatar + L";;1;42;7;1001";
    const std::string ansi = ToAnsi(text);
    ASSERT_EQ(ansi.find('?'), std::string::npos) << "the code page holds every character";
    EXPECT_EQ(SendText(ansi), 0);
    const std::size_t started = giftfx.WaitOutput("effect started kind=1000020", 20000);
    ASSERT_NE(started, std::string::npos) << giftfx.Output();
    EXPECT_NE(giftfx.WaitOutput("banner composed kind=1000020", 20000, started), std::string::npos)
        << giftfx.Output();
    EXPECT_NE(giftfx.WaitOutput("effect finished kind=1000020", kPlayMs, started), std::string::npos)
        << giftfx.Output();
    EXPECT_EQ(giftfx.Output().find("image refused"), std::string::npos) << giftfx.Output();
    ::DeleteFileW(avatar.c_str());
}

TEST_F(GiftfxProcess, ClearDiscardsTheWaitingEffectsAndThePlayingOneFinishes) {
    const std::string avatar = "samples\\avatars\\avatar1.png";  // under the skin root
    ChildProcess& giftfx = StartGiftfx("1000020;a;b;" + avatar + ";;1;1;1;1");
    ASSERT_NE(WaitPublished(giftfx), nullptr) << giftfx.Output();
    ASSERT_NE(giftfx.WaitOutput("effect started kind=1000020", 20000), std::string::npos) << giftfx.Output();
    EXPECT_EQ(SendText("1000016;a;b;" + avatar + ";;1;1;1;2"), 0);
    EXPECT_EQ(SendText("1000017;a;b;" + avatar + ";;1;1;1;3"), 0);
    // The clear must find them waiting: it may overtake texts not yet parsed.
    ASSERT_NE(giftfx.WaitOutput("accepted kind=1000017", 10000), std::string::npos) << giftfx.Output();
    EXPECT_EQ(Send(nullptr, 0, 1), 0);
    EXPECT_NE(giftfx.WaitOutput("effects cleared count=2", 10000), std::string::npos) << giftfx.Output();
    const std::size_t finished = giftfx.WaitOutput("effect finished kind=1000020", kPlayMs);
    ASSERT_NE(finished, std::string::npos) << giftfx.Output();
    EXPECT_NE(giftfx.WaitOutput("window hidden", 10000, finished), std::string::npos) << giftfx.Output();
    EXPECT_EQ(giftfx.Count("effect started"), 1u) << giftfx.Output();
}

TEST_F(GiftfxProcess, MalformedCopyDataChangesNothing) {
    ChildProcess& giftfx = StartGiftfx(QuietText(1));
    ASSERT_NE(WaitPublished(giftfx), nullptr) << giftfx.Output();
    const std::uint32_t published = platform::ReadPublishedHandle();
    const std::string full = QuietText(2);
    const std::string big(platform::kHostMaxData + 1, 'x');
    struct Case {
        const char* name;
        const void* data;
        std::size_t size;
        std::intptr_t result;
        const char* logged;
    } cases[] = {
        {"cbData 0", full.c_str(), 0, static_cast<std::intptr_t>(HostReply::RejectedTooFewFields),
         "received source=copydata bytes=0"},
        // Without a NUL the text ends with cbData: what follows it in the sender's memory is not read.
        {"no NUL", full.c_str(), 9, 0, "rejected reason=too-few-fields"},
        {"over 64 KiB", big.c_str(), big.size(), static_cast<std::intptr_t>(HostReply::RejectedTooLarge),
         "refused source=copydata reason=oversized bytes=65537"},
    };
    std::size_t from = giftfx.WaitOutput("accepted kind=7 key=1,1,1 ", 10000);
    ASSERT_NE(from, std::string::npos) << giftfx.Output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.data, c.size), c.result);
        const std::size_t at = giftfx.WaitOutput(c.logged, 10000, from);
        EXPECT_NE(at, std::string::npos) << giftfx.Output().substr(from);
        if (at != std::string::npos) from = at;
    }
    // The same window, and the key the cut text would have used is still free.
    EXPECT_EQ(platform::ReadPublishedHandle(), published);
    EXPECT_EQ(SendText(full), 0);
    EXPECT_NE(giftfx.WaitOutput("accepted kind=7 key=1,1,2 ", 10000, from), std::string::npos) << giftfx.Output();
    EXPECT_EQ(giftfx.Count("accepted kind="), 2u);
}

TEST_F(GiftfxProcess, SendToolFindsStartsAndFeedsTheInstance) {
    const auto run = [&](const std::wstring& args, std::string* output = nullptr) -> DWORD {
        ChildProcess& send = Start(L"giftfx-send.exe", args);
        EXPECT_TRUE(send.WaitExit(20000));
        if (output) *output = send.Output();
        return send.ExitCode();
    };
    std::string out;
    EXPECT_EQ(run(L"--status", &out), 3u) << out;
    EXPECT_NE(out.find("running: no"), std::string::npos) << out;
    EXPECT_EQ(run(Widen(QuietText(1))), 3u) << "no instance";

    // --start with none running starts giftfx.exe beside the tool with the text, whole.
    const std::string spaced = "7;two  spaces;b;c;;1;1;1;1";
    ChildProcess& start = Start(L"giftfx-send.exe", L"--start \"" + Widen(spaced) + L"\"");
    ASSERT_NE(start.WaitOutput("started: ", 20000), std::string::npos) << start.Output();
    const std::size_t chars = start.WaitOutput("received source=cmdline chars=" + std::to_string(spaced.size()), 20000);
    ASSERT_NE(chars, std::string::npos) << start.Output();
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(start.Output()[chars]))) << start.Output();
    // The started giftfx writes its log where the tool writes.
    ASSERT_NE(start.WaitOutput("accepted kind=7 key=1,1,1 ", 20000), std::string::npos) << start.Output();
    ASSERT_NE(start.WaitOutput("listening window=", 20000), std::string::npos) << start.Output();
    EXPECT_EQ(start.ExitCode(), 0u);

    EXPECT_EQ(run(L"--status", &out), 0u) << out;
    EXPECT_NE(out.find("handle: " + std::to_string(platform::ReadPublishedHandle()) + " "), std::string::npos) << out;
    EXPECT_EQ(run(Widen(QuietText(2)), &out), 0u) << out;
    EXPECT_NE(out.find("accepted"), std::string::npos) << out;
    // With one running, --start only sends.
    EXPECT_EQ(run(L"--start " + Widen(QuietText(3)), &out), 0u) << out;
    EXPECT_EQ(out.find("started:"), std::string::npos) << out;
    EXPECT_EQ(run(L"--clear", &out), 0u) << out;
    EXPECT_NE(start.WaitOutput("accepted kind=7 key=1,1,3 ", 10000), std::string::npos) << start.Output();
    EXPECT_NE(start.WaitOutput("received clear", 10000), std::string::npos) << start.Output();
}

TEST_F(GiftfxProcess, TextsPastTheBacklogBudgetAreAnsweredBusyAsTheyArrive) {
    // A budget of one second: the castle (6.7 s) is taken while nothing plays; while it plays or
    // waits to be processed, anything that adds play time is past the budget.
    ::SetEnvironmentVariableW(L"GIFTFX_BACKLOG_SECONDS", L"1");
    ChildProcess& giftfx = StartGiftfx(QuietText(1));
    ASSERT_NE(WaitPublished(giftfx), nullptr) << giftfx.Output();
    // Texts that come before the window's first paint are not measured (there is no stage yet).
    ASSERT_NE(giftfx.WaitOutput("accepted kind=7 key=1,1,1 ", 10000), std::string::npos) << giftfx.Output();
    const std::string avatar = "samples\\avatars\\avatar1.png";
    const auto gift = [&](int kind, int key) {
        return std::to_string(kind) + ";a" + std::to_string(key) + ";b;" + avatar + ";;1;1;1;" + std::to_string(key);
    };
    EXPECT_EQ(SendText(gift(1000015, 2)), 0);
    EXPECT_EQ(SendText(gift(1000018, 3)), static_cast<std::intptr_t>(HostReply::Busy));
    ChildProcess& send = Start(L"giftfx-send.exe", Widen(gift(1000018, 4)));
    ASSERT_TRUE(send.WaitExit(20000));
    EXPECT_EQ(send.ExitCode(), 6u) << send.Output();
    EXPECT_EQ(send.Output().rfind("busy: ", 0), 0u) << send.Output();
    for (const char* line : {"refused reason=busy key=1,1,3 ", "refused reason=busy key=1,1,4 "})
        EXPECT_NE(giftfx.WaitOutput(line, 10000), std::string::npos) << giftfx.Output();
    EXPECT_EQ(giftfx.Count("effect started kind=1000018"), 0u) << giftfx.Output();

    // Played out, the room is back; a busy text's key stays taken.
    const std::size_t hidden = giftfx.WaitOutput("window hidden", kPlayMs);
    ASSERT_NE(hidden, std::string::npos) << giftfx.Output();
    EXPECT_EQ(SendText(QuietText(3)), 0);
    EXPECT_NE(giftfx.WaitOutput("rejected reason=duplicate-key key=1,1,3", 10000, hidden), std::string::npos)
        << giftfx.Output();
    EXPECT_EQ(SendText(gift(1000018, 5)), 0);
    EXPECT_NE(giftfx.WaitOutput("effect started kind=1000018", 10000, hidden), std::string::npos) << giftfx.Output();
}

TEST_F(GiftfxProcess, TheStatusMessageTellsWhatPlaysWhatWaitsAndThePlayTimeAhead) {
    const std::string avatar = "samples\\avatars\\avatar1.png";
    ChildProcess& giftfx = StartGiftfx("1000015;a;b;" + avatar + ";;1;1;1;1");
    HWND hwnd = WaitPublished(giftfx);
    ASSERT_NE(hwnd, nullptr) << giftfx.Output();
    ASSERT_NE(giftfx.WaitOutput("effect started kind=1000015", 20000), std::string::npos) << giftfx.Output();
    EXPECT_EQ(SendText("1000018;a;b;" + avatar + ";;1;1;1;2"), 0);
    EXPECT_EQ(SendText("1000018;a;b;" + avatar + ";;1;1;1;3"), 0);
    EXPECT_EQ(SendText("1000016;x;b;" + avatar + ";;1;1;1;4"), 0);
    ASSERT_NE(giftfx.WaitOutput("accepted kind=1000016", 10000), std::string::npos) << giftfx.Output();

    const UINT message = ::RegisterWindowMessageW(platform::kHostStatusMessageName);
    ASSERT_NE(message, 0u);
    const auto field = [&](platform::HostStatusField f) -> std::intptr_t {
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(hwnd, message, static_cast<WPARAM>(f), 0, SMTO_ABORTIFHUNG, 10000, &result)) return -2;
        return static_cast<std::intptr_t>(result);
    };
    using F = platform::HostStatusField;
    EXPECT_EQ(field(F::PlayingKind), 1000015);
    EXPECT_EQ(field(F::WaitingGifts), 2);
    EXPECT_EQ(field(F::WaitingTexts), 3);
    const std::intptr_t backlog = field(F::BacklogMs);
    EXPECT_GT(backlog, 1920 + 2880);
    EXPECT_LE(backlog, 6720 + 1920 + 2880);
    EXPECT_EQ(field(F::BudgetMs), 120000);
    EXPECT_EQ(field(static_cast<F>(platform::kHostStatusFields)), -1) << "no such field";

    ChildProcess& send = Start(L"giftfx-send.exe", L"--status");
    ASSERT_TRUE(send.WaitExit(20000));
    EXPECT_EQ(send.ExitCode(), 0u) << send.Output();
    for (const char* line : {"running: yes", "playing: kind 1000015", "waiting: 2 gifts for 3 texts", " of 120 s"})
        EXPECT_NE(send.Output().find(line), std::string::npos) << line << " in " << send.Output();
}

namespace {

// Stands for an instance going away: it holds the instance mutex, publishes a window and answers
// every text closing.
LRESULT CALLBACK ClosingInstanceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        ++*reinterpret_cast<int*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return static_cast<LRESULT>(HostReply::Closing);
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PumpFor(int ms) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (::GetTickCount64() < end) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace

TEST_F(GiftfxProcess, ASecondInstanceFindingTheRunningOneClosingWaitsAndBecomesTheInstance) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, platform::kInstanceMutexName);
    ASSERT_NE(mutex, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClosingInstanceProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ClosingInstance";
    ::RegisterClassW(&wc);
    HWND old = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(old, nullptr);
    int closingAnswers = 0;
    ::SetWindowLongPtrW(old, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&closingAnswers));
    HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, platform::kSharedBlockSize,
                                          platform::kSharedBlockName);
    ASSERT_NE(mapping, nullptr);
    void* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    *static_cast<volatile LONG*>(view) = static_cast<LONG>(reinterpret_cast<INT_PTR>(old));

    ChildProcess& second = StartGiftfx(QuietText(5));
    for (int i = 0; i < 1000 && closingAnswers < 3; ++i) PumpFor(10);
    EXPECT_GE(closingAnswers, 3) << "it keeps asking while the mutex exists";
    second.Poll();
    EXPECT_EQ(second.ExitCode(), static_cast<DWORD>(STILL_ACTIVE)) << second.Output();

    // The old instance is gone: the second takes the mutex and the mapping and plays its own text.
    ::DestroyWindow(old);
    ::CloseHandle(mutex);
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    EXPECT_NE(second.WaitOutput("took over from an instance that was going away", 20000), std::string::npos)
        << second.Output();
    EXPECT_NE(second.WaitOutput("accepted kind=7 key=1,1,5 ", 10000), std::string::npos) << second.Output();
    HWND now = WaitPublished(second);
    ASSERT_NE(now, nullptr) << second.Output();
    DWORD pid = 0;
    ::GetWindowThreadProcessId(now, &pid);
    EXPECT_EQ(pid, second.Pid());
    EXPECT_EQ(SendText(QuietText(6)), 0);
    EXPECT_NE(second.WaitOutput("accepted kind=7 key=1,1,6 ", 10000), std::string::npos) << second.Output();
}

TEST_F(GiftfxProcess, TheReadmesHostExampleSendsATextAndTheClearCommand) {
    ChildProcess& none = Start(L"send_gift_example.exe", Widen(QuietText(1)));
    ASSERT_TRUE(none.WaitExit(20000));
    EXPECT_EQ(none.ExitCode(), 3u) << "no giftfx runs";

    ChildProcess& giftfx = StartGiftfx(QuietText(1));
    ASSERT_NE(WaitPublished(giftfx), nullptr) << giftfx.Output();
    ChildProcess& text = Start(L"send_gift_example.exe", Widen(QuietText(2)));
    ASSERT_TRUE(text.WaitExit(20000));
    EXPECT_EQ(text.ExitCode(), 0u);
    EXPECT_NE(giftfx.WaitOutput("accepted kind=7 key=1,1,2 ", 10000), std::string::npos) << giftfx.Output();
    ChildProcess& clear = Start(L"send_gift_example.exe", L"");
    ASSERT_TRUE(clear.WaitExit(20000));
    EXPECT_EQ(clear.ExitCode(), 0u);
    EXPECT_NE(giftfx.WaitOutput("received clear", 10000), std::string::npos) << giftfx.Output();
}

// The closing moment (here: the first text can't be played, which closes at once; the idle countdown
// closes the same way, see the window tests): the handle and the mutex go first, so a host's next
// start becomes the new instance at once.
TEST_F(GiftfxProcess, AClosingInstanceWithdrawsItsHandleAndMutexThenExitsWithZero) {
    ChildProcess& giftfx = StartGiftfx("1000020;too;few");
    ASSERT_NE(giftfx.WaitOutput("registered handle=", 20000), std::string::npos) << giftfx.Output();
    const std::size_t rejected = giftfx.WaitOutput("rejected reason=too-few-fields", 20000);
    ASSERT_NE(rejected, std::string::npos) << giftfx.Output();
    const std::size_t unpublished = giftfx.WaitOutput("unpublished handle=", 10000, rejected);
    EXPECT_NE(unpublished, std::string::npos) << giftfx.Output();
    EXPECT_NE(giftfx.WaitOutput("instance lock released", 10000, rejected), std::string::npos) << giftfx.Output();
    ASSERT_TRUE(giftfx.WaitExit(20000));
    EXPECT_EQ(giftfx.ExitCode(), 0u) << giftfx.Output();
    const std::size_t exited = giftfx.Output().find("exit code=0", rejected);
    EXPECT_NE(exited, std::string::npos) << giftfx.Output();
    EXPECT_LT(unpublished, exited) << "let go before the window is gone";
}

// Windows: the running instance publishes its window handle at the start of the paging-file mapping
// "kvGiftEffectShare"; a text reaches it as WM_COPYDATA, in the ANSI code page.
#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cstdio>

#include "platform/executable_path.h"
#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/wide_text.h"
#include "tools/send/delivery.h"

namespace delivery {

// Carries a gift text from the command line to the running instance, or starts giftfx.exe with it
// when no instance takes it. Deliver and StartOrDeliver both turn UTF-8 into UTF-16 and then into
// the ANSI code page, check the size, and pass the bytes to Send, whose Sent result decides the
// exit code. StartOrDeliver goes on to a new process after NoInstance, WentAway or a Closing
// answer, but stops at NoAnswer. Status leaves this path and asks the window for its numbers with
// a registered message.
const std::size_t kMaxData = platform::kHostMaxData;
const char* const kInstanceHelp =
    "The instance is found through the shared mapping \"kvGiftEffectShare\", which holds its\n"
    "window handle. Texts are sent in the ANSI code page; characters it lacks become '?' (said\n"
    "on stderr).\n"
    "\n";
const char* const kAnswerHelp =
    "The instance answers each message as it arrives, before the text is processed:\n"
    "  0  accepted                  the text is queued and plays in its turn (or joins the gift\n"
    "                               before it) unless the instance rejects it (too few fields, a\n"
    "                               duplicate key); with GIFTFX_LOG=1 giftfx logs what became of\n"
    "                               it (for --clear: done)\n"
    "  1  rejected: too few fields  no text at all\n"
    "  3  rejected: not ready       the window takes no texts yet: send again\n"
    "  4  closing                   the instance is going away and took nothing: start a new one\n"
    "  5  rejected: too large       more than 65536 bytes\n"
    "  6  busy                      more play time waits than the backlog budget allows: the text\n"
    "                               is not queued (its key is recorded); show the gift in the chat\n"
    "\n"
    "With --start, when a giftfx is started for the text (also when the running one went away\n"
    "during the call), \"started: ...\" is printed instead; that giftfx keeps this tool's\n"
    "stdout and stderr.\n"
    "\n";

// Splits the UTF-16 command line again instead of using argv, whose narrow strings cannot hold
// characters outside the process code page.
std::vector<std::string> Arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // The fallback copies argv as it is, without conversion. With argc 3 it returns two strings;
    // with argc 0 the offset is 0 too, so the range is empty rather than reversed.
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) out.push_back(platform::WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring out;
    platform::Utf8ToWide(utf8, out);
    return out;
}

/// The text in the ANSI code page, as a host sends it; says so when characters were lost.
std::string ToAnsi(const std::wstring& text) {
    // WideCharToMultiByte takes an int length and fails on length 0, so both cases leave before
    // the call.
    if (text.empty() || text.size() > INT_MAX) return std::string();
    const int len = static_cast<int>(text.size());
    // The first call only measures. The length is explicit, so n counts no terminating null; in a
    // double-byte code page n can exceed len.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    BOOL lost = FALSE;
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, out.data(), n, "?", &lost);
    // This is a warning, not a failure: the text still goes out with its '?' marks.
    if (lost)
        std::fprintf(stderr, "giftfx-send: characters the ANSI code page (%u) lacks are sent as '?'\n", ::GetACP());
    return out;
}

// The outcomes differ in what may have become of the text. NoInstance means nothing was sent,
// while after NoAnswer the instance may still take it, so sending it again could play it twice.
enum class Sent { Answered, NoInstance, WentAway, NoAnswer };

/// One WM_COPYDATA to the published window; *answer holds the result when Answered.
Sent Send(std::uint32_t wParam, const std::string& ansi, bool withText, std::uint32_t* answer, std::string* error) {
    void* hwnd = platform::PublishedWindow();
    // *error stays untouched here; the callers have their own wording for this case.
    if (!hwnd) return Sent::NoInstance;
    std::intptr_t result = 0;
    unsigned long code = 0;
    // The terminating null travels with the text, so 5 bytes of text are sent as 6. Without a text
    // the message carries a null pointer and size 0.
    const std::size_t size = withText ? ansi.size() + 1 : 0;
    switch (platform::SendCopyDataMessage(hwnd, wParam, withText ? ansi.c_str() : nullptr, size, kTimeoutMs,
                                          &result, &code)) {
        case platform::CopyDataOutcome::Answered:
            *answer = static_cast<std::uint32_t>(result);
            return Sent::Answered;
        case platform::CopyDataOutcome::NoWindow:
            *error = "the instance went away without an answer";
            return Sent::WentAway;
        case platform::CopyDataOutcome::NoAnswer:
            break;
    }
    *error = "the instance did not answer (error " + std::to_string(code) + ")";
    return Sent::NoAnswer;
}

/// The text as one argument of a command line, quoted the way CommandLineToArgvW splits it: giftfx.exe
/// gets it back whole (spaces, quotes and backslashes as they were).
std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        // Backslashes are held back until the next character shows whether they need doubling. For
        // a\"b one is pending at the quote, so 1 * 2 + 1 = 3 are written before it; for a\b the
        // single one is written unchanged.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out += c;
        backslashes = 0;
    }
    // The closing quote follows these, so they are doubled as well: a text ending in one backslash
    // ends in two, and the quote still closes the argument.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

int CheckSize(const std::string& ansi) {
    // The + 1 is the null that Send adds, so a text of exactly kMaxData - 1 bytes passes.
    // Returning 0 tells the caller to go on.
    if (ansi.size() + 1 <= kMaxData) return 0;
    return Fail(kExitUsage, "text too long (" + std::to_string(ansi.size()) + " bytes in the ANSI code page; at most " +
                                std::to_string(kMaxData - 1) + ")");
}

}  // namespace

int Deliver(std::uint32_t wParam, const std::string& text, bool withText) {
    const std::string ansi = withText ? ToAnsi(Wide(text)) : std::string();
    if (const int rc = CheckSize(ansi)) return rc;
    std::uint32_t answer = 0;
    std::string error;
    switch (Send(wParam, ansi, withText, &answer, &error)) {
        case Sent::Answered:
            return Report(answer);
        case Sent::NoInstance:
            return Fail(kExitNoInstance, "no running instance");
        case Sent::WentAway:
            // Same exit code as NoInstance, since a caller can react to both by starting an
            // instance; only the message differs.
            return Fail(kExitNoInstance, error);
        case Sent::NoAnswer:
            break;
    }
    return Fail(kExitFailed, error);
}

int StartOrDeliver(const std::string& text) {
    const std::wstring wide = Wide(text);
    const std::string ansi = ToAnsi(wide);
    // The limit is checked before anything is sent, so it also holds for a text that would end up
    // on a new command line.
    if (const int rc = CheckSize(ansi)) return rc;
    std::uint32_t answer = 0;
    std::string error;
    switch (Send(0, ansi, true, &answer, &error)) {
        case Sent::Answered:
            // Closing is the one answer that leads to a new process, because the instance took
            // nothing. Rejections and busy are final and are reported as they are.
            if (answer != static_cast<std::uint32_t>(platform::HostReply::Closing)) return Report(answer);
            break;
        case Sent::NoInstance:
            break;
        case Sent::WentAway:
            std::fprintf(stderr, "giftfx-send: %s\n", error.c_str());
            break;
        case Sent::NoAnswer:
            // It may still take the text: a second giftfx would hand it over again.
            return Fail(kExitFailed, error);
    }
    // The command line carries the text as it was typed, in full (not only what the code page holds).
    const std::wstring program = Wide(platform::ExecutableFolder()) + L"giftfx.exe";
    // CreateProcessW may write into the command line, so this string must not be const. The
    // program path is quoted because folders can contain spaces.
    std::wstring commandLine = L"\"" + program + L"\" " + QuoteArgument(wide);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The started giftfx writes where this tool writes (its log, when GIFTFX_LOG=1).
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Handle inheritance must be TRUE for the three standard handles to work in the child. The new
    // process group keeps a Ctrl+C meant for this tool from reaching giftfx.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                          nullptr, nullptr, &si, &pi))
        return Fail(kExitFailed, "cannot start " + platform::WideToUtf8(program) + " (error " +
                                     std::to_string(::GetLastError()) + ")");
    std::printf("started: %s (pid %lu) plays the text\n", platform::WideToUtf8(program).c_str(), pi.dwProcessId);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return kExitDelivered;
}

int Status() {
    const std::uint32_t value = platform::ReadPublishedHandle();
    // A published number can outlive its window, so a nonzero value alone does not prove that an
    // instance is running.
    if (value == 0 || !::IsWindow(static_cast<HWND>(platform::HandleFromPublished(value)))) {
        std::printf("running: no\n");
        return Fail(kExitNoInstance, "no running instance");
    }
    std::printf("running: yes\nhandle: %u (0x%08x) in shared mapping kvGiftEffectShare\n", value, value);
    // One number per call: the window answers each from its state at that moment.
    const UINT message = ::RegisterWindowMessageW(platform::kHostStatusMessageName);
    platform::HostStatus status;
    // The field number travels as wParam. The first failure returns before PrintStatus, so a
    // half-filled status is not printed.
    for (std::uint32_t i = 0; i < platform::kHostStatusFields; ++i) {
        DWORD_PTR result = 0;
        // A message number of 0 means that registration failed; the test then skips the send. The
        // timeout applies to one field at a time, so a slow window can hold this loop for several
        // timeouts.
        if (message == 0 || !::SendMessageTimeoutW(static_cast<HWND>(platform::HandleFromPublished(value)), message, i, 0,
                                                   SMTO_ABORTIFHUNG, kTimeoutMs, &result))
            return Fail(kExitFailed, "the instance did not tell its status (error " + std::to_string(::GetLastError()) + ")");
        platform::SetHostStatusValue(status, static_cast<platform::HostStatusField>(i), static_cast<std::uint32_t>(result));
    }
    PrintStatus(status);
    return kExitDelivered;
}

}  // namespace delivery

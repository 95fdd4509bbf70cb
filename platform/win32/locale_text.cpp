#include <windows.h>

#include <shellapi.h>

#include <climits>

#include "platform/locale_text.h"
#include "platform/win32/wide_text.h"

namespace platform {

// On Windows the "locale's character set" is the ANSI code page: what a host's command line and
// narrow texts are written in.

std::wstring LocaleToWide(const char* bytes, std::size_t size, bool strict) {
    if (!bytes || size == 0 || size > INT_MAX) return std::wstring();
    const int len = static_cast<int>(size);
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n = ::MultiByteToWideChar(CP_ACP, flags, bytes, len, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, flags, bytes, len, out.data(), n);
    return out;
}

std::string WideToLocale(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) return std::string();
    const int len = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, "?", nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, out.data(), n, "?", nullptr);
    return out;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

// Arguments come from the wide command line as UTF-8, so they always convert.
std::wstring ArgumentToWide(const std::string& arg) {
    std::wstring wide;
    Utf8ToWide(arg, wide);
    return wide;
}

std::string ArgumentToLocale(const std::string& arg) { return WideToLocale(ArgumentToWide(arg)); }

}  // namespace platform

/*
 * Converts between UTF-8 and UTF-16 with two Win32 calls each way: the first, given no buffer,
 * returns the length; the second fills a string of that size.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform {

bool Utf8ToWide(const std::string& text, std::wstring& out) {
    out.clear();
    // The API fails on a zero length, so empty text must succeed here.
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    // With an explicit length no terminator is counted: the two bytes of "é" give n = 1. Malformed
    // input gives 0.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
    return true;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    // With flags 0 an unpaired surrogate becomes U+FFFD instead of failing the call.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace platform

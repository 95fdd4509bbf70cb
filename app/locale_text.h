#pragma once
#include <cstddef>
#include <string>

/// Converts bytes in the locale's character set (setlocale from the environment) to wide text.
/// strict: bytes that can't be converted make the whole text empty; otherwise each bad byte
/// becomes U+FFFD.
std::wstring LocaleToWide(const char* bytes, std::size_t size, bool strict);
/// Wide text to the locale's character set (unconvertible characters become '?').
std::string WideToLocale(const std::wstring& text);

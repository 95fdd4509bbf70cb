#pragma once
// UTF-8 <-> UTF-16 for the wide-character Win32 calls.
#include <string>

namespace platform {

/// False (and out empty) when text is not valid UTF-8.
bool Utf8ToWide(const std::string& text, std::wstring& out);
std::string WideToUtf8(const std::wstring& text);

}  // namespace platform

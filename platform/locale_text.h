#pragma once
// Texts in the locale's character set (on Windows the ANSI code page, what hosts write in) and the
// program's arguments.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

/// Converts bytes in the locale's character set (setlocale from the environment) to wide text.
/// strict: bytes that can't be converted make the whole text empty; otherwise each bad byte
/// becomes U+FFFD.
std::wstring LocaleToWide(const char* bytes, std::size_t size, bool strict);
/// Wide text to the locale's character set (unconvertible characters become '?').
std::string WideToLocale(const std::wstring& text);

/// The program's arguments (argv[0] included): on POSIX the locale's bytes as given; on Windows UTF-8
/// from the wide command line, as the narrow argv there is the ANSI code page's lossy copy.
std::vector<std::string> ProgramArguments(int argc, char** argv);
/// A text from ProgramArguments as wide text.
std::wstring ArgumentToWide(const std::string& arg);
/// A text from ProgramArguments in the locale's character set, as a host would send it.
std::string ArgumentToLocale(const std::string& arg);

}  // namespace platform

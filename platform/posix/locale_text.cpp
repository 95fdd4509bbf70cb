/*
 * Converts between text in the locale's encoding and wide strings through iconv. Both directions
 * ask the same lookup for the encoding, open a converter for the one call and loop over a fixed
 * stack buffer until the input is used up. Program arguments are kept as raw bytes and decoded
 * only on request. The encoding follows the process's current locale, so setlocale has to run
 * before the first conversion if the user's locale is to count.
 */
#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

const char* Codeset() {
    const char* cs = nl_langinfo(CODESET);
    // A process started without a locale (the "C" locale) reports plain ASCII. UTF-8 reads every
    // ASCII text the same and keeps the texts of hosts that send UTF-8 without setting a locale.
    if (!cs || !*cs || std::strcmp(cs, "ANSI_X3.4-1968") == 0 || std::strcmp(cs, "ASCII") == 0) return "UTF-8";
    return cs;
}

}  // namespace

// With strict, one bad sequence empties the whole result; without it, each offending byte becomes
// one U+FFFD, so the UTF-8 bytes 'a', 0xFF, 'b' give three characters. Null input, empty input and
// a converter that can't be opened give an empty string too.
std::wstring LocaleToWide(const char* bytes, std::size_t size, bool strict) {
    if (!bytes || size == 0) return std::wstring();
    iconv_t cd = iconv_open("WCHAR_T", Codeset());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::wstring();
    std::wstring out;
    out.reserve(size);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = size;
    while (inLeft > 0) {
        wchar_t buf[256];
        char* outp = reinterpret_cast<char*>(buf);
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        // iconv lowers outLeft as it writes, also when it then stops at an error, so the text
        // before a bad sequence is kept.
        out.append(buf, (sizeof buf - outLeft) / sizeof(wchar_t));
        if (r == static_cast<std::size_t>(-1)) {
            // The buffer was full, nothing more: in and inLeft have already moved on, and the next
            // round continues with an empty buffer.
            if (errno == E2BIG) continue;
            if (strict) {
                out.clear();
                break;
            }
            out += L'\uFFFD';  // a bad or truncated sequence: skip one byte
            ++in;
            --inLeft;
            // Back to the initial shift state, so that the broken sequence doesn't colour what
            // follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string WideToLocale(const std::wstring& text) {
    // TRANSLIT lets iconv approximate characters the encoding lacks; the '?' below is for those it
    // still refuses.
    iconv_t cd = iconv_open((std::string(Codeset()) + "//TRANSLIT").c_str(), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string out;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    // iconv counts bytes, not characters, hence the steps of a whole wchar_t when one is skipped.
    std::size_t inLeft = text.size() * sizeof(wchar_t);
    while (inLeft > 0) {
        char buf[1024];
        char* outp = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
        }
    }
    iconv_close(cd);
    return out;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::wstring ArgumentToWide(const std::string& arg) { return LocaleToWide(arg.data(), arg.size(), false); }

// Arguments already are in the locale's encoding; passing them through keeps even bytes that would
// not decode.
std::string ArgumentToLocale(const std::string& arg) { return arg; }

}  // namespace platform

/*
 * Converts text both ways between the locale's character set and wide strings with iconv. Each
 * call opens its own descriptor, passes the input through a fixed stack buffer until none is left,
 * and closes it. A descriptor that can't be opened gives an empty string, just as empty input
 * does.
 */
#include "app/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

namespace {

const char* Codeset() {
    const char* cs = nl_langinfo(CODESET);
    return cs && *cs ? cs : "UTF-8";
}

}  // namespace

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
        out.append(buf, (sizeof buf - outLeft) / sizeof(wchar_t));
        if (r == static_cast<std::size_t>(-1)) {
            // A full buffer is not a bad byte: 300 ASCII bytes fill the 256 wide characters, leave
            // 44 in inLeft, and the next pass converts those.
            if (errno == E2BIG) continue;
            if (strict) {
                out.clear();
                break;
            }
            out += L'\uFFFD';  // a bad or truncated sequence: skip one byte
            ++in;
            --inLeft;
            // Back to the initial shift state, so the skipped byte has no effect on how the next
            // ones are read.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string WideToLocale(const std::wstring& text) {
    iconv_t cd = iconv_open((std::string(Codeset()) + "//TRANSLIT").c_str(), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string out;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(wchar_t);
    while (inLeft > 0) {
        char buf[1024];
        char* outp = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        // E2BIG only needs another pass. After other errors in still points at the refused
        // character, which must be stepped over or the loop would not end.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
        }
    }
    iconv_close(cd);
    return out;
}

/*
 * Implements the parts of the kit's string that need real work: comparison without letter case,
 * printf-style formatting, and conversion between wide text and UTF-8. Format first rewrites the
 * kit's "%s" for the C library, then prints into a growing buffer. The two converters replace what
 * they can't represent with U+FFFD instead of failing, so callers have no error to check.
 */
#include "kit/dui_string.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace kit {

// Orders by the first differing character, then by length: "abc" against "ABD" gives -1, and so
// does "ab" against "ABC". Null compares as empty text. Characters from 128 up are compared by
// value, without case folding.
int CDuiString::CompareNoCase(const wchar_t* other) const {
    const std::wstring o = other ? other : L"";
    const std::size_t n = m_s.size() < o.size() ? m_s.size() : o.size();
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t a = m_s[i], b = o[i];
        if (a < 128) a = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a)));
        if (b < 128) b = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(b)));
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_s.size() == o.size()) return 0;
    return m_s.size() < o.size() ? -1 : 1;
}

namespace {

// In the kit's formats "%s" takes a wide string (as "%ls" does in the C library's wide printf).
std::wstring WidenStringConversions(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        if (p[1] == L'%') {
            // Both percent signs are consumed together, so the 's' in "%%s" stays plain text.
            out += *++p;
            continue;
        }
        // Copy flags, width and precision; a plain 's' conversion becomes "ls".
        while (p[1] && std::wcschr(L"-+ #0123456789.*", p[1])) out += *++p;
        // Only the 'l' is added here; the next pass of the loop copies the 's'. "%-8s" becomes
        // "%-8ls", while "%ls" passes unchanged because its 'l' is no flag.
        if (p[1] == L's') out += L'l';
    }
    return out;
}

}  // namespace

int CDuiString::Format(const wchar_t* format, ...) {
    const std::wstring fmt = WidenStringConversions(format ? format : L"");
    format = fmt.c_str();
    std::vector<wchar_t> buf(256);
    for (;;) {
        // vswprintf uses up the argument list, so each attempt has to start a new one.
        va_list ap;
        va_start(ap, format);
        const int n = std::vswprintf(buf.data(), buf.size(), format, ap);
        va_end(ap);
        if (n >= 0) {
            // m_s is written only after printing has finished, so an argument may point into this
            // same string.
            m_s.assign(buf.data(), static_cast<std::size_t>(n));
            return n;
        }
        // A negative result doesn't tell a short buffer from a bad conversion, so growth needs an
        // end. Sizes go 256, 1024 and so on up to 4194304 characters; failing there empties the
        // string and returns -1.
        if (buf.size() > (1u << 20)) {
            m_s.clear();
            return -1;
        }
        buf.resize(buf.size() * 4);
    }
}

std::string ToUtf8(const std::wstring& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<std::uint32_t>(s[i]);
        // Where wchar_t is 16 bits (Windows), a surrogate pair stands for one character.
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
                const auto low = static_cast<std::uint32_t>(s[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Unpaired surrogates and values past the Unicode range have no valid UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For example, U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const std::string& s) {
    std::wstring out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // These defaults stand unless a whole sequence checks out. A bad lead byte then costs one
        // U+FFFD and decoding resumes at the next byte, so a cut-off E2 82 yields two.
        std::uint32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            c = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xF4) {
            const std::size_t need = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
            if (i + need <= n) {
                std::uint32_t v = b0 & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto b = static_cast<unsigned char>(s[i + k]);
                    if ((b & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (b & 0x3F);
                }
                // The smallest value that needs this length; anything lower is an overlong form,
                // such as E0 80 80 for zero.
                const std::uint32_t minv = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (ok && v >= minv && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    c = v;
                    len = need;
                }
            }
        }
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += len;
    }
    return out;
}

}  // namespace kit

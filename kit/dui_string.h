#pragma once
// The kit's string: a thin class over a standard wide string. Text is Unicode throughout.
#include <string>

namespace kit {

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* s) : m_s(s ? s : L"") {}  // NOLINT: implicit like the kit's own
    CDuiString(std::wstring s) : m_s(std::move(s)) {}   // NOLINT
    CDuiString(const wchar_t* s, std::size_t n) : m_s(s, n) {}

    const wchar_t* GetData() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }  // NOLINT
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    CDuiString& operator+=(const CDuiString& o) {
        m_s += o.m_s;
        return *this;
    }
    friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.m_s + b.m_s); }
    bool operator==(const CDuiString& o) const { return m_s == o.m_s; }
    wchar_t GetAt(int i) const { return m_s[static_cast<std::size_t>(i)]; }
    /// 0 when equal ignoring letter case (ASCII letters).
    int CompareNoCase(const wchar_t* other) const;
    /// printf-style formatting; "%s" (like "%ls") takes a wide string.
    int Format(const wchar_t* format, ...);

    const std::wstring& str() const { return m_s; }

private:
    std::wstring m_s;
};

/// UTF-8 <-> wide text. Invalid sequences become U+FFFD.
std::string ToUtf8(const std::wstring& s);
std::wstring FromUtf8(const std::string& s);

}  // namespace kit

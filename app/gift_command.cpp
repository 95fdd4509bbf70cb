/*
 * Turns a command text into a request: line ends are cut off, the rest is split on ';' and the
 * numeric fields are read leniently, so only a short field count makes a text unacceptable. No
 * function here keeps state, and the caller must look at enoughFields before using the rest.
 */
#include "app/gift_command.h"

#include <cwctype>
#include <limits>

std::wstring TrimTrailingLineEnds(const std::wstring& text) {
    std::size_t end = text.size();
    while (end > 1 && (text[end - 1] == L'\r' || text[end - 1] == L'\n')) --end;
    return text.substr(0, end);
}

std::vector<std::wstring> SplitFields(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = text.find(L';', start);
        if (sep == std::wstring::npos) {
            // After a closing ';' start equals the size, for which substr gives an empty field:
            // "a;" yields "a" and "".
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, sep - start));
        start = sep + 1;
    }
}

std::int32_t ParseDecimal(const std::wstring& field) {
    std::size_t i = 0;
    const std::size_t n = field.size();
    while (i < n && (field[i] == L' ' || field[i] == L'\t' || field[i] == L'\n' || field[i] == L'\r' ||
                     field[i] == L'\v' || field[i] == L'\f'))
        ++i;
    bool negative = false;
    if (i < n && (field[i] == L'+' || field[i] == L'-')) {
        negative = field[i] == L'-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the limit: any further digit keeps it there.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    while (i < n && field[i] >= L'0' && field[i] <= L'9') {
        // The largest value that still grows is 2147483648, so the result is at most 21474836489,
        // well inside 64 bits.
        if (value <= kLimit) value = value * 10 + (field[i] - L'0');
        ++i;
    }
    if (negative) {
        value = -value;
        if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(value);
    }
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

ParsedGiftCommand ParseGiftCommand(const std::wstring& text) {
    ParsedGiftCommand out;
    const std::vector<std::wstring> fields = SplitFields(TrimTrailingLineEnds(text));
    if (fields.size() < GIFT_MIN_FIELDS) return out;
    out.enoughFields = true;
    out.nKind = ParseDecimal(fields[0]);
    GiftRequest& r = out.request;
    r.m_sBannerLine2 = fields[2];
    r.m_sAvatarImage = fields[3];
    r.m_sBannerLine1 = fields[1];
    r.m_nVariant = ParseDecimal(fields[5]);
    r.m_nKey1 = ParseDecimal(fields[6]);
    r.m_nKey2 = ParseDecimal(fields[7]);
    r.m_nKey3 = fields.size() > 8 ? ParseDecimal(fields[8]) : 0;
    return out;
}

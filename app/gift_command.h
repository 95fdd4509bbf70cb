#pragma once
// The gift command text: ";"-separated fields, parsed into a GiftRequest.
#include <cstdint>
#include <string>
#include <vector>

#include "stage/gift_request.h"

/// Fields a text needs to be accepted.
constexpr std::size_t GIFT_MIN_FIELDS = 8;

/// Removes trailing CR and LF characters, never the text's first character.
std::wstring TrimTrailingLineEnds(const std::wstring& text);
/// Splits on ';': N separators give N + 1 fields, empty ones included.
std::vector<std::wstring> SplitFields(const std::wstring& text);
/// Leading white space, optional sign, digits up to the first non-digit; no digits give 0; beyond
/// the signed 32-bit range, the nearest limit.
std::int32_t ParseDecimal(const std::wstring& field);

struct ParsedGiftCommand {
    bool enoughFields = false;
    std::int32_t nKind = 0;
    GiftRequest request;
};
/// Trims and splits the text and builds the request. An eight-field text is accepted with key 3 = 0.
ParsedGiftCommand ParseGiftCommand(const std::wstring& text);

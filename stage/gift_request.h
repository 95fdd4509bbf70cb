#pragma once
// The record parsed from one gift command text.
#include <cstdint>
#include <string>

struct GiftRequest {
    std::wstring m_sAvatarImage;
    std::wstring m_sBannerLine1;
    std::wstring m_sBannerLine2;
    std::int32_t m_nVariant = 1;
    std::int32_t m_nKey1 = 0;
    std::int32_t m_nKey2 = 0;
    std::int32_t m_nKey3 = 0;
};

#pragma once
// Eight balloons rise from the bottom edge to their rest points, hover with four one-frame
// jitters and fade out, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"
#include "effects/jitter_random.h"

class CBalloonEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_BALLOON;
    static constexpr int INTERVAL_MS = 40;
    /// Drawn in this order: a later balloon covers an earlier one.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\hot1.webp", L"SkinRes\\RoomRes\\gifteffect\\hot2.webp",
        L"SkinRes\\RoomRes\\gifteffect\\hot3.webp", L"SkinRes\\RoomRes\\gifteffect\\hot4.webp",
        L"SkinRes\\RoomRes\\gifteffect\\hot5.webp", L"SkinRes\\RoomRes\\gifteffect\\hot6.webp",
        L"SkinRes\\RoomRes\\gifteffect\\hot7.webp", L"SkinRes\\RoomRes\\gifteffect\\hot8.webp",
    };
    static constexpr PictureList LIGHTS{};

    CBalloonEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

private:
    std::vector<std::wstring> m_vecImages;
    std::vector<CDuiPoint> m_vecPoints;
    int m_nStep = 1;
    int m_nHoverCount = 1;
    bool m_bShake = false;
    CJitterRandom m_jitter;
    int m_nAlpha = 255;
};

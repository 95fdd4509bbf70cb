#pragma once
// Five rockets rise over a night background; six bursts grow from a fifth of their size while the
// rockets shrink away, and are held, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"

class CFireworksEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_FIREWORKS;
    static constexpr int INTERVAL_MS = 40;
    /// Five rockets, then six bursts (f06 first: it has no rocket; f0n is centred on the rest point
    /// of yh0n), then the background.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\yh01.webp", L"SkinRes\\RoomRes\\gifteffect\\yh02.webp",
        L"SkinRes\\RoomRes\\gifteffect\\yh03.webp", L"SkinRes\\RoomRes\\gifteffect\\yh04.webp",
        L"SkinRes\\RoomRes\\gifteffect\\yh05.webp", L"SkinRes\\RoomRes\\gifteffect\\f06.webp",
        L"SkinRes\\RoomRes\\gifteffect\\f01.webp",  L"SkinRes\\RoomRes\\gifteffect\\f02.webp",
        L"SkinRes\\RoomRes\\gifteffect\\f03.webp",  L"SkinRes\\RoomRes\\gifteffect\\f04.webp",
        L"SkinRes\\RoomRes\\gifteffect\\f05.webp",  L"SkinRes\\RoomRes\\gifteffect\\yhbg.webp",
    };
    static constexpr PictureList LIGHTS{};

    CFireworksEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

private:
    void PaintRockets(HDC hDC, const CDuiRect& rc);
    void PaintBursts(HDC hDC);

    std::vector<std::wstring> m_vecRocketImages;
    std::vector<std::wstring> m_vecBurstImages;
    std::vector<CDuiPoint> m_vecBurstPoints;   ///< centre of the burst with the same index
    std::vector<CDuiPoint> m_vecRocketPoints;  ///< rest position (top-left) of the rocket with the same index
    std::wstring m_sBackImage;
    int m_nStep = 0;  ///< rise step in the rise, hold counter in the hold
    float m_fScale = 0.2f;  ///< scale of the bursts
};

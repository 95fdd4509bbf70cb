#pragma once
// A cloud fades in and drifts up-left while a plane flies in growing, hops, and flies off fading
// with the cloud, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"

class CPlaneEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_PLANE;
    static constexpr int INTERVAL_MS = 80;
    /// The cloud, then the plane.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\cloud.webp",
        L"SkinRes\\RoomRes\\gifteffect\\plane.webp",
    };
    static constexpr PictureList LIGHTS{};

    CPlaneEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

private:
    void PaintCloud(HDC hDC, const CDuiRect& rc);

    std::vector<std::wstring> m_vecImages;  ///< backgrounds; only the first is loaded and drawn
    std::wstring m_sPlaneImage;
    int m_nAlpha = 128;  ///< of the cloud and the plane
    int m_nPlaneX = 100;
    int m_nPlaneY = 260;
    float m_fScale = 0.5f;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    int m_nBumpCount = 1;
};

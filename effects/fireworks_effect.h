#pragma once
// Five rockets rise over a night background; six bursts grow from a fifth of their size while the
// rockets shrink away, and are held, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"

class CFireworksEffectUI : public CEffectBase {
public:
    CFireworksEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void LoadImages() override;
    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    void Start() override;
    int GetKind() const override;

private:
    void PaintRockets(HDC hDC, const CDuiRect& rc);
    void PaintBursts(HDC hDC);

    std::vector<std::wstring> m_vecRocketImages;
    std::vector<std::wstring> m_vecBurstImages;
    std::vector<CDuiPoint> m_vecBurstPoints;   ///< centre of the burst with the same index
    std::vector<CDuiPoint> m_vecRocketPoints;  ///< rest position (top-left) of the rocket with the same index
    CControlUI* m_pOwner;
    std::wstring m_sBackImage = L"SkinRes\\RoomRes\\gifteffect\\yhbg.webp";
    int m_nStep = 0;  ///< rise step in the rise, hold counter in the hold
    float m_fScale = 0.2f;  ///< scale of the bursts
};

#pragma once
// Eight balloons rise from the bottom edge to their rest points, hover with four one-frame
// jitters and fade out, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"

class CBalloonEffectUI : public CEffectBase {
public:
    CBalloonEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void LoadImages() override;
    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    void Start() override;
    int GetKind() const override;

private:
    std::vector<std::wstring> m_vecImages;
    std::vector<CDuiPoint> m_vecPoints;
    int m_nStep = 1;
    int m_nHoverCount = 1;
    bool m_bShake = false;
    int m_nAlpha = 255;
    CControlUI* m_pOwner;
};

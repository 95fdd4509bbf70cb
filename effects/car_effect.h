#pragma once
// One of three cars drives in, stands for seven frames with its stop overlay and two light
// flashes, then drives on while it fades out, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"

class CCarEffectUI : public CEffectBase {
public:
    CCarEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void LoadImages() override;
    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    void Start() override;
    int GetKind() const override;

private:
    /// The stop frame shared by the three cars: flags a flash on frames 1, 4 and 7.
    void StepStop(int nNextPhase);
    /// A stop or light overlay of the playing car, at natural size; false when it can't be drawn.
    bool PaintOverlay(HDC hDC, const std::vector<std::wstring>& vecImages, const CDuiPoint& offset);

    std::vector<std::wstring> m_vecCarImages;
    std::vector<std::wstring> m_vecLightImages;
    std::vector<std::wstring> m_vecStopImages;
    float m_fScale = 0.2f;
    int m_nCarX = 0;
    int m_nCarY = 200;
    bool m_bLight = false;
    int m_nStopCount = 1;
    int m_nCarIndex = 0;
    int m_nAlpha = 255;
    CControlUI* m_pOwner;
};

#pragma once
// One of three cars drives in, stands for seven frames with its stop overlay and two light
// flashes, then drives on while it fades out, under the sender banner.
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"
#include "effects/stage_layout.h"

class CCarEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_CAR;
    static constexpr int INTERVAL_MS = 80;
    /// Bodies, then light flashes, then stop overlays; index 0..2 within each group is the car.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\car1.webp",       L"SkinRes\\RoomRes\\gifteffect\\car2.webp",
        L"SkinRes\\RoomRes\\gifteffect\\car3.webp",       L"SkinRes\\RoomRes\\gifteffect\\car1_light.webp",
        L"SkinRes\\RoomRes\\gifteffect\\car2_light.webp", L"SkinRes\\RoomRes\\gifteffect\\car3_light.webp",
        L"SkinRes\\RoomRes\\gifteffect\\car1_t1.webp",    L"SkinRes\\RoomRes\\gifteffect\\car2_t1.webp",
        L"SkinRes\\RoomRes\\gifteffect\\car3_t1.webp",
    };
    static constexpr PictureList LIGHTS{};

    CCarEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

protected:
    void PrepareStart() override;

private:
    /// A stop or light overlay of the playing car, at natural size; false when it can't be drawn.
    bool PaintOverlay(HDC hDC, const std::vector<std::wstring>& vecImages, const StagePoint& offset);

    std::vector<std::wstring> m_vecCarImages;
    std::vector<std::wstring> m_vecLightImages;
    std::vector<std::wstring> m_vecStopImages;
    float m_fScale = 0.2f;
    int m_nCarX = 0;
    int m_nCarY = 200;
    bool m_bLight = false;
    int m_nStopCount = 1;
    int m_nCarIndex = 0;  ///< 0 ... 2: the row of the car that plays
    int m_nAlpha = 255;
};

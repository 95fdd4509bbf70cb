#pragma once
// A sea of three alternating pictures fades in under a light beam; a ship sails in growing while
// the beam swings back, pauses under a second light, then sails on as the scene fades.
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"
#include "kit/light_drawing.h"

class CSteamshipEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_STEAMSHIP;
    static constexpr int INTERVAL_MS = 80;
    /// The three sea pictures, then the ship.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\sea.webp",
        L"SkinRes\\RoomRes\\gifteffect\\sea2.webp",
        L"SkinRes\\RoomRes\\gifteffect\\sea3.webp",
        L"SkinRes\\RoomRes\\gifteffect\\ship.webp",
    };
    /// Not kit images: read from the resource path followed by the name.
    static constexpr const wchar_t* LIGHTS[] = {
        L"SkinRes\\RoomRes\\gifteffect\\ship_light1.png",
        L"SkinRes\\RoomRes\\gifteffect\\ship_light2.png",
    };

    CSteamshipEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void LoadImages() override;
    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

private:
    void PaintLights(HDC hDC, CDuiRect& rc);

    std::vector<std::wstring> m_vecImages;
    std::wstring m_sShipImage;
    int m_nAlpha = 128;
    int m_nShipX = 100;
    int m_nShipY = 260;
    float m_fScale = 0.5f;
    int m_nLightAngle = 160;
    int m_nSeaFrame = 0;
    int m_nFrameCount = 1;
    int m_nHoldCount = 1;
    std::unique_ptr<kit::LightImage> m_pLight1Image;
    std::unique_ptr<kit::LightImage> m_pLight2Image;
};

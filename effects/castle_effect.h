#pragma once
// A front cloud rises, the castle climbs out behind it with the sender's avatar in its window, a
// back cloud rises behind it; then a shine slides down while a light beam swings back to 0 degrees,
// and everything fades.
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"
#include "kit/light_drawing.h"

class CCastleEffectUI : public CEffectBase {
public:
    static constexpr int KIND = EFFECT_CASTLE;
    static constexpr int INTERVAL_MS = 80;
    /// Front cloud, castle, back cloud, shine.
    static constexpr const wchar_t* PICTURES[] = {
        L"SkinRes\\RoomRes\\gifteffect\\castle_cloud1.webp",
        L"SkinRes\\RoomRes\\gifteffect\\castle.webp",
        L"SkinRes\\RoomRes\\gifteffect\\castle_cloud2.webp",
        L"SkinRes\\RoomRes\\gifteffect\\castle_shine.webp",
    };
    /// Not kit images: read from the resource path followed by the name.
    static constexpr const wchar_t* LIGHTS[] = {L"SkinRes\\RoomRes\\gifteffect\\castle_light.png"};

    CCastleEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner);

    void LoadImages() override;
    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

private:
    void PaintBackCloud(HDC hDC, CDuiRect& rc);
    void PaintCastle(HDC hDC, CDuiRect& rc);
    void PaintLight(HDC hDC, CDuiRect& rc);

    std::vector<std::wstring> m_vecImages;
    int m_nAlpha = 255;
    int m_nCastleAlpha = 255;
    int m_nCloud1Visible = 0;
    int m_nCastleVisible = 0;
    int m_nCloud2Visible = 0;
    int m_nShineTop = 60;
    int m_nCloud1Height = 0;
    int m_nCastleHeight = 0;
    int m_nCloud2Height = 0;
    std::unique_ptr<kit::LightImage> m_pLightImage;
    int m_nLightAngle = 15;
};

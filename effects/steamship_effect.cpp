/*
 * Plays a gift in five phases, numbered 0 to 4: fade-in, sail-in, hold, sail-off and finish.
 * OnFrame advances the phase and the fields for alpha, ship, beam angle and sea picture; Paint
 * draws the sea, the ship, the lights and the banner from them, in that order. The beam's angle,
 * not the ship's scale or the alpha, decides when the sail-in and sail-off end. LoadImages has to
 * run before the lights can appear.
 */
#include "effects/steamship_effect.h"

#include <algorithm>

#include "effects/rotating_light.h"

namespace {

// The lights turn about a point 200 pixels below their top edge, centred.
constexpr float kLightPivotY = 200.0f;

}  // namespace

CSteamshipEffectUI::CSteamshipEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES),
      m_vecImages(PICTURES + 0, PICTURES + 3),
      m_sShipImage(PICTURES[3]) {}

int CSteamshipEffectUI::GetKind() const { return KIND; }

void CSteamshipEffectUI::LoadImages() {
    CEffectBase::LoadImages();
    // The lights are held by this object, not looked up through the paint manager like the sea and
    // ship. Either pointer may be null after a failed allocation, which PaintLights checks.
    m_pLight1Image = LoadLightImage(LIGHTS[0]);
    m_pLight2Image = LoadLightImage(LIGHTS[1]);
}

void CSteamshipEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (m_nPhase >= 1 && m_nPhase <= 4) {
        // The sea changes picture every sixth frame.
        const int t = m_nFrameCount;
        // The count starts at 1, so the picture first changes on the sixth counted tick; the index
        // runs 0, 1, 2 and back to 0.
        if (t % 6 == 0 && ++m_nSeaFrame > 2) m_nSeaFrame = 0;
        m_nFrameCount = t + 1;
    }
    switch (m_nPhase) {
        case 0:
            m_nAlpha += 64;
            if (m_nAlpha >= 255) {
                m_nAlpha = 255;
                m_nPhase = 1;
            }
            break;
        case 1:
            m_nBannerTop += 10;
            if (m_fScale < 1.0f) {
                m_fScale += 0.04f;
                m_nShipX += 6;
                m_nShipY += 1;
            }
            m_nLightAngle -= 10;
            // From 160, thirteen ticks reach 30 and the fourteenth gives 20, which is set back to
            // 30. The ship stops growing after the same thirteen ticks, at scale 1.02.
            if (m_nLightAngle < 30) {
                m_nLightAngle = 30;
                m_nPhase = 2;
            }
            break;
        case 2: {
            const int c = m_nHoldCount;
            m_nHoldCount = c + 1;
            // Counting from 1, this holds the scene for eight ticks.
            if (c % 8 == 0) m_nPhase = 3;
            break;
        }
        case 3:
            m_fScale += 0.04f;
            m_nShipX += 6;
            m_nShipY += 1;
            m_nLightAngle -= 10;
            // The wrap must come before the test for 270, which matches one exact value. The angle
            // goes 20, 10, 360, 350 and so on to 270, twelve ticks in all, leaving alpha at 255 -
            // 12 x 16 = 63.
            if (m_nLightAngle == 0) m_nLightAngle = 360;
            m_nAlpha -= 16;
            if (m_nLightAngle == 270) m_nPhase = 4;
            break;
        case 4:
            Finish(m_pOwner);
            return;
        default:
            break;
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

void CSteamshipEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == 4 || !m_pManager) return;
    const int H = rc.GetHeight();
    if (m_nSeaFrame >= 0 && static_cast<std::size_t>(m_nSeaFrame) < m_vecImages.size()) {
        if (const TImageInfo* pSea = m_pManager->GetImage(m_vecImages[static_cast<std::size_t>(m_nSeaFrame)].c_str())) {
            DrawLayer(hDC, pSea, CDuiRect(rc.left, std::max(0, H - pSea->nHeight), rc.right, rc.bottom),
                      CDuiRect(0, 0, pSea->nWidth, pSea->nHeight), m_nAlpha, rc);
        }
    }
    if (m_nPhase >= 1 && m_nPhase <= 3) {
        if (const TImageInfo* pShip = m_pManager->GetImage(m_sShipImage.c_str())) {
            DrawImageBlit(hDC, pShip, m_nShipX, m_nShipY, ScaledSize(pShip->nWidth, m_fScale),
                          ScaledSize(pShip->nHeight, m_fScale), m_nAlpha);
        }
    }
    PaintLights(hDC, rc);
    if (m_nPhase >= 1 && m_nPhase <= 3) PaintSenderBanner(hDC, rc);
}

void CSteamshipEffectUI::PaintLights(HDC hDC, CDuiRect& rc) {
    // Both lights or neither.
    if (!m_pLight1Image || !m_pLight2Image) return;
    const int w1 = static_cast<int>(m_pLight1Image->GetWidth());
    const int h1 = static_cast<int>(m_pLight1Image->GetHeight());
    const int w2 = static_cast<int>(m_pLight2Image->GetWidth());
    const int h2 = static_cast<int>(m_pLight2Image->GetHeight());
    // LoadLightImage returns an object even when its file can't be loaded, so the sizes are
    // checked as well as the pointers.
    if (w1 == 0 || h1 == 0 || w2 == 0 || h2 == 0) return;

    kit::Graphics graphics(hDC);
    const float fAngle = static_cast<float>(m_nLightAngle);
    // The lights sit where their own sizes put them, whatever the stage's width.
    auto offset = [&rc](int w, int h) {
        // For a 200 x 400 light and rc.top 0 this gives (200 + 100, 100) = (300, 100); with the
        // pivot at (100, 200), the beam turns about (400, 300).
        return kit::PointF{static_cast<float>(std::max(w, h) / 2 + w / 2), static_cast<float>((rc.top + h / 2) / 2)};
    };
    DrawRotatedLight(&graphics, m_pLight1Image.get(), offset(w1, h1),
                     kit::PointF{static_cast<float>(w1 / 2), kLightPivotY}, fAngle);
    if (m_nPhase == 2) {
        DrawRotatedLight(&graphics, m_pLight2Image.get(), offset(w2, h2),
                         kit::PointF{static_cast<float>(w2 / 2), kLightPivotY}, fAngle);
    }
}

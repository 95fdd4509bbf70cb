/*
 * Plays a gift in which OnFrame moves one phase along per stretch of ticks and Paint draws from
 * the fields it leaves behind. Alpha, scale, position and scroll change only in OnFrame, which
 * then invalidates the owner. The phases run one way, and the tick after the fade-out ends calls
 * Finish.
 */
#include "effects/plane_effect.h"

#include <algorithm>


namespace {

enum Phase { kFadeIn = 0, kFlyIn = 1, kHop = 2, kFlyOff = 3, kDone = 4 };

}  // namespace

CPlaneEffectUI::CPlaneEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES), m_vecImages{PICTURES[0]}, m_sPlaneImage(PICTURES[1]) {}

int CPlaneEffectUI::GetKind() const { return KIND; }

void CPlaneEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (m_nPhase) {
        case kFadeIn:
            m_nAlpha += 64;
            // From 128 the steps give 192, then 256, which is clamped to 255, so this phase lasts
            // two ticks.
            if (m_nAlpha >= 255) {
                m_nAlpha = 255;
                m_nPhase = kFlyIn;
            }
            if (m_pOwner) m_pOwner->Invalidate();
            return;  // the cloud doesn't scroll while it fades in
        case kFlyIn:
            m_nBannerTop += 10;
            if (1.0f > m_fScale) {
                m_fScale += 0.04f;  // single precision: 0.5 + 13 x 0.04 passes 1.0
                m_nPlaneX += 6;
                m_nPlaneY += 1;
            } else {
                // Thirteen ticks take the plane from (100, 260) to (178, 273); the fourteenth
                // moves only the banner and lands here.
                m_nPhase = kHop;
            }
            break;
        case kHop: {
            const int c = m_nBumpCount;
            m_nBumpCount = c + 1;
            // The count starts at 1: 1 lifts the plane, 2 and 3 hold it, 4 undoes the lift exactly
            // and starts the exit.
            if (c == 1) {
                m_nPlaneY -= 3;
                m_nPlaneX += 2;
            } else if (c % 4 == 0) {
                m_nPlaneY += 3;
                m_nPlaneX -= 2;
                m_nPhase = kFlyOff;
            }
            break;
        }
        case kFlyOff:
            m_fScale += 0.04f;
            m_nPlaneX += 6;
            m_nPlaneY += 1;
            m_nAlpha -= 16;
            // 255 - 15 x 16 = 15, so the fade ends on its fifteenth tick, before alpha can go
            // negative.
            if (m_nAlpha <= 16) m_nPhase = kDone;
            break;
        default:
            Finish(m_pOwner);
            return;
    }
    ++m_nScrollX;
    ++m_nScrollY;
    if (m_pOwner) m_pOwner->Invalidate();
}

// The cloud sits on the stage's bottom edge (or fills it from the top when taller) and scrolls
// by cutting its source part and shrinking its destination alike.
void CPlaneEffectUI::PaintCloud(HDC hDC, const CDuiRect& rc) {
    if (m_vecImages.empty()) return;
    const TImageInfo* pCloud = m_pManager->GetImage(m_vecImages.front().c_str());
    if (!pCloud) return;
    const CDuiRect rcDest(rc.left, std::max(0, rc.GetHeight() - pCloud->nHeight), rc.right - m_nScrollX,
                          rc.bottom - m_nScrollY);
    // Right and bottom stay at the picture's edge: scrolled by 10, a 1000-wide cloud gives columns
    // 10 to 1000 to a destination 10 narrower.
    const CDuiRect rcSrc(m_nScrollX, m_nScrollY, pCloud->nWidth, pCloud->nHeight);
    DrawLayer(hDC, pCloud, rcDest, rcSrc, m_nAlpha, rc);
}

void CPlaneEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == kDone || !m_pManager) return;
    PaintCloud(hDC, rc);
    if (m_nPhase == kFadeIn) return;
    if (const TImageInfo* pPlane = m_pManager->GetImage(m_sPlaneImage.c_str())) {
        DrawImageBlit(hDC, pPlane, m_nPlaneX, m_nPlaneY, ScaledSize(pPlane->nWidth, m_fScale),
                      ScaledSize(pPlane->nHeight, m_fScale), m_nAlpha);
    }
    PaintSenderBanner(hDC, rc);
}

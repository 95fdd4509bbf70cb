/*
 * Plays the balloons as a small state machine. OnFrame advances counters by phase and asks the
 * owner to repaint; Paint turns them into heights and opacity. Phase 3 draws nothing, and the
 * frame after it finishes the effect. Paint also clears the jitter flag that OnFrame sets, so a
 * jitter lasts for one paint.
 */
#include "effects/balloon_effect.h"

#include <iterator>

#include "effects/stage_layout.h"

CBalloonEffectUI::CBalloonEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES), m_vecImages(std::begin(PICTURES), std::end(PICTURES)) {
    for (const StagePoint& pt : BALLOON_REST_POINTS) m_vecPoints.emplace_back(pt.x, pt.y);
    // The jitter's generator is seeded from the loop's clock, so a run on the virtual clock repeats.
    const platform::Clock* clock = CPaintManagerUI::GetPlatform().clock;
    m_jitter.Seed(static_cast<unsigned int>(clock ? clock->WallSeconds() : 0));
}

int CBalloonEffectUI::GetKind() const { return KIND; }

void CBalloonEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (m_nPhase) {
        case 0:
            m_nBannerTop += 4;
            ++m_nStep;
            // The step starts at 1, so the rise takes 15 frames and lowers the banner by 60.
            if (m_nStep >= 16) {
                m_nHoverCount = 1;
                m_nPhase = 1;
            }
            break;
        case 1: {
            const int c = m_nHoverCount;
            // True for c = 1, 10, 19 and 28; the hover ends at c = 31.
            if (c % 9 == 1) m_bShake = true;
            m_nHoverCount = c + 1;
            if (c > 30) m_nPhase = 2;
            break;
        }
        case 2:
            m_nAlpha -= 10;
            // From 255 in tens, the 20th frame reaches 55 and ends the fade.
            if (m_nAlpha <= 64) m_nPhase = 3;
            break;
        default:
            Finish(m_pOwner);
            return;
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

void CBalloonEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == 3) return;
    for (std::size_t i = 0; i < m_vecImages.size(); ++i) {
        const TImageInfo* pImage = m_pManager->GetImage(m_vecImages[i].c_str());
        if (!pImage || i >= m_vecPoints.size()) continue;
        const CDuiPoint& pt = m_vecPoints[i];
        int y = pt.y;
        int alpha = 255;
        if (m_bShake) {
            y = pt.y + (m_jitter.Next() % 2);
        } else if (m_nPhase == 0) {
            y = RiseY(rc.bottom, pt.y, m_nStep);
        } else {
            alpha = m_nAlpha;
        }
        DrawImageBlit(hDC, pImage, pt.x, y, pImage->nWidth, pImage->nHeight, alpha);
    }
    m_bShake = false;
    PaintSenderBanner(hDC, rc);
}

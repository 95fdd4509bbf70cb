/*
 * Plays the fireworks as a phase machine that OnFrame advances and Paint only reads. At 40 ms a
 * tick the rise takes 16 ticks, the burst 16 and the hold 15, and one more in kDone calls Finish:
 * 48 ticks, the 1920 ms listed in EffectPlayMs. m_nStep counts the rise and the hold, m_fScale
 * drives the burst. Pictures and points are paired by index, so their lists must keep the same
 * order.
 */
#include "effects/fireworks_effect.h"

#include "effects/stage_layout.h"

namespace {

enum Phase { kRise = 0, kBurst = 1, kHold = 2, kDone = 3 };

}  // namespace

// The index ranges cut PICTURES into rockets, bursts and background, so a change to that list must
// be repeated here.
CFireworksEffectUI::CFireworksEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES),
      m_vecRocketImages(PICTURES + 0, PICTURES + 5),
      m_vecBurstImages(PICTURES + 5, PICTURES + 11),
      m_sBackImage(PICTURES[11]) {
    for (const StagePoint& pt : BURST_CENTRES) m_vecBurstPoints.emplace_back(pt.x, pt.y);
    for (const StagePoint& pt : ROCKET_REST_POINTS) m_vecRocketPoints.emplace_back(pt.x, pt.y);
}

int CFireworksEffectUI::GetKind() const { return KIND; }

void CFireworksEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (m_nPhase) {
        case kRise:
            // The banner slides down during the rise: 16 ticks of 10 take it from 120 to 280.
            m_nBannerTop += 10;
            ++m_nStep;
            if (m_nStep >= 16) {
                m_nStep = 1;
                m_nPhase = kBurst;
            }
            break;
        case kBurst:
            m_fScale += 0.05f;  // single precision: 0.2 + 15 x 0.05 is 0.95000017
            if (m_fScale >= 1.0f) {
                // The 16th sum lands just above 1; the clamp holds the bursts at exactly their
                // natural size.
                m_fScale = 1.0f;
                m_nStep = 1;
                m_nPhase = kHold;
            }
            break;
        case kHold:
            ++m_nStep;
            // This tick still invalidates, so Paint runs once in kDone and draws nothing before
            // the next tick finishes.
            if (m_nStep >= 16) m_nPhase = kDone;
            break;
        default:
            Finish(m_pOwner);
            return;
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

// A missing picture ends its list's loop: the pictures after it are not drawn either.
void CFireworksEffectUI::PaintRockets(HDC hDC, const CDuiRect& rc) {
    for (std::size_t i = 0; i < m_vecRocketImages.size(); ++i) {
        const TImageInfo* pImage = m_pManager->GetImage(m_vecRocketImages[i].c_str());
        if (!pImage || i >= m_vecRocketPoints.size()) break;
        const CDuiPoint& pt = m_vecRocketPoints[i];
        if (m_nPhase == kRise) {
            DrawImageBlit(hDC, pImage, pt.x, RiseY(rc.bottom, pt.y, m_nStep), pImage->nWidth, pImage->nHeight, 255);
        } else {
            // The rockets shrink toward their top-left corners as the bursts grow.
            const double factor = 1.0 - static_cast<double>(m_fScale);
            // The burst opens at scale 0.2, so a rocket 100 wide drops at once to 79: just under
            // 80, truncated.
            const int cx = static_cast<int>(pImage->nWidth * factor);
            const int cy = static_cast<int>(pImage->nHeight * factor);
            DrawImageBlit(hDC, pImage, pt.x, pt.y, cx, cy, 255);
        }
    }
}

void CFireworksEffectUI::PaintBursts(HDC hDC) {
    for (std::size_t i = 0; i < m_vecBurstImages.size(); ++i) {
        const TImageInfo* pImage = m_pManager->GetImage(m_vecBurstImages[i].c_str());
        if (!pImage || i >= m_vecBurstPoints.size()) break;
        const CDuiPoint& pt = m_vecBurstPoints[i];
        const int cx = ScaledSize(pImage->nWidth, m_fScale);
        const int cy = ScaledSize(pImage->nHeight, m_fScale);
        // Centred on the point: a picture 300 wide at scale 0.2 is 60 wide and starts 30 to the
        // left.
        DrawImageBlit(hDC, pImage, pt.x - cx / 2, pt.y - cy / 2, cx, cy, 255);
    }
}

void CFireworksEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    // PaintRockets and PaintBursts use m_pManager unchecked and rely on this test.
    if (m_nPhase == kDone || !m_pManager) return;
    if (const TImageInfo* pBack = m_pManager->GetImage(m_sBackImage.c_str()))
        DrawImageBlit(hDC, pBack, 67, 0, pBack->nWidth, pBack->nHeight, 255);
    if (m_nPhase == kRise || m_nPhase == kBurst) PaintRockets(hDC, rc);
    if (m_nPhase == kBurst || m_nPhase == kHold) PaintBursts(hDC);
    PaintSenderBanner(hDC, rc);
}

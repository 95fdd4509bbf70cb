#include "effects/car_effect.h"

namespace {

// Overlay offsets from the body's top-left corner, by car index.
const CDuiPoint kStopOffsets[] = {{111, 112}, {48, 101}, {277, 91}};
const CDuiPoint kLightOffsets[] = {{131, 31}, {223, 73}, {0, 44}};

constexpr int kDone = 9;

bool IsStopPhase(int nPhase) { return nPhase == 1 || nPhase == 4 || nPhase == 7; }

}  // namespace

CCarEffectUI::CCarEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES),
      m_vecCarImages(PICTURES + 0, PICTURES + 3),
      m_vecLightImages(PICTURES + 3, PICTURES + 6),
      m_vecStopImages(PICTURES + 6, PICTURES + 9) {}

int CCarEffectUI::GetKind() const { return KIND; }

void CCarEffectUI::PrepareStart() {
    if (m_nVariant == 2 || m_nVariant == 3) {
        const bool bSecond = m_nVariant == 2;
        m_nPhase = bSecond ? 3 : 6;
        m_nCarIndex = bSecond ? 1 : 2;
        m_fScale = bSecond ? 1.6f : 0.4f;
        m_nAlpha = 255;
        m_nCarX = 900;
        m_nCarY = 300;
        m_nStopCount = 1;
    } else {
        m_nCarIndex = 0;
        m_nPhase = 0;
    }
}

void CCarEffectUI::StepStop(int nNextPhase) {
    const int c = m_nStopCount;
    if (c % 3 == 1) m_bLight = true;
    m_nStopCount = c + 1;
    if (c > 6) m_nPhase = nNextPhase;
}

// The scale steps are single-precision float constants added one at a time: the frame counts of
// the drive-ins depend on that rounding (0.4 + 12 x 0.05 stays just above 1.0, for instance).
void CCarEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (m_nPhase) {
        case 0:
            m_nBannerTop += 4;
            if (1.0f > m_fScale) {
                m_fScale += 0.06f;
                m_nCarX += 6;
                m_nCarY += 1;
            } else {
                m_nPhase = 1;  // the first car keeps the scale it reached
            }
            break;
        case 1:
            StepStop(2);
            break;
        case 2:
            m_fScale += 0.03f;
            m_nCarX += 6;
            m_nCarY += 1;
            m_nAlpha -= 16;
            if (m_nAlpha <= 128) {
                m_nPhase = kDone;
                Finish(m_pOwner);
                return;
            }
            break;
        case 3:
            if (m_fScale > 1.0f) {
                m_fScale -= 0.05f;
                m_nCarX -= 48;
                m_nCarY -= 3;
            } else {
                m_fScale = 1.0f;
                m_nPhase = 4;
            }
            break;
        case 4:
            StepStop(5);
            break;
        case 5:
            m_fScale -= 0.03f;
            m_nCarX -= 36;
            m_nCarY -= 3;
            m_nAlpha -= 24;
            if (m_nAlpha <= 64) {
                m_nPhase = kDone;
                Finish(m_pOwner);
                return;
            }
            break;
        case 6:
            if (1.0f > m_fScale) {
                m_fScale += 0.05f;
                m_nCarX -= 48;
                m_nCarY += 3;
            } else {
                m_fScale = 1.0f;
                m_nPhase = 7;
            }
            break;
        case 7:
            StepStop(8);
            break;
        case 8:
            m_fScale += 0.05f;
            m_nCarX -= 48;
            m_nCarY += 3;
            m_nAlpha -= 24;
            if (m_nAlpha <= 64) {
                m_nPhase = kDone;
                Finish(m_pOwner);
                return;
            }
            break;
        default:
            Finish(m_pOwner);
            return;
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

bool CCarEffectUI::PaintOverlay(HDC hDC, const std::vector<std::wstring>& vecImages, const CDuiPoint& offset) {
    const auto idx = static_cast<std::size_t>(m_nCarIndex);
    if (m_nCarIndex < 0 || idx >= m_vecCarImages.size() || idx >= vecImages.size()) return false;
    // Without its body no overlay of the car shows.
    if (!m_pManager->GetImage(m_vecCarImages[idx].c_str())) return false;
    const TImageInfo* pImage = m_pManager->GetImage(vecImages[idx].c_str());
    if (!pImage) return false;
    DrawImageBlit(hDC, pImage, m_nCarX + offset.x, m_nCarY + offset.y, pImage->nX, pImage->nY, 255);
    return true;
}

void CCarEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == kDone || !m_pManager) return;
    const auto idx = static_cast<std::size_t>(m_nCarIndex);
    const bool bKnownCar = m_nCarIndex >= 0 && idx < m_vecCarImages.size();
    const TImageInfo* pCar = bKnownCar ? m_pManager->GetImage(m_vecCarImages[idx].c_str()) : nullptr;
    if (pCar) {
        DrawImageBlit(hDC, pCar, m_nCarX, m_nCarY, ScaledSize(pCar->nX, m_fScale), ScaledSize(pCar->nY, m_fScale),
                      m_nAlpha);
    }
    if (bKnownCar && IsStopPhase(m_nPhase)) {
        PaintOverlay(hDC, m_vecStopImages, kStopOffsets[m_nCarIndex]);
        // A flash shows in one paint only; it waits while its picture can't be drawn.
        if (m_bLight && PaintOverlay(hDC, m_vecLightImages, kLightOffsets[m_nCarIndex])) m_bLight = false;
    }
    PaintSenderBanner(hDC, rc);
}

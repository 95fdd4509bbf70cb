#include "effects/car_effect.h"

#include <iterator>

#include "effects/stage_layout.h"

namespace {

enum Phase { kDriveIn = 0, kStand = 1, kDriveOff = 2, kDone = 3 };

/// One frame's move of a car: scale, position and (driving off) opacity change by these steps.
struct CarStep {
    float fScale;
    int nDx;
    int nDy;
    int nAlpha;
};

/// One car, start to end. The scale steps are single-precision float constants added one at a time:
/// the frame counts of the drive-ins depend on that rounding (0.4 + 12 x 0.05 stays just above 1.0,
/// for instance). Adding a negative step is the same float operation as subtracting its size.
struct CarRow {
    float fStartScale;
    int nStartX;
    int nStartY;
    CarStep driveIn;     ///< while the scale has not reached 1.0 in the step's direction
    bool bSnapToOne;     ///< the car stands at scale 1.0, not at the scale its last step reached
    int nBannerStep;     ///< the banner moves down by this on each drive-in frame
    CarStep driveOff;    ///< until the opacity is at or below nGoneAlpha
    int nGoneAlpha;
};

const CarRow kCars[] = {
    {0.2f, 0, 200, {0.06f, 6, 1, 0}, false, 4, {0.03f, 6, 1, -16}, 128},
    {1.6f, 900, 300, {-0.05f, -48, -3, 0}, true, 0, {-0.03f, -36, -3, -24}, 64},
    {0.4f, 900, 300, {0.05f, -48, 3, 0}, true, 0, {0.05f, -48, 3, -24}, 64},
};
static_assert(std::size(CAR_STOP_OFFSETS) == std::size(kCars) && std::size(CAR_LIGHT_OFFSETS) == std::size(kCars));

/// The scale has not reached 1.0 yet, coming from the side the step moves it from.
bool ShortOfOne(float fScale, float fStep) { return fStep > 0.0f ? 1.0f > fScale : fScale > 1.0f; }

}  // namespace

CCarEffectUI::CCarEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS, PICTURES),
      m_vecCarImages(PICTURES + 0, PICTURES + 3),
      m_vecLightImages(PICTURES + 3, PICTURES + 6),
      m_vecStopImages(PICTURES + 6, PICTURES + 9) {}

int CCarEffectUI::GetKind() const { return KIND; }

void CCarEffectUI::PrepareStart() {
    // Variants 2 and 3 choose the second and third car; any other the first.
    m_nCarIndex = (m_nVariant == 2 || m_nVariant == 3) ? m_nVariant - 1 : 0;
    const CarRow& car = kCars[m_nCarIndex];
    m_nPhase = kDriveIn;
    m_fScale = car.fStartScale;
    m_nCarX = car.nStartX;
    m_nCarY = car.nStartY;
    m_nAlpha = 255;
    m_nStopCount = 1;
}

void CCarEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    const CarRow& car = kCars[m_nCarIndex];
    const auto move = [this](const CarStep& step) {
        m_fScale += step.fScale;
        m_nCarX += step.nDx;
        m_nCarY += step.nDy;
        m_nAlpha += step.nAlpha;
    };
    switch (m_nPhase) {
        case kDriveIn:
            m_nBannerTop += car.nBannerStep;
            if (ShortOfOne(m_fScale, car.driveIn.fScale)) {
                move(car.driveIn);
            } else {
                if (car.bSnapToOne) m_fScale = 1.0f;
                m_nPhase = kStand;
            }
            break;
        case kStand: {
            // Seven frames; a flash is flagged on the first, fourth and seventh.
            const int c = m_nStopCount;
            if (c % 3 == 1) m_bLight = true;
            m_nStopCount = c + 1;
            if (c > 6) m_nPhase = kDriveOff;
            break;
        }
        case kDriveOff:
            move(car.driveOff);
            if (m_nAlpha <= car.nGoneAlpha) {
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

bool CCarEffectUI::PaintOverlay(HDC hDC, const std::vector<std::wstring>& vecImages, const StagePoint& offset) {
    const auto idx = static_cast<std::size_t>(m_nCarIndex);
    // Without its body no overlay of the car shows.
    if (!m_pManager->GetImage(m_vecCarImages[idx].c_str())) return false;
    const TImageInfo* pImage = m_pManager->GetImage(vecImages[idx].c_str());
    if (!pImage) return false;
    DrawImageBlit(hDC, pImage, m_nCarX + offset.x, m_nCarY + offset.y, pImage->nWidth, pImage->nHeight, 255);
    return true;
}

void CCarEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == kDone || !m_pManager) return;
    const auto idx = static_cast<std::size_t>(m_nCarIndex);
    if (const TImageInfo* pCar = m_pManager->GetImage(m_vecCarImages[idx].c_str())) {
        DrawImageBlit(hDC, pCar, m_nCarX, m_nCarY, ScaledSize(pCar->nWidth, m_fScale), ScaledSize(pCar->nHeight, m_fScale),
                      m_nAlpha);
    }
    if (m_nPhase == kStand) {
        PaintOverlay(hDC, m_vecStopImages, CAR_STOP_OFFSETS[idx]);
        // A flash shows in one paint only; it waits while its picture can't be drawn.
        if (m_bLight && PaintOverlay(hDC, m_vecLightImages, CAR_LIGHT_OFFSETS[idx])) m_bLight = false;
    }
    PaintSenderBanner(hDC, rc);
}

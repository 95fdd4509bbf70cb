/*
 * Builds up a layered scene from pictures that are uncovered row by row, then fades it out.
 * LoadImages must run first, because the picture heights it stores decide when the build-up phases
 * end. After that OnFrame changes the visible rows, light angle and opacities according to
 * m_nPhase, and Paint picks the layers for the same phase and draws them from back to front. The
 * castle and the back cloud share a base line that lies half the front cloud's visible height
 * above the bottom edge.
 */
#include "effects/castle_effect.h"

#include <iterator>

#include "effects/rotating_light.h"
#include "kit/render_engine.h"

using kit::CRenderClip;
using kit::CRenderEngine;

namespace {

// Indexes into PICTURES, so both must keep the same order. The first three also index the heights
// in LoadImages, which is why SHINE comes last.
enum { CLOUD1, CASTLE, CLOUD2, SHINE };

// The avatar's window in the castle picture, from its top-left corner.
constexpr int kAvatarLeft = 190;
constexpr int kAvatarTop = 213;
constexpr int kAvatarSize = 70;
// The avatar shows only once its window has risen clear of the front cloud.
constexpr int kAvatarMinRows = 228;
constexpr kit::PointF kLightPivot{440, 54};

}  // namespace

CCastleEffectUI::CCastleEffectUI(CPaintManagerUI* pManager, CControlUI* pOwner)
    : CEffectBase(pManager, pOwner, INTERVAL_MS), m_vecImages(std::begin(PICTURES), std::end(PICTURES)) {}

int CCastleEffectUI::GetKind() const { return KIND; }

// Replaces the base version, and the constructor passes no picture list to the base. A picture
// that fails to load leaves its height at 0, so its part of the build-up ends early instead of
// blocking the effect.
void CCastleEffectUI::LoadImages() {
    // The three heights set the length of the build-up.
    int* heights[] = {&m_nCloud1Height, &m_nCastleHeight, &m_nCloud2Height};
    for (int i = CLOUD1; i <= CLOUD2; ++i) {
        const wchar_t* name = m_vecImages[static_cast<std::size_t>(i)].c_str();
        const TImageInfo* pImage = m_pManager->AddImage(name, nullptr, 0);  // reads nothing when cached
        if (pImage) *heights[i] = pImage->nHeight;
    }
    LoadImageIfAbsent(m_vecImages[SHINE]);
    HoldAvatarImage();
    m_pLightImage = LoadLightImage(LIGHTS[0]);
}

void CCastleEffectUI::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (m_nPhase) {
        case 0:
            m_nCloud1Visible += 12;
            if (m_nCloud1Visible > m_nCloud1Height) {
                m_nCloud1Visible = m_nCloud1Height;
                m_nCastleVisible = m_nCloud1Height / 2;
                m_nPhase = 1;
            }
            break;
        case 1:
            m_nBannerTop += 10;
            m_nCastleVisible += 12;
            if (m_nCastleVisible > m_nCastleHeight / 2) m_nPhase = 2;
            break;
        case 2:
            m_nCastleVisible += 12;
            m_nCloud2Visible += 12;
            // Both values are clamped because steps of 12 can jump past a height, and the test
            // below needs exact equality. The layer that finishes first waits for the other.
            if (m_nCastleVisible > m_nCastleHeight) m_nCastleVisible = m_nCastleHeight;
            if (m_nCloud2Visible > m_nCloud2Height) m_nCloud2Visible = m_nCloud2Height;
            if (m_nCastleVisible == m_nCastleHeight && m_nCloud2Visible == m_nCloud2Height) m_nPhase = 3;
            break;
        case 3:
            --m_nLightAngle;
            m_nShineTop += 10;
            // The angle starts at 15, so this phase lasts 15 frames. The shine moves down 10 on
            // each and is no longer drawn once phase 4 begins.
            if (m_nLightAngle <= 0) m_nPhase = 4;
            break;
        case 4:
            m_nAlpha -= 12;
            // Eleven frames: 255 - 11 x 12 = 123. The clouds then disappear, and the castle starts
            // its own fade, six frames from 255 down to 111.
            if (m_nAlpha < 128) m_nPhase = 5;
            break;
        case 5:
            m_nCastleAlpha -= 24;
            if (m_nCastleAlpha < 128) m_nPhase = 6;
            break;
        case 6:
            Finish(m_pOwner);
            return;
        default:
            break;
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

void CCastleEffectUI::Paint(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == 6 || !m_pManager) return;
    const CDuiRect& R = rc;
    if (m_nPhase >= 2 && m_nPhase <= 4) PaintBackCloud(hDC, rc);
    if (m_nPhase >= 1 && m_nPhase <= 5) PaintCastle(hDC, rc);
    if (m_nPhase >= 0 && m_nPhase <= 4) {
        const TImageInfo* pCloud = m_pManager->GetImage(m_vecImages[CLOUD1].c_str());
        // The top rows of the picture are placed at the bottom edge, so the cloud seems to rise.
        // DrawLayer skips a null picture, but its width is read here before that call, hence the
        // check.
        DrawLayer(hDC, pCloud, CDuiRect(R.left, R.bottom - m_nCloud1Visible, R.right, R.bottom),
                  CDuiRect(0, 0, pCloud ? pCloud->nWidth : 0, m_nCloud1Visible), m_nAlpha, R);
    }
    if (m_nPhase == 3 || m_nPhase == 4) PaintLight(hDC, rc);
    if (m_nPhase == 3) {
        if (const TImageInfo* pShine = m_pManager->GetImage(m_vecImages[SHINE].c_str())) {
            DrawImageBlit(hDC, pShine, R.left + (R.GetWidth() - pShine->nWidth) / 2, R.top + m_nShineTop, pShine->nWidth,
                          pShine->nHeight, m_nAlpha);
        }
    }
    if (m_nPhase >= 1 && m_nPhase <= 5) PaintSenderBanner(hDC, rc);
}

void CCastleEffectUI::PaintBackCloud(HDC hDC, CDuiRect& rc) {
    const TImageInfo* pCloud = m_pManager->GetImage(m_vecImages[CLOUD2].c_str());
    if (!pCloud) return;
    const int Y = rc.bottom - m_nCloud1Visible / 2;
    DrawLayer(hDC, pCloud, CDuiRect(rc.left, Y - m_nCloud2Visible, rc.right, Y),
              CDuiRect(0, 0, pCloud->nWidth, m_nCloud2Visible), m_nAlpha, rc);
}

void CCastleEffectUI::PaintCastle(HDC hDC, CDuiRect& rc) {
    if (m_nPhase == 0) return;
    const TImageInfo* pCastle = m_pManager->GetImage(m_vecImages[CASTLE].c_str());
    if (!pCastle) return;
    const int w = pCastle->nWidth;
    const int X = rc.left + (rc.GetWidth() - w) / 2;
    // With the bottom at 600, 100 cloud rows and 300 castle rows, T is 600 - 50 - 300 = 250, and
    // the avatar's window starts at 463.
    const int T = rc.bottom - m_nCloud1Visible / 2 - m_nCastleVisible;

    const TImageInfo* pAvatar = m_pManager->GetImage(m_sAvatarImage.c_str());
    // The avatar is drawn before the castle, so the castle picture lies over it.
    if (m_nCastleVisible > kAvatarMinRows && pAvatar) {
        const CDuiRect rcAvatar(X + kAvatarLeft, T + kAvatarTop, X + kAvatarLeft + kAvatarSize,
                                T + kAvatarTop + kAvatarSize);
        // An avatar window outside the stage only leaves the avatar out; the castle is still drawn.
        if (!rc.IsEmpty() && kit::IntersectRect(nullptr, rcAvatar, rc)) {
            CRenderClip clip;
            CRenderClip::GenerateRoundClip(hDC, rc, rcAvatar, kAvatarSize, kAvatarSize, clip);
            const bool bAlpha = m_pManager->IsBackgroundTransparent() || pAvatar->bAlpha;
            CRenderEngine::DrawImage(hDC, pAvatar->hBitmap, rcAvatar, rc, CDuiRect(0, 0, pAvatar->nWidth, pAvatar->nHeight),
                                     CDuiRect(), bAlpha, m_nAlpha & 0xFF);
        }
    }
    // The top rows of the castle stand on the base line; a part beyond the picture draws nothing.
    DrawImageBlit(hDC, pCastle, X, T, w, m_nCastleVisible, m_nCastleAlpha, CDuiRect(0, 0, w, m_nCastleVisible));
}

// No opacity is passed on, so in phase 4 the light stays at its last angle and does not fade with
// the clouds; it goes when phase 5 begins.
void CCastleEffectUI::PaintLight(HDC hDC, CDuiRect& rc) {
    if (!m_pLightImage) return;
    kit::Graphics graphics(hDC);
    const int w = static_cast<int>(m_pLightImage->GetWidth());
    // The light hangs 30 pixels below the top of the surface, not of the stage.
    const kit::PointF offset{static_cast<float>(rc.right - w - 60), 30.0f};
    DrawRotatedLight(&graphics, m_pLightImage.get(), offset, kLightPivot, static_cast<float>(m_nLightAngle));
}

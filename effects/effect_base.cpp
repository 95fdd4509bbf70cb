/*
 * Carries what the effects share: the request, picture loading, the frame timer, drawing helpers
 * and the sender banner. SetRequest supplies the texts and avatar, then Start loads the pictures,
 * lets the derived class prepare itself and sets the timer. The derived OnFrame advances the
 * effect until it calls Finish, while its Paint uses the helpers here. The banner is composed into
 * a surface of its own on first use and afterwards only copied.
 */
#include "effects/effect_base.h"

#include <algorithm>

#include "kit/render_engine.h"
#include "kit/text_to_image.h"
#include "kit/window_wnd.h"
#include "platform/cost_meter.h"
#include "platform/log.h"

using kit::CRenderClip;
using kit::CRenderEngine;
using kit::CTextToImage;

CEffectBase::CEffectBase(CPaintManagerUI* pManager, CControlUI* pOwner, int nInterval, PictureList pictures)
    : m_nInterval(nInterval), m_pManager(pManager), m_pOwner(pOwner), m_pictures(pictures) {
    if (m_pManager) m_pManager->AddImage(m_sBannerBkImage.c_str(), nullptr, 0);
}

// The avatar is released only if a hold succeeded, keeping holds and releases paired. The canvas
// draws on the surface, so it goes first.
CEffectBase::~CEffectBase() {
    if (m_bAvatarHeld && m_pManager) m_pManager->ReleaseAvatarImage(m_sAvatarImage.c_str());
    delete m_pBannerCanvas;
    if (m_pBannerSurface) cairo_surface_destroy(m_pBannerSurface);
}

// Belongs before Start, because PrepareStart may choose its scene by m_nVariant. Texts changed
// after the banner is composed no longer show.
void CEffectBase::SetRequest(const std::wstring& sAvatarImage, const std::wstring& sBannerLine1,
                             const std::wstring& sBannerLine2, int nVariant) {
    m_sAvatarImage = sAvatarImage;
    m_sBannerLine1 = sBannerLine1;
    m_sBannerLine2 = sBannerLine2;
    m_nVariant = nVariant;
    // The avatar is read now, when the request is handed over, not when the banner is drawn.
    HoldAvatarImage();
}

// Repeated calls are harmless: a held or refused avatar is not asked for again. Only a full cache
// leaves both flags false, so the call in Start tries once more.
void CEffectBase::HoldAvatarImage() {
    if (m_bAvatarHeld || m_bAvatarRefused || !m_pManager) return;
    kit::ImageStatus status = kit::ImageStatus::Ok;
    m_bAvatarHeld = m_pManager->AddAvatarImage(m_sAvatarImage.c_str(), &status) != nullptr;
    m_bAvatarRefused = !m_bAvatarHeld && status != kit::ImageStatus::CacheFull;
}

void CEffectBase::LoadImages() {
    for (const wchar_t* pName : m_pictures) LoadImageIfAbsent(pName);
}

// The timer comes last, so the first frame finds the pictures loaded and the state prepared.
void CEffectBase::Start() {
    if (!m_pManager) return;
    LoadImages();
    HoldAvatarImage();
    PrepareStart();
    if (m_pOwner) m_pManager->SetTimer(m_pOwner, IDT_EFFECT_FRAME, static_cast<unsigned int>(m_nInterval));
}

// Stops the frames and reports the end, but frees nothing; the avatar and the banner stay until
// the destructor.
void CEffectBase::Finish(CControlUI* pOwner) {
    if (m_pManager) m_pManager->KillTimer(pOwner, IDT_EFFECT_FRAME);
    if (pOwner) pOwner->Invalidate();
    platform::Log("effect finished kind=%d", GetKind());
    if (platform::CostsEnabled()) {
        const platform::CostTotals& c = platform::Costs();
        // The meter counts nanoseconds and the log shows whole microseconds: 2,500,999 is logged
        // as 2500. The CPU figure is the process's time since the meter was reset.
        platform::Log("effect costs kind=%d cpu_us=%lld frames=%llu compose_us=%lld diff_us=%lld mask_us=%lld "
                      "push_us=%lld start_us=%lld wakeups=%llu",
                      GetKind(), static_cast<long long>((platform::ProcessCpuNs() - c.processCpuAtReset) / 1000), static_cast<unsigned long long>(c.frames), static_cast<long long>(c.composeNs / 1000),
                      static_cast<long long>(c.diffNs / 1000), static_cast<long long>(c.maskNs / 1000),
                      static_cast<long long>(c.pushNs / 1000), static_cast<long long>(c.startNs / 1000),
                      static_cast<unsigned long long>(c.wakeups));
    }
    if (m_pManager) kit::PostMessage(m_pManager->GetPaintWindow(), WM_EFFECT_FINISHED, 0, 0);
    m_bFinished = true;
}

void CEffectBase::LoadImageIfAbsent(const std::wstring& sImage) {
    // AddImage reads nothing for a cached name; it also keeps a skin picture that a text named
    // first (cached as an avatar) from being dropped.
    if (m_pManager) m_pManager->AddImage(sImage.c_str(), nullptr, 0);
}

void CEffectBase::DrawImageBlit(HDC hDC, const TImageInfo* pImage, int x, int y, int cx, int cy, int nAlpha,
                                const CDuiRect& rcSrc) {
    if (!pImage) return;
    // A default rectangle stands for the whole picture. A source size other than cx by cy scales
    // the picture.
    const CDuiRect src = rcSrc == CDuiRect() ? CDuiRect(0, 0, pImage->nWidth, pImage->nHeight) : rcSrc;
    CRenderEngine::DrawAlphaBitBlt(hDC, x, y, cx, cy, pImage->hBitmap, src.left, src.top, src.GetWidth(),
                                   src.GetHeight(), nAlpha);
}

void CEffectBase::DrawLayer(HDC hDC, const TImageInfo* pImage, const CDuiRect& rcDest, const CDuiRect& rcSrc,
                            int nAlpha, const CDuiRect& rc) {
    if (!pImage) return;
    const int H = rc.GetHeight();
    // The layer is drawn only if it touches a strip as high as its picture at the stage's bottom:
    // for a stage from 0 to 600 and a picture 200 high, 400 to 600.
    const CDuiRect rcTest(rc.left, std::max(0, H - pImage->nHeight), rc.right, rc.bottom);
    if (!kit::IntersectRect(nullptr, rcDest, rcTest) || !kit::IntersectRect(nullptr, rcTest, rc)) return;
    const bool bAlpha = m_pManager->IsBackgroundTransparent() || pImage->bAlpha;
    // Only the low byte of the opacity is kept, so 256 would turn into 0; callers must stay within
    // 0 to 255.
    CRenderEngine::DrawImage(hDC, pImage->hBitmap, rcDest, rc, rcSrc, CDuiRect(), bAlpha, nAlpha & 0xFF);
}

void CEffectBase::PaintSenderBanner(HDC hDC, CDuiRect& rc) {
    if (!m_pManager) return;
    const TImageInfo* pAvatar = m_pManager->GetImage(m_sAvatarImage.c_str());
    const TImageInfo* pBk = m_pManager->GetImage(m_sBannerBkImage.c_str());
    // Returning before m_bBannerTried is set lets a later paint try again once both pictures are
    // there.
    if (!pAvatar || !pBk) return;
    const int W = pBk->nWidth;
    const int H = pBk->nHeight;

    if (!m_pBannerCanvas) {
        if (m_bBannerTried) return;  // composing failed once: the banner stays missing
        m_bBannerTried = true;
        // The banner is laid out once per effect: part of its start, not of composing.
        platform::CostScope cost(platform::Cost::Start);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        // cairo reports a failed creation through the status, not by a null pointer.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        m_pBannerSurface = surface;
        m_pBannerCanvas = new kit::Canvas(surface);
        // The observer is borrowed from hDC and removed after the layout, because this canvas
        // outlives the current paint.
        m_pBannerCanvas->SetObserver(hDC ? hDC->Observer() : nullptr);
        const CDuiRect rcBanner(0, 0, W, H);
        {
            // The avatar, stretched to 40 x 40, in the circle inscribed in that square.
            CRenderClip clip;
            const CDuiRect rcAvatar(0, 0, 40, 40);
            CRenderClip::GenerateRoundClip(m_pBannerCanvas, rcBanner, rcAvatar, 60, 60, clip);
            CRenderEngine::DrawImageString(m_pBannerCanvas, m_pManager, rcAvatar, rcBanner, m_sAvatarImage.c_str());
        }
        // The background goes over the avatar, which shows only where the background lets it
        // through.
        CRenderEngine::DrawAlphaBitBlt(m_pBannerCanvas, 0, 0, W, H, pBk->hBitmap, 0, 0, W, H, 255);
        CTextToImage line1(m_sBannerLine1, L"宋体", 11.0f, 0x00FFFFFF, 0);
        line1.DrawTextW(0, m_pBannerCanvas, 44, 4);
        // A combo's count follows the second line, in its style.
        const std::wstring sLine2 =
            m_nComboCount > 1 ? m_sBannerLine2 + L" \u00D7" + std::to_wstring(m_nComboCount) : m_sBannerLine2;
        // A count of 3 ends the line with "×3"; a count of 1 adds nothing. The count is read only
        // here, so a later change does not reach the finished banner.
        CTextToImage line2(sLine2, L"宋体", 11.0f, 0x0000FFFF, 0);
        line2.DrawTextW(0, m_pBannerCanvas, 44, 22);
        cairo_surface_flush(m_pBannerSurface);
        m_pBannerCanvas->SetObserver(nullptr);
        platform::Log("banner composed kind=%d", GetKind());
    }
    // A stage 800 wide and a banner 300 wide give x = 250. The derived OnFrame moves the banner
    // through m_nBannerTop, without composing it again.
    CRenderEngine::DrawAlphaBitBlt(hDC, rc.GetWidth() / 2 - W / 2, rc.top + m_nBannerTop, W, H, m_pBannerSurface, 0, 0,
                                   W, H, 255);
}

#include "effects/file_gift_effect.h"

#include "kit/render_engine.h"
#include "platform/log.h"

CFileGiftEffect::CFileGiftEffect(CPaintManagerUI* pManager, CControlUI* pOwner, const FileGift& gift)
    : CEffectBase(pManager, pOwner, gift.DefaultFrameMs()), m_gift(gift) {
    m_nBannerTop = gift.nBannerTop;
}

CFileGiftEffect::~CFileGiftEffect() { DropSurface(); }

int CFileGiftEffect::GetKind() const { return m_gift.nKind; }

CDuiRect CFileGiftEffect::FitInBox(const CDuiRect& rcBox, int nWidth, int nHeight) {
    const long long bw = rcBox.GetWidth(), bh = rcBox.GetHeight();
    if (nWidth <= 0 || nHeight <= 0 || bw <= 0 || bh <= 0) return CDuiRect();
    long long cx = bw, cy = bh;
    // The side that fills the box is the one whose scale is smaller; the other is rounded.
    if (bw * nHeight <= bh * nWidth) {
        cy = (bw * nHeight * 2 + nWidth) / (2LL * nWidth);
    } else {
        cx = (bh * nWidth * 2 + nHeight) / (2LL * nHeight);
    }
    if (cx < 1) cx = 1;
    if (cy < 1) cy = 1;
    const int left = rcBox.left + static_cast<int>((bw - cx) / 2);
    const int top = rcBox.top + static_cast<int>((bh - cy) / 2);
    return CDuiRect(left, top, left + static_cast<int>(cx), top + static_cast<int>(cy));
}

void CFileGiftEffect::DropSurface() {
    if (m_hFrame) cairo_surface_destroy(m_hFrame);
    m_hFrame = nullptr;
}

void CFileGiftEffect::PrepareStart() {
    kit::AnimationOptions options;
    options.defaultFrameMs = m_gift.DefaultFrameMs();
    options.fitWidth = m_gift.rcBox.GetWidth();
    options.fitHeight = m_gift.rcBox.GetHeight();
    // The sender's face in the document's avatar slot: the text's avatar, held since the request.
    const TImageInfo* pAvatar = m_pManager ? m_pManager->GetImage(m_sAvatarImage.c_str()) : nullptr;
    if (!m_gift.sAvatarAsset.empty() && pAvatar && !pAvatar->pixels.empty()) {
        options.replaceAsset = m_gift.sAvatarAsset;
        options.replacement = {pAvatar->pixels.data(), pAvatar->nWidth, pAvatar->nHeight};
    }
    std::string reason;
    m_anim = kit::OpenAnimationFile(m_gift.sPath, m_gift.format, options, kit::DefaultAnimationLimits(), reason);
    if (!m_anim) {
        platform::Log("gift refused file=%s reason=%s kind=%d", m_gift.sPath.c_str(), reason.c_str(), m_gift.nKind);
        m_bBroken = true;
        return;
    }
    m_rcDest = FitInBox(m_gift.rcBox, m_anim->Width(), m_anim->Height());
    // The first frame is on screen with the first paint; the timer runs for its duration.
    if (!ShowFrame()) return;
    m_nInterval = m_anim->FrameMs(0);
}

bool CFileGiftEffect::ShowFrame() {
    DropSurface();
    if (!m_anim->Render(m_nFrame)) {
        platform::Log("gift refused file=%s reason=frame %d undecodable kind=%d", m_gift.sPath.c_str(), m_nFrame,
                      m_gift.nKind);
        m_bBroken = true;
        return false;
    }
    // A new surface for each frame: the compositor knows a picture by its surface, so a frame drawn
    // over the same pixels must not pass for the one before.
    m_hFrame = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_anim->Pixels()),
                                                   CAIRO_FORMAT_ARGB32, m_anim->Width(), m_anim->Height(),
                                                   m_anim->Width() * 4);
    if (cairo_surface_status(m_hFrame) != CAIRO_STATUS_SUCCESS) {
        DropSurface();
        m_bBroken = true;
        return false;
    }
    return true;
}

void CFileGiftEffect::OnFrame(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (m_bBroken || !m_anim) {
        Finish(m_pOwner);
        return;
    }
    if (++m_nFrame >= m_anim->FrameCount()) {
        m_nFrame = 0;
        if (++m_nPlay >= m_gift.nLoops) {
            Finish(m_pOwner);
            return;
        }
    }
    if (!ShowFrame()) {
        Finish(m_pOwner);
        return;
    }
    const int ms = m_anim->FrameMs(m_nFrame);
    if (ms != m_nInterval && m_pManager && m_pOwner) {
        // A live timer keeps its period: stopped and armed again, it runs from this tick.
        m_nInterval = ms;
        m_pManager->KillTimer(m_pOwner, IDT_EFFECT_FRAME);
        m_pManager->SetTimer(m_pOwner, IDT_EFFECT_FRAME, static_cast<unsigned int>(ms));
    }
    if (m_pOwner) m_pOwner->Invalidate();
}

void CFileGiftEffect::Paint(HDC hDC, CDuiRect& rc) {
    if (m_hFrame) {
        kit::CRenderEngine::DrawAlphaBitBlt(hDC, rc.left + m_rcDest.left, rc.top + m_rcDest.top, m_rcDest.GetWidth(),
                                            m_rcDest.GetHeight(), m_hFrame, 0, 0, m_anim->Width(), m_anim->Height(),
                                            255);
    }
    if (m_gift.bBanner) PaintSenderBanner(hDC, rc);
}

std::unique_ptr<CEffectBase> CreateFileGiftEffect(const GiftManifest& manifest, int nKind, CPaintManagerUI* pManager,
                                                  CControlUI* pOwner) {
    const FileGift* gift = manifest.Find(nKind);
    if (!gift) return nullptr;
    return std::make_unique<CFileGiftEffect>(pManager, pOwner, *gift);
}

#pragma once
// The common base of the effects: frame interval, phase, the paint manager, the sender banner's
// data and its cache, and the drawing steps every effect shares.
#include <cairo.h>

#include <string>

#include "kit/control.h"
#include "kit/geometry.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "platform/types.h"

using kit::CControlUI;
using kit::CDuiPoint;
using kit::CDuiRect;
using kit::CPaintManagerUI;
using kit::TImageInfo;
using platform::LPARAM;
using platform::WPARAM;

class CEffectBase {
public:
    CEffectBase(CPaintManagerUI* pManager, int nInterval);
    CEffectBase(const CEffectBase&) = delete;
    CEffectBase& operator=(const CEffectBase&) = delete;

    virtual void LoadImages() = 0;
    virtual void Paint(HDC hDC, CDuiRect& rc) = 0;
    virtual void OnFrame(WPARAM wParam, LPARAM lParam) = 0;
    virtual void Start() = 0;
    virtual void PaintSenderBanner(HDC hDC, CDuiRect& rc);
    /// Ends the effect: timer killed, owner invalidated, WM_EFFECT_FINISHED posted, effect destroyed.
    /// The caller returns at once.
    virtual void Finish(CControlUI* pOwner);
    virtual ~CEffectBase();

    void SetRequest(const std::wstring& sAvatarImage, const std::wstring& sBannerLine1,
                    const std::wstring& sBannerLine2, int nVariant);

    /// Arms the frame timer on the owner at the effect's interval (the end of every Start).
    void ArmFrameTimer(CControlUI* pOwner);
    /// The effect's kind, for diagnostics.
    virtual int GetKind() const = 0;

    /// False once the effect has destroyed itself (Finish) or was deleted.
    static bool IsLive(const CEffectBase* pEffect);

    int GetPhase() const { return m_nPhase; }
    int GetBannerTop() const { return m_nBannerTop; }

protected:
    /// Load-if-absent: adds the picture to the image cache unless it is there already.
    void LoadImageIfAbsent(const std::wstring& sImage);
    /// Blends a cached picture: the source part src (the whole picture when empty) into the
    /// destination rectangle with constant alpha.
    void DrawImageBlit(HDC hDC, const TImageInfo* pImage, int x, int y, int cx, int cy, int nAlpha,
                       const CDuiRect& rcSrc = CDuiRect());
    /// The picture stretched into rcDest, part rcSrc, clipped against the stage's bottom-aligned
    /// test box (the castle's and the steamship's layers).
    void DrawLayer(HDC hDC, const TImageInfo* pImage, const CDuiRect& rcDest, const CDuiRect& rcSrc, int nAlpha,
                   const CDuiRect& rc);

    int m_nInterval;
    int m_nPhase = 0;
    CPaintManagerUI* m_pManager;
    std::wstring m_sAvatarImage;
    std::wstring m_sBannerLine1;
    std::wstring m_sBannerLine2;
    std::wstring m_sBannerBkImage = L"SkinRes\\RoomRes\\gifteffect\\giftsendbg.webp";
    int m_nVariant = 1;
    kit::Canvas* m_hBannerDC = nullptr;          ///< owned; the banner cache, null until composed
    cairo_surface_t* m_hBannerBitmap = nullptr;  ///< owned; the composed banner
    bool m_bBannerTried = false;                 ///< composing is tried once only
    int m_nBannerTop = 120;
};

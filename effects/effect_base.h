#pragma once
// The common base of the effects: frame interval, phase, the paint manager, the sender banner's
// data and its cache, and the drawing steps every effect shares.
#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>

#include "kit/control.h"
#include "kit/geometry.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "platform/messages.h"
#include "platform/types.h"

using kit::CControlUI;
using kit::CDuiPoint;
using kit::CDuiRect;
using kit::CPaintManagerUI;
using kit::TImageInfo;
using platform::LPARAM;
using platform::WPARAM;

/// Posted by an ending effect to the paint window.
constexpr std::uint32_t WM_EFFECT_FINISHED = platform::WM_USER + 2800;  // 3824
/// The control timer of the running effect, on the stage.
constexpr unsigned int IDT_EFFECT_FRAME = 2824;

/// Picture names (kit image names relative to the resource path), in an effect's load order.
using PictureList = std::span<const wchar_t* const>;

class CEffectBase {
public:
    /// The banner background every effect draws under the sender's avatar and texts.
    static constexpr const wchar_t* BANNER_PICTURES[] = {L"SkinRes\\RoomRes\\gifteffect\\giftsendbg.webp"};

    /// pictures: the effect's kit pictures, which the base's LoadImages loads in order.
    CEffectBase(CPaintManagerUI* pManager, CControlUI* pOwner, int nInterval, PictureList pictures = {});
    CEffectBase(const CEffectBase&) = delete;
    CEffectBase& operator=(const CEffectBase&) = delete;

    /// Load-if-absent over the effect's pictures, in order.
    virtual void LoadImages();
    virtual void Paint(HDC hDC, CDuiRect& rc) = 0;
    virtual void OnFrame(WPARAM wParam, LPARAM lParam) = 0;
    /// Loads the pictures, runs the effect's own set-up and arms the frame timer on the owner.
    virtual void Start();
    virtual void PaintSenderBanner(HDC hDC, CDuiRect& rc);
    /// Ends the effect: timer killed, owner invalidated, WM_EFFECT_FINISHED posted. The caller
    /// returns at once; the stage, which owns the effect, releases it when the frame returns.
    virtual void Finish(CControlUI* pOwner);
    virtual ~CEffectBase();

    void SetRequest(const std::wstring& sAvatarImage, const std::wstring& sBannerLine1,
                    const std::wstring& sBannerLine2, int nVariant);

    /// How many texts of one sender this effect plays for: from 2 on, its banner shows "×N" after
    /// the second line.
    void SetComboCount(int nCount) { m_nComboCount = nCount; }

    /// Loads the avatar (within the avatars' budget) and holds it until the effect is destroyed; does
    /// nothing once held. Called with the request (the stage hands it over when the effect starts)
    /// and again in Start; a picture refused for what it is (missing, undecodable, over the caps) is
    /// not read again.
    void HoldAvatarImage();
    /// The effect's kind, for diagnostics.
    virtual int GetKind() const = 0;

    /// True once Finish has run: the effect has ended and waits to be released.
    bool IsFinished() const { return m_bFinished; }

protected:
    /// The effect's own set-up in Start, after LoadImages and before the timer is armed.
    virtual void PrepareStart() {}
    /// The top edge of a picture rising from the bottom edge to restY, at rise step nStep of 16.
    static int RiseY(int nBottom, int nRestY, int nStep) { return nBottom - ((nBottom - nRestY) / 16) * nStep; }
    /// A picture's side at a 32-bit float scale: the single-precision product, truncated.
    static int ScaledSize(int nSide, float fScale) { return static_cast<int>(static_cast<float>(nSide) * fScale); }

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
    /// The stage: it receives the frame timer and the invalidations and is passed to Finish.
    CControlUI* m_pOwner;
    PictureList m_pictures;
    std::wstring m_sAvatarImage;
    std::wstring m_sBannerLine1;
    std::wstring m_sBannerLine2;
    std::wstring m_sBannerBkImage = BANNER_PICTURES[0];
    int m_nVariant = 1;
    int m_nComboCount = 1;
    kit::Canvas* m_pBannerCanvas = nullptr;       ///< owned; draws into the banner cache, null until composed
    cairo_surface_t* m_pBannerSurface = nullptr;  ///< owned; the banner cache: the composed banner
    bool m_bBannerTried = false;                  ///< composing is tried once only
    bool m_bAvatarHeld = false;                   ///< this effect holds m_sAvatarImage in the cache
    bool m_bAvatarRefused = false;                ///< the avatar can't be had; asking again would not help
    int m_nBannerTop = 120;
    bool m_bFinished = false;
};

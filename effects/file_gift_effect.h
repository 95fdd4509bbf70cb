#pragma once
// A gift from a file: an animation (animated WebP or Lottie) fitted into its box on the stage, each
// frame shown for its own duration, played the manifest's number of times under the sender banner.
// Frames are decoded as they are due: the effect holds the decoder and the frame on screen.
#include <memory>

#include "effects/effect_base.h"
#include "effects/gift_manifest.h"
#include "kit/animation_decode.h"

class CFileGiftEffect : public CEffectBase {
public:
    CFileGiftEffect(CPaintManagerUI* pManager, CControlUI* pOwner, const FileGift& gift);
    ~CFileGiftEffect() override;

    void Paint(HDC hDC, CDuiRect& rc) override;
    void OnFrame(WPARAM wParam, LPARAM lParam) override;
    int GetKind() const override;

    /// Where the frames are drawn: the animation fitted into the box, aspect kept, centred.
    static CDuiRect FitInBox(const CDuiRect& rcBox, int nWidth, int nHeight);
    /// The animation (null before the start or when it could not be opened).
    const kit::Animation* GetAnimation() const { return m_anim.get(); }

protected:
    void PrepareStart() override;

private:
    /// Decodes frame m_nFrame into the picture shown; false when it can't be decoded.
    bool ShowFrame();
    void DropSurface();

    FileGift m_gift;
    std::unique_ptr<kit::Animation> m_anim;
    cairo_surface_t* m_hFrame = nullptr;  ///< the frame on screen, over the animation's pixels
    CDuiRect m_rcDest;
    int m_nFrame = 0;
    int m_nPlay = 0;
    bool m_bBroken = false;  ///< the file could not be opened or a frame decoded: finish on the next tick
};

/// The file gift of a kind in the manifest, or null.
std::unique_ptr<CEffectBase> CreateFileGiftEffect(const GiftManifest& manifest, int nKind, CPaintManagerUI* pManager,
                                                  CControlUI* pOwner);

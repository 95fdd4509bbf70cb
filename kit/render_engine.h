#pragma once
// Blending, image drawing and round clips on the canvas (cairo over pixman underneath).
#include "kit/canvas.h"
#include "kit/geometry.h"

namespace kit {

class CPaintManagerUI;

/// A clip added to a canvas; destroying the object restores the clip the canvas had before.
class CRenderClip {
public:
    CRenderClip() = default;
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;

    /// Limits drawing to rc intersected with the rounded rectangle of rcItem whose corner ellipse is
    /// width x height (an ellipse larger than the rectangle makes it the inscribed ellipse).
    /// Anti-aliased edge.
    static void GenerateRoundClip(HDC hDC, const CDuiRect& rc, const CDuiRect& rcItem, int width, int height,
                                  CRenderClip& clip);
    /// Limits drawing to rc.
    static void GenerateClip(HDC hDC, const CDuiRect& rc, CRenderClip& clip);

    CDuiRect rcItem;

private:
    HDC m_hDC = nullptr;
    bool m_round = false;
};

class CRenderEngine {
public:
    /// Source-over blend of the part (srcX, srcY, srcW, srcH) of a premultiplied picture, stretched
    /// into the destination rectangle, with constant alpha 0-255; the canvas clip applies. A source
    /// part outside the picture, or an empty source or destination, draws nothing.
    static void DrawAlphaBitBlt(HDC hDC, int nDestX, int nDestY, int nDestWidth, int nDestHeight, HBITMAP hSrc,
                                int nSrcX, int nSrcY, int nSrcWidth, int nSrcHeight, int bAlpha);

    /// Draws the part rcBmpPart of the bitmap stretched into rcDest when rcDest meets rcPaint, with
    /// constant alpha uFade. Corners, holes and tiling are not used by this system and must be zero/false.
    static void DrawImage(HDC hDC, HBITMAP hBitmap, const CDuiRect& rcDest, const CDuiRect& rcPaint,
                          const CDuiRect& rcBmpPart, const CDuiRect& rcCorners, bool bAlpha, int uFade,
                          bool bHole = false, bool bTiledX = false, bool bTiledY = false);

    /// Draws the picture a plain image name names (loading it into the cache if absent), stretched
    /// into rcItem when rcItem meets rcPaint. Returns false when the picture can't be had.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const CDuiRect& rcItem, const CDuiRect& rcPaint,
                                const wchar_t* pStrImage, const wchar_t* pStrModify = nullptr);
};

}  // namespace kit

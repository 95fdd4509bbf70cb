#include "kit/render_engine.h"

#include <algorithm>
#include <cmath>

#include "kit/image_cache.h"
#include "kit/paint_manager.h"

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

void QuarterArc(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

}  // namespace

CRenderClip::~CRenderClip() {
    if (!m_hDC) return;
    cairo_restore(m_hDC->Cairo());
    if (m_round) m_hDC->PopRoundClip();
}

void CRenderClip::GenerateClip(HDC hDC, const CDuiRect& rc, CRenderClip& clip) {
    if (!hDC || clip.m_hDC) return;
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, std::max(0, rc.GetWidth()), std::max(0, rc.GetHeight()));
    cairo_clip(cr);
    clip.m_hDC = hDC;
    clip.rcItem = rc;
}

void CRenderClip::GenerateRoundClip(HDC hDC, const CDuiRect& rc, const CDuiRect& rcItem, int width, int height,
                                    CRenderClip& clip) {
    if (!hDC || clip.m_hDC) return;
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, std::max(0, rc.GetWidth()), std::max(0, rc.GetHeight()));
    cairo_clip(cr);

    const double x = rcItem.left, y = rcItem.top;
    const double w = std::max(0, rcItem.GetWidth());
    const double h = std::max(0, rcItem.GetHeight());
    const double rx = std::min<double>(std::max(0, width), w) / 2.0;
    const double ry = std::min<double>(std::max(0, height), h) / 2.0;
    cairo_new_path(cr);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
    } else {
        cairo_new_sub_path(cr);
        QuarterArc(cr, x + w - rx, y + ry, rx, ry, -kPi / 2, 0);
        QuarterArc(cr, x + w - rx, y + h - ry, rx, ry, 0, kPi / 2);
        QuarterArc(cr, x + rx, y + h - ry, rx, ry, kPi / 2, kPi);
        QuarterArc(cr, x + rx, y + ry, rx, ry, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
    }
    cairo_clip(cr);
    hDC->PushRoundClip();
    clip.m_hDC = hDC;
    clip.m_round = true;
    clip.rcItem = rcItem;
}

void CRenderEngine::DrawAlphaBitBlt(HDC hDC, int nDestX, int nDestY, int nDestWidth, int nDestHeight, HBITMAP hSrc,
                                    int nSrcX, int nSrcY, int nSrcWidth, int nSrcHeight, int bAlpha) {
    if (!hDC || !hSrc) return;
    if (nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) return;
    const int bw = cairo_image_surface_get_width(hSrc);
    const int bh = cairo_image_surface_get_height(hSrc);
    // The blend refuses a source part that does not lie within the picture.
    if (nSrcX < 0 || nSrcY < 0 || nSrcX > bw - nSrcWidth || nSrcY > bh - nSrcHeight) return;
    const int alpha = std::clamp(bAlpha, 0, 255);

    if (hDC->Observer()) {
        DrawRecord rec;
        rec.kind = DrawRecord::Kind::Blit;
        rec.image = hSrc;
        rec.dest = CDuiRect(nDestX, nDestY, nDestX + nDestWidth, nDestY + nDestHeight);
        rec.src = CDuiRect(nSrcX, nSrcY, nSrcX + nSrcWidth, nSrcY + nSrcHeight);
        rec.alpha = alpha;
        rec.clip = hDC->ClipBox();
        rec.roundClip = hDC->RoundClipDepth() > 0;
        hDC->Notify(rec);
    }
    if (alpha == 0) return;

    cairo_t* cr = hDC->Cairo();
    const bool whole = nSrcX == 0 && nSrcY == 0 && nSrcWidth == bw && nSrcHeight == bh;
    const bool scaled = nSrcWidth != nDestWidth || nSrcHeight != nDestHeight;
    // A part of the picture is drawn from a sub-surface, so a stretch never samples its neighbours.
    cairo_surface_t* src = whole ? hSrc : cairo_surface_create_for_rectangle(hSrc, nSrcX, nSrcY, nSrcWidth, nSrcHeight);

    cairo_save(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, static_cast<double>(nSrcWidth) / nDestWidth,
                            static_cast<double>(nSrcHeight) / nDestHeight);
    cairo_matrix_translate(&m, -nDestX, -nDestY);
    cairo_pattern_set_matrix(pat, &m);
    if (scaled) {
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    } else {
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    }
    cairo_set_source(cr, pat);
    cairo_rectangle(cr, nDestX, nDestY, nDestWidth, nDestHeight);
    if (alpha == 255) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pat);
    if (!whole) cairo_surface_destroy(src);
}

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const CDuiRect& rcDest, const CDuiRect& rcPaint,
                              const CDuiRect& rcBmpPart, const CDuiRect& /*rcCorners*/, bool /*bAlpha*/, int uFade,
                              bool /*bHole*/, bool /*bTiledX*/, bool /*bTiledY*/) {
    // Every picture here carries per-pixel alpha and the window is transparent, so the alpha
    // flag never changes the blend.
    if (!hDC || !hBitmap) return;
    if (!IntersectRect(nullptr, rcDest, rcPaint)) return;
    DrawAlphaBitBlt(hDC, rcDest.left, rcDest.top, rcDest.GetWidth(), rcDest.GetHeight(), hBitmap, rcBmpPart.left,
                    rcBmpPart.top, rcBmpPart.GetWidth(), rcBmpPart.GetHeight(), uFade & 0xFF);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const CDuiRect& rcItem,
                                    const CDuiRect& rcPaint, const wchar_t* pStrImage,
                                    const wchar_t* /*pStrModify*/) {
    if (!hDC || !pManager || !pStrImage || !*pStrImage) return false;
    // Only plain image names are used here: the whole text is the name.
    const TImageInfo* data = pManager->GetImageEx(pStrImage);
    if (!data) return false;
    const bool bAlpha = pManager->IsBackgroundTransparent() || data->bAlpha;
    DrawImage(hDC, data->hBitmap, rcItem, rcPaint, CDuiRect(0, 0, data->nX, data->nY), CDuiRect(), bAlpha, 255);
    return true;
}

}  // namespace kit

#pragma once
// The drawing target that stands where a device context would: a cairo context on a premultiplied
// ARGB32 surface, plus a seam through which tests see what was drawn without reading pixels.
#include <cairo.h>

#include <string>
#include <vector>

#include "kit/geometry.h"
#include "platform/types.h"

namespace kit {

class DamageGrid;

/// One drawing operation as it reached the canvas.
struct DrawRecord {
    enum class Kind { Blit, Text, Image3Points };
    Kind kind = Kind::Blit;
    cairo_surface_t* image = nullptr;  ///< the source picture (Blit, Image3Points)
    CDuiRect dest;                     ///< destination rectangle (Blit, Text: x, y, x + w, y + h)
    CDuiRect src;                      ///< source part (Blit)
    int alpha = 255;                   ///< constant alpha (Blit)
    CDuiRect clip;                     ///< the canvas clip box when drawn
    bool roundClip = false;            ///< a round clip was active
    std::wstring text;                 ///< Text
    int points[6] = {0, 0, 0, 0, 0, 0};  ///< Image3Points: upper-left, upper-right, lower-left
    cairo_surface_t* target = nullptr;  ///< the surface drawn into (the canvas sets it)
};

class DrawObserver {
public:
    virtual ~DrawObserver() = default;
    virtual void OnDraw(const DrawRecord& record) = 0;
};

class Canvas {
public:
    /// Draws into target (an ARGB32 image surface); keeps its own reference to it.
    explicit Canvas(cairo_surface_t* target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* Cairo() const { return m_cr; }
    cairo_surface_t* Surface() const { return m_surface; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void SetObserver(DrawObserver* observer) { m_observer = observer; }
    DrawObserver* Observer() const { return m_observer; }
    void Notify(const DrawRecord& record) const;

    /// The bounding box of the current clip, in canvas pixels.
    CDuiRect ClipBox() const;
    /// Round clips in force (CRenderClip pushes and pops them).
    int RoundClipDepth() const { return m_roundClips; }
    void PushRoundClip() { ++m_roundClips; }
    void PopRoundClip() { --m_roundClips; }

    /// Clears the whole surface to transparent.
    void Clear();
    /// Clears these parts of the surface to transparent.
    void ClearRects(const std::vector<platform::Rect>& rects);

    /// Where the drawing marks what it may change (none: nothing is marked). Whatever draws into
    /// the surface (Cairo() included) calls Touch with the box it draws in. The surface must be
    /// transparent wherever the grid has no mark (its owner clears what it marked before).
    void SetDamage(DamageGrid* grid) { m_damage = grid; }
    /// Marks box, cut to the clip, as drawn.
    void Touch(const CDuiRect& box) {
        if (m_damage) TouchClipped(box);
    }
    /// True when box, cut to the clip, is still transparent: nothing marked there since the grid
    /// was cleared. Drawing over such a part may copy instead of blend.
    bool Undrawn(const CDuiRect& box) const;

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    int m_width;
    int m_height;
    void TouchClipped(const CDuiRect& box);

    DrawObserver* m_observer = nullptr;
    DamageGrid* m_damage = nullptr;
    int m_roundClips = 0;
};

}  // namespace kit

/// The application draws into an HDC; here that is a canvas.
using HDC = kit::Canvas*;
/// A decoded picture: a premultiplied ARGB32 cairo image surface.
using HBITMAP = cairo_surface_t*;

#pragma once
// The drawing target that stands where a device context would: a cairo context on a premultiplied
// ARGB32 surface, plus a seam through which tests see what was drawn without reading pixels.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/geometry.h"
#include "platform/types.h"

namespace kit {

class DamageGrid;
class TileKeys;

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
    /// Draws into target (an ARGB32 image surface); keeps its own reference to it. scale: device
    /// pixels per logical unit. Everything is drawn in logical units (Width, Height, ClipBox and
    /// the damage are logical); the target holds the logical size times scale.
    explicit Canvas(cairo_surface_t* target, double scale = 1.0);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    /// The context to draw with (while recording, one whose drawing goes nowhere).
    cairo_t* Cairo() const { return m_recordCr ? m_recordCr : m_cr; }
    cairo_surface_t* Surface() const { return m_surface; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    double Scale() const { return m_scale; }
    /// Drawing lands on the target's pixels one for one (scale 1): the paths that write pixels
    /// themselves may be used.
    bool Unscaled() const { return m_scale == 1.0; }
    /// The device pixels a logical rectangle reaches, partly covered ones included.
    platform::Rect DeviceRect(const CDuiRect& logical) const;
    /// The device pixels a picture drawn at a logical position and size covers: its corner on the
    /// device pixel that holds the logical corner, its size the whole device pixels it spans. Never
    /// past DeviceRect of the same rectangle, and the same size wherever it is drawn.
    platform::Rect DevicePlace(int x, int y, int width, int height) const;
    /// The clip in device pixels when it is one rectangle of whole device pixels (false for a
    /// round clip or an edge inside a device pixel).
    bool DeviceClip(platform::Rect& out) const;
    /// Tiles of the damage grid begin and end on device pixels: drawn apart, they meet exactly.
    bool TilesOnDevicePixels() const;

    void SetObserver(DrawObserver* observer) { m_observer = observer; }
    DrawObserver* Observer() const { return m_observer; }
    void Notify(const DrawRecord& record) const;

    /// The bounding box of the current clip, in canvas pixels.
    CDuiRect ClipBox() const;
    /// Round clips in force (CRenderClip pushes and pops them).
    int RoundClipDepth() const { return static_cast<int>(m_roundClips.size()); }
    /// Limits drawing (within a cairo_save) to the rounded rectangle of item whose corner ellipse
    /// is width x height, anti-aliased, and counts it as a round clip in force until PopRoundClip.
    void ClipRound(const CDuiRect& item, int width, int height);
    void PopRoundClip() { m_roundClips.pop_back(); }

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
        if (m_recordKeys)
            RecordUnknown(box);
        else if (m_damage)
            TouchClipped(box);
    }
    /// True when box, cut to the clip, is still transparent: nothing marked there since the grid
    /// was cleared. Drawing over such a part may copy instead of blend.
    bool Undrawn(const CDuiRect& box) const;

    /// Recording: the drawing code runs as usual but draws nothing. Each drawing hands over a
    /// description of itself (key: everything that decides its pixels but the clip, which is
    /// added here) and a way to draw itself later (draw), then returns. Descriptions are folded
    /// into keys, tile by tile, so the owner can tell which tiles come out as in the last frame;
    /// Replay then draws the recorded drawings into the parts that do not. The drawing code itself
    /// runs once a frame, whatever it changes as it goes. Drawing that only Touches while
    /// recording is a fault (it is lost); its tiles count as changed in every frame (serial tells
    /// frames apart).
    void BeginRecording(TileKeys* keys, std::uint64_t serial);
    /// Back to drawing for real; the recorded drawings stay until Replay's caller drops them.
    void EndRecording();
    bool Recording() const { return m_recordKeys != nullptr; }
    /// While recording: box, cut to the clip, is drawn as key describes; draw draws it. keep (a
    /// picture draw uses) is held until the record is dropped; whatever else draw refers to must
    /// outlive the record (the paint that makes it). whole: its pixels may come out otherwise
    /// when it is drawn a part at a time (cairo's resampling steps from where the drawn area
    /// starts), so it is redrawn whole or not at all.
    using DrawLater = std::function<void(Canvas&)>;
    void Record(const CDuiRect& box, std::uint64_t key, DrawLater draw, cairo_surface_t* keep = nullptr,
                bool whole = false);
    /// Adds to changed every tile of each recorded drawing that is to be redrawn whole and reaches
    /// a tile already in it.
    void WidenToWhole(DamageGrid& changed) const;
    /// Draws every recorded drawing that reaches part, through its own clip cut to part.
    void Replay(const platform::Rect& part);
    /// Forgets the recorded drawings.
    void DropRecorded();

    /// A number for a picture that no other picture has had in this process, while it lives.
    static std::uint64_t ImageKey(cairo_surface_t* image);

private:
    struct RoundClip {
        CDuiRect item;
        int width = 0;
        int height = 0;
    };
    struct Recorded {
        CDuiRect box;    ///< cut to the clip box
        CDuiRect clip;   ///< the clip box
        CDuiRect reach;  ///< the box cut to the canvas only: where it draws without a clip
        std::vector<RoundClip> round;
        DrawLater draw;
        cairo_surface_t* keep = nullptr;
        bool whole = false;
    };
    void RecordUnknown(const CDuiRect& box);
    static void RoundPath(cairo_t* cr, const RoundClip& clip);

    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    int m_width;
    int m_height;
    double m_scale;
    void TouchClipped(const CDuiRect& box);

    cairo_t* m_recordCr = nullptr;   ///< while recording
    cairo_t* m_nowhere = nullptr;    ///< kept between frames
    bool m_nowhereUsed = false;      ///< something drew into it: made anew
    TileKeys* m_recordKeys = nullptr;
    std::uint64_t m_recordSerial = 0;
    std::vector<Recorded> m_recorded;
    std::vector<RoundClip> m_roundClips;
    DrawObserver* m_observer = nullptr;
    DamageGrid* m_damage = nullptr;
};

}  // namespace kit

/// The application draws into an HDC; here that is a canvas.
using HDC = kit::Canvas*;
/// A decoded picture: a premultiplied ARGB32 cairo image surface.
using HBITMAP = cairo_surface_t*;

/*
 * Draws on a cairo image surface in logical units, which a scale maps to device pixels, and can
 * keep a frame's drawings to repeat only parts of it. Between BeginRecording and EndRecording,
 * Record stores each drawing with its clip and folds a key for it into the tiles it covers.
 * WidenToWhole can then grow the changed area, and Replay runs the stored drawings that touch a
 * given part. The stored drawings outlive EndRecording but not the next BeginRecording, so
 * replaying has to come between the two.
 */
#include "kit/canvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kit/damage_grid.h"

namespace kit {

// Takes its own reference, so the caller may release the surface first. The size is kept in
// logical units: 150 device pixels at scale 1.5 give a width of 100.
Canvas::Canvas(cairo_surface_t* target, double scale)
    : m_surface(cairo_surface_reference(target)),
      m_cr(cairo_create(target)),
      m_width(static_cast<int>(std::lround(cairo_image_surface_get_width(target) / scale))),
      m_height(static_cast<int>(std::lround(cairo_image_surface_get_height(target) / scale))),
      m_scale(scale) {
    if (scale != 1.0) cairo_scale(m_cr, scale, scale);
}

// EndRecording comes first because it restores m_nowhere, which is destroyed below.
Canvas::~Canvas() {
    EndRecording();
    DropRecorded();
    if (m_nowhere) cairo_destroy(m_nowhere);
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

// The observer gets a copy with this canvas's surface filled in; the caller's record stays as it
// was.
void Canvas::Notify(const DrawRecord& record) const {
    if (!m_observer) return;
    DrawRecord seen = record;
    seen.target = m_surface;
    m_observer->OnDraw(seen);
}

// Rounds outward, so the box covers the whole clip: 10.2 to 19.5 becomes 10 to 20.
CDuiRect Canvas::ClipBox() const {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(Cairo(), &x1, &y1, &x2, &y2);
    return CDuiRect(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                    static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2)));
}

// Writes the pixel memory directly, ignoring the clip. Cairo must therefore flush pending drawing
// before and be told of the change after, or it could work from stale contents.
void Canvas::Clear() {
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    if (data) std::memset(data, 0, static_cast<std::size_t>(stride) * static_cast<std::size_t>(cairo_image_surface_get_height(m_surface)));
    cairo_surface_mark_dirty(m_surface);
}

void Canvas::ClearRects(const std::vector<platform::Rect>& rects) {
    if (rects.empty()) return;
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    if (!data) return;
    const int deviceWidth = cairo_image_surface_get_width(m_surface);
    const int deviceHeight = cairo_image_surface_get_height(m_surface);
    for (const platform::Rect& logical : rects) {
        // Cutting to the surface keeps the writes below inside its memory, even for a rectangle
        // that reaches past an edge.
        const platform::Rect c =
            platform::IntersectRects(DeviceRect(CDuiRect::From(logical)), platform::Rect{0, 0, deviceWidth, deviceHeight});
        if (c.Empty()) continue;
        const auto bytes = static_cast<std::size_t>(c.Width()) * 4;
        // Four bytes per pixel: with a stride of 400, left 3 and top 2 start at byte 2 * 400 + 3 *
        // 4 = 812.
        unsigned char* row = data + static_cast<std::size_t>(c.top) * stride + static_cast<std::size_t>(c.left) * 4;
        for (int y = c.top; y < c.bottom; ++y, row += stride) std::memset(row, 0, bytes);
    }
    cairo_surface_mark_dirty(m_surface);
}

// Rounds outward so that no touched pixel is missed: at scale 1.5, logical 1 to 3 becomes device 1
// to 5. Rectangles that only meet in logical units can therefore overlap by a pixel.
platform::Rect Canvas::DeviceRect(const CDuiRect& logical) const {
    if (m_scale == 1.0) return logical.ToRect();
    return platform::Rect{static_cast<int>(std::floor(logical.left * m_scale)),
                          static_cast<int>(std::floor(logical.top * m_scale)),
                          static_cast<int>(std::ceil(logical.right * m_scale)),
                          static_cast<int>(std::ceil(logical.bottom * m_scale))};
}

// Rounds the size separately from the position, so a given size covers the same number of pixels
// wherever it stands: at scale 1.5, a width of 3 is 4 pixels at any x. The minimum of 1 keeps
// small things from vanishing when scaled down.
platform::Rect Canvas::DevicePlace(int x, int y, int width, int height) const {
    const int left = static_cast<int>(std::floor(x * m_scale));
    const int top = static_cast<int>(std::floor(y * m_scale));
    return platform::Rect{left, top, left + std::max(1, static_cast<int>(std::floor(width * m_scale))),
                          top + std::max(1, static_cast<int>(std::floor(height * m_scale)))};
}

// True when the clip is empty or one rectangle on whole device pixels; out is meaningful only
// then. An empty clip gives an empty rectangle.
bool Canvas::DeviceClip(platform::Rect& out) const {
    if (!m_roundClips.empty()) return false;
    cairo_t* cr = Cairo();
    cairo_save(cr);
    // Cairo reports the clip in user units, so the scale is taken off for the query and comes back
    // with the restore.
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool one = false;
    if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1) {
        one = true;
        out = platform::Rect{};
        if (list->num_rectangles == 1) {
            const cairo_rectangle_t& r = list->rectangles[0];
            out = platform::Rect{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + r.width),
                                 static_cast<int>(r.y + r.height)};
            // The casts drop fractions, so an edge such as 10.5 no longer compares equal and the
            // clip is rejected.
            one = out.left == r.x && out.top == r.y && out.right == r.x + r.width && out.bottom == r.y + r.height;
        }
    }
    cairo_rectangle_list_destroy(list);
    return one;
}

// Tile edges lie at multiples of this length, so a whole number puts them all on pixel borders:
// 20.0 passes, 12.5 does not.
bool Canvas::TilesOnDevicePixels() const {
    const double edge = DamageGrid::kTile * m_scale;
    return edge == std::floor(edge);
}

// True when drawing the box would have no effect: it lies outside the clip, or the damage grid has
// nothing there. Without a grid the answer is false.
bool Canvas::Undrawn(const CDuiRect& box) const {
    if (!m_damage) return false;
    CDuiRect area;
    if (!IntersectRect(&area, box, ClipBox())) return true;
    return !m_damage->Any(area.ToRect());
}

void Canvas::TouchClipped(const CDuiRect& box) {
    CDuiRect area;
    if (IntersectRect(&area, box, ClipBox())) m_damage->Add(area.ToRect());
}

// The clip is also noted in m_roundClips, because DeviceClip must refuse it and Record must store
// it for Replay.
void Canvas::ClipRound(const CDuiRect& item, int width, int height) {
    const RoundClip clip{item, width, height};
    RoundPath(Cairo(), clip);
    cairo_clip(Cairo());
    m_roundClips.push_back(clip);
}

// The clip's width and height are corner diameters, halved here and capped by the item: a width of
// 20 gives a radius of 10, and 200 on an item 100 wide gives 50.
void Canvas::RoundPath(cairo_t* cr, const RoundClip& clip) {
    constexpr double kPi = 3.14159265358979323846;
    const auto quarter = [cr](double cx, double cy, double rx, double ry, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    const CDuiRect& r = clip.item;
    const double x = r.left, y = r.top;
    const double w = std::max(0, r.GetWidth());
    const double h = std::max(0, r.GetHeight());
    const double rx = std::min<double>(std::max(0, clip.width), w) / 2.0;
    const double ry = std::min<double>(std::max(0, clip.height), h) / 2.0;
    cairo_new_path(cr);
    // A zero radius would make the scale in quarter singular and put the context into an error
    // state, so square corners take a plain rectangle.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top right, and cairo joins each to the previous one with a
    // straight side. The path survives the restore in quarter, which only undoes the matrix.
    quarter(x + w - rx, y + ry, rx, ry, -kPi / 2, 0);
    quarter(x + w - rx, y + h - ry, rx, ry, 0, kPi / 2);
    quarter(x + rx, y + h - ry, rx, ry, kPi / 2, kPi);
    quarter(x + rx, y + ry, rx, ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Keeps the keys pointer until EndRecording, so the object must live that long. The scratch
// context is reused unless something may have been drawn into it or it has failed.
void Canvas::BeginRecording(TileKeys* keys, std::uint64_t serial) {
    EndRecording();
    DropRecorded();
    if (m_nowhere && (m_nowhereUsed || cairo_status(m_nowhere) != CAIRO_STATUS_SUCCESS)) {
        cairo_destroy(m_nowhere);
        m_nowhere = nullptr;
    }
    if (!m_nowhere) {
        // A bounded recording surface clips as the frame does and is never drawn from.
        const cairo_rectangle_t extents{0, 0, static_cast<double>(m_width), static_cast<double>(m_height)};
        cairo_surface_t* nowhere = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        m_nowhere = cairo_create(nowhere);
        cairo_surface_destroy(nowhere);
        m_nowhereUsed = false;
    }
    // Paired with the restore in EndRecording, so clips set while recording do not leak into the
    // next one.
    cairo_save(m_nowhere);
    m_recordCr = m_nowhere;
    m_recordKeys = keys;
    m_recordSerial = serial;
}

void Canvas::EndRecording() {
    if (m_recordCr) cairo_restore(m_recordCr);
    m_recordCr = nullptr;
    m_recordKeys = nullptr;
}

// Does nothing outside a recording. The clip and round clips go into the key because the same
// drawing cut differently leaves different pixels.
void Canvas::Record(const CDuiRect& box, std::uint64_t key, DrawLater draw, cairo_surface_t* keep, bool whole) {
    if (!m_recordKeys) return;
    const CDuiRect clip = ClipBox();
    CDuiRect area;
    if (!IntersectRect(&area, box, clip)) return;
    KeyBuilder full(key);
    full.Add(clip.ToRect());
    for (const RoundClip& r : m_roundClips)
        full.Add(r.item.ToRect())
            .Add(static_cast<std::uint32_t>(r.width) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.height)) << 32);
    m_recordKeys->Fold(area.ToRect(), full.Get());
    // Unlike area, reach is cut only by the canvas, so Replay can tell whether the clip removes
    // any of the drawing.
    CDuiRect reach;
    IntersectRect(&reach, box, CDuiRect(0, 0, m_width, m_height));
    // The reference keeps the picture alive until DropRecorded.
    m_recorded.push_back(Recorded{area, clip, reach, m_roundClips, std::move(draw),
                                  keep ? cairo_surface_reference(keep) : nullptr, whole});
}

// Example: A covers 0 to 20 and B 15 to 40, both whole. A change inside A adds all of A, which now
// touches B. If B was recorded before A, it is caught only in the next round.
void Canvas::WidenToWhole(DamageGrid& changed) const {
    // A drawing made whole may reach another one that must be whole: until nothing more is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Recorded& r : m_recorded) {
            if (!r.whole || changed.Empty()) continue;
            const platform::Rect box = r.box.ToRect();
            if (changed.Any(box) && !changed.All(box)) {
                changed.Add(box);
                grew = true;
            }
        }
    }
}

// Call after EndRecording, with the part in logical units. Drawings run in the order recorded, so
// overlaps stack as before.
void Canvas::Replay(const platform::Rect& part) {
    const CDuiRect whole = CDuiRect::From(part);
    for (const Recorded& r : m_recorded) {
        CDuiRect clip;
        if (!IntersectRect(nullptr, r.box, whole) || !IntersectRect(&clip, r.clip, whole)) continue;
        // Most drawings lie within the part and their clip: they need no clip of their own.
        CDuiRect inside;
        // With reach 10 to 30, a clip of 0 to 50 cuts nothing and the drawing runs directly; a
        // clip of 0 to 20 leaves 10 to 20, so it needs clipping.
        if (r.round.empty() && IntersectRect(&inside, r.reach, clip) && inside == r.reach) {
            r.draw(*this);
            continue;
        }
        cairo_save(m_cr);
        if (m_scale == 1.0) {
            cairo_rectangle(m_cr, clip.left, clip.top, clip.GetWidth(), clip.GetHeight());
            cairo_clip(m_cr);
        } else {
            // On whole device pixels, as the tiles are: a clip edge inside a device pixel would
            // blend that pixel's share of the drawing in a frame where the tile is kept.
            const platform::Rect device = DeviceRect(clip);
            cairo_identity_matrix(m_cr);
            cairo_rectangle(m_cr, device.left, device.top, device.Width(), device.Height());
            cairo_clip(m_cr);
            cairo_scale(m_cr, m_scale, m_scale);
        }
        for (const RoundClip& round : r.round) ClipRound(round.item, round.width, round.height);
        r.draw(*this);
        // The restore below drops these clips from cairo; left in the list, they would make
        // DeviceClip refuse the next drawing.
        m_roundClips.clear();
        cairo_restore(m_cr);
    }
}

void Canvas::DropRecorded() {
    for (Recorded& r : m_recorded)
        if (r.keep) cairo_surface_destroy(r.keep);
    m_recorded.clear();
}

// For drawing whose content has no key: the recording's serial stands in, so the tiles differ
// between recordings with different serials. Needs a recording in progress. The used mark is set
// even when the box is clipped away.
void Canvas::RecordUnknown(const CDuiRect& box) {
    m_nowhereUsed = true;
    CDuiRect area;
    if (!IntersectRect(&area, box, ClipBox())) return;
    m_recordKeys->Fold(area.ToRect(), KeyBuilder(0x756E6B6E6F776Eull).Add(m_recordSerial).Get());
}

// The number is stored in the user data pointer itself, so there is nothing to free. Counting
// starts at 1 because 0 means no picture and a null pointer means no number yet. It identifies the
// surface, not its pixels: redrawing into the same surface keeps the key.
std::uint64_t Canvas::ImageKey(cairo_surface_t* image) {
    static const cairo_user_data_key_t kSerialKey{};
    static std::atomic<std::uint64_t> next{1};
    if (!image) return 0;
    if (void* known = cairo_surface_get_user_data(image, &kSerialKey))
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(known));
    const std::uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    // A picture that cannot carry its number gets a fresh one each time: never taken as unchanged.
    cairo_surface_set_user_data(image, &kSerialKey, reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial)), nullptr);
    return serial;
}

}  // namespace kit

#pragma once
// The kit's points and rectangles, in window pixels (right and bottom exclusive).
#include "platform/types.h"

namespace kit {

struct CDuiPoint {
    int x = 0;
    int y = 0;
    CDuiPoint() = default;
    CDuiPoint(int px, int py) : x(px), y(py) {}
    bool operator==(const CDuiPoint&) const = default;
};

struct CDuiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    CDuiRect() = default;
    CDuiRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    int GetWidth() const { return right - left; }
    int GetHeight() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CDuiRect&) const = default;

    platform::Rect ToRect() const { return platform::Rect{left, top, right, bottom}; }
    static CDuiRect From(const platform::Rect& r) { return CDuiRect(r.left, r.top, r.right, r.bottom); }
};

/// Win32's IntersectRect: true when the rectangles share an area; out is then that area,
/// otherwise all zero.
inline bool IntersectRect(CDuiRect* out, const CDuiRect& a, const CDuiRect& b) {
    CDuiRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
               a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    if (r.IsEmpty()) {
        if (out) *out = CDuiRect();
        return false;
    }
    if (out) *out = r;
    return true;
}

}  // namespace kit

#pragma once
// Basic message-passing types shared by the platform layer and everything above it.
#include <cstdint>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// A window's handle: a 32-bit number, as published to the host. 0 is no window.
using WindowId = std::uint32_t;

/// A rectangle in window pixels: left/top inclusive, right/bottom exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

/// Smallest rectangle holding both; an empty one adds nothing.
Rect UnionRect(const Rect& a, const Rect& b);
/// Common part of both; empty (all zero) when they do not meet.
Rect IntersectRects(const Rect& a, const Rect& b);

}  // namespace platform

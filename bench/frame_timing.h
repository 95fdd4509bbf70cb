#pragma once
// Plays a gift text through the real effect window, stage and effect on the headless backend and
// the virtual clock, and times every paint as the overlay composes it: clear, the effect's Paint
// and the banner, up to the frame handed to the backend.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/canvas.h"
#include "platform/types.h"

namespace bench {

struct FrameCost {
    std::int64_t composeNs = 0;  ///< WM_PAINT delivered -> frame presented
    std::int64_t floorNs = 0;    ///< clearing what the last frame drew + memcpy of the bytes this one wrote
    std::int64_t bytes = 0;      ///< bytes the drawing wrote (known only in an observed run)
    /// What the drawing covered in the frame, as non-overlapping rectangles (observed runs only).
    std::vector<platform::Rect> drawn;
};

struct PlayResult {
    std::vector<FrameCost> frames;
    bool ended = false;  ///< the window hid: the effect played to its end
    std::string error;
};

struct PlayOptions {
    /// Watch every draw to count the bytes it writes. Watching costs time, so an observed run
    /// counts and the timed runs use its counts.
    bool observe = false;
    /// Per paint, the bytes to copy for the floor; no floor measurement when null.
    const std::vector<std::int64_t>* floorBytes = nullptr;
    /// Per paint, what the floor clears first: what the paint before it drew.
    const std::vector<std::vector<platform::Rect>>* floorClears = nullptr;
    /// With observe: every paint's draws, in order (what another renderer is given to draw).
    std::vector<std::vector<kit::DrawRecord>>* draws = nullptr;
    /// The scale of the screen the window is drawn for.
    double scale = 1.0;
};

/// Plays text (the skin under root) until the window hides. The image cache is kept between
/// plays, as the process keeps it.
PlayResult PlayText(const std::string& root, const std::string& text, const PlayOptions& options);

/// Bytes a draw writes into its target: 4 x the area of its destination (the parallelogram of a
/// light) clipped to the clip box in force; 0 for a blit with alpha 0.
std::int64_t WrittenBytes(const kit::DrawRecord& record);

/// The parts of a width x height frame that boxes cover, as non-overlapping rectangles.
std::vector<platform::Rect> CoveredRects(const std::vector<platform::Rect>& boxes, int width, int height);

/// The floor for one frame of a frame-sized buffer (stride bytes a row, frameBytes in all): clear
/// the rectangles `clear`, then memcpy `bytes` into the frame (in frame-sized chunks). Returns the
/// nanoseconds it took.
std::int64_t MeasureFloor(std::size_t frameBytes, std::size_t stride, const std::vector<platform::Rect>& clear,
                          std::int64_t bytes);

}  // namespace bench

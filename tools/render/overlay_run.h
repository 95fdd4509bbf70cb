#pragma once
// Runs the real effect window, stage and effects on the headless backend and the virtual clock,
// and hands every presented frame on, numbered by the frame tick that preceded it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace render {

/// One frame as the overlay presents it: the whole window, premultiplied ARGB32 (cairo's layout),
/// rows top-down, stride = width.
struct Frame {
    int tick = 0;          ///< frame ticks delivered before this paint (0: the first paint)
    std::int64_t ms = 0;   ///< virtual time of the paint
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class FrameConsumer {
public:
    virtual ~FrameConsumer() = default;
    /// false when the frame could not be written (the run goes on; the error is kept).
    virtual bool Add(const Frame& frame) = 0;
    /// The run ended at endMs (when the window hid); false when the output could not be written.
    virtual bool Finish(std::int64_t endMs) = 0;
    virtual const std::string& Error() const = 0;
};

struct RunReport {
    int accepted = 0;
    int rejected = 0;
    int frames = 0;           ///< frames handed on
    int ticks = 0;            ///< frame ticks delivered
    std::int64_t endMs = 0;   ///< virtual time when the run ended
    bool ended = false;       ///< the window hid (or nothing was left to play) within the time limit
    std::string error;        ///< why it did not end
};

struct RunSettings {
    std::string resourcePath;  ///< the folder that plays the resource path
    std::vector<std::string> texts;
    double scale = 1.0;  ///< the scale of the screen the window is drawn for
    std::int64_t limitMs = 10 * 60 * 1000;  ///< a run that has not ended by then is stopped
    /// Each rejected text: its number (from 1), the text and the reason.
    std::function<void(int, const std::string&, const char*)> onRejected;
    /// Called after each frame is handed on.
    std::function<void(const Frame&)> onProgress;
};

/// Plays the texts; frames go to every consumer in order. Several paints after one tick give one
/// frame: the last, which is what stays on screen.
RunReport RunOverlay(const RunSettings& settings, const std::vector<FrameConsumer*>& consumers);

}  // namespace render

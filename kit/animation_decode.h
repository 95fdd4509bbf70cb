// Animations from files (animated WebP, Lottie JSON), decoded or rendered one frame at a time into
// premultiplied 32-bit pixels. Files come from a skin, which may be broken or hostile: the file and
// its header are checked against limits before any frame memory is allocated, and an animation
// holds at most its decoder's state and one or two frames, however many frames it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

struct AnimationLimits {
    std::size_t maxFileBytes = 32u << 20;    ///< an animated WebP larger than this is refused unread
    std::size_t maxLottieBytes = 4u << 20;   ///< a Lottie document larger than this is refused unread
    int maxDimension = 2048;                 ///< canvas width or height
    std::uint64_t maxPixels = 4u << 20;      ///< canvas width * height
    int maxFrames = 1000;                    ///< frames of one play
    std::int64_t maxPlayMs = 60000;          ///< one play's length
};
const AnimationLimits& DefaultAnimationLimits();

enum class AnimationFormat { WebP, Lottie };

/// The shortest time a frame is shown: a file asking less gets this.
constexpr int kMinFrameMs = 20;

struct AnimationOptions {
    /// A frame's duration when the file gives none (a WebP frame of duration 0, a Lottie document
    /// without a frame rate).
    int defaultFrameMs = 40;
    /// Lottie only: the box the document is rendered into, keeping its aspect (0: the document's size).
    int fitWidth = 0;
    int fitHeight = 0;
    /// Lottie only: the folder (ending in a separator) images beside the document are found in.
    std::string folder;
    /// Lottie only: the image asset (its "id") whose picture is replaced by replacement (premultiplied
    /// ARGB32, stride width), scaled to the asset's size and cut to the circle inscribed in it. An empty
    /// id, or no pixels: nothing is replaced.
    std::string replaceAsset;
    struct Picture {
        const std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
    } replacement;
};

class Animation {
public:
    virtual ~Animation() = default;

    /// The size of the frames Render produces.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameCount() const { return static_cast<int>(m_frameMs.size()); }
    /// Frame n's duration in ms (at least kMinFrameMs).
    int FrameMs(int n) const { return m_frameMs[static_cast<std::size_t>(n)]; }
    /// One play's length in ms.
    std::int64_t PlayMs() const;

    /// Makes frame n (0 ... FrameCount() - 1) the current frame; cheapest when the frames are asked
    /// in order, 0 again after the last. False when the frame can't be decoded.
    virtual bool Render(int n) = 0;
    /// The current frame: premultiplied ARGB32 (cairo's layout), rows top-down, stride Width() * 4;
    /// null before a Render succeeded. Valid until the next Render.
    virtual std::uint32_t* Pixels() = 0;
    /// The bytes this animation holds: the file, the decoder's state and its frames.
    virtual std::size_t HeldBytes() const = 0;

protected:
    int m_width = 0;
    int m_height = 0;
    std::vector<int> m_frameMs;
};

/// Opens an animation from a file's bytes: checks them against the limits (size, canvas, frames,
/// play length) and readies the decoder; no frame is decoded. Null with reason (short English words)
/// when refused.
std::unique_ptr<Animation> OpenAnimationData(std::vector<std::uint8_t> bytes, AnimationFormat format,
                                             const AnimationOptions& options, const AnimationLimits& limits,
                                             std::string& reason);
/// OpenAnimationData on the file at path (UTF-8), read defensively (regular files only, the format's
/// size limit checked before reading).
std::unique_ptr<Animation> OpenAnimationFile(const std::string& path, AnimationFormat format,
                                             const AnimationOptions& options, const AnimationLimits& limits,
                                             std::string& reason);
/// Whether Lottie documents can be played by this build.
bool LottieSupported();

namespace detail {
/// Lottie's part of OpenAnimationData (lottie_decode.cpp).
std::unique_ptr<Animation> OpenLottie(std::vector<std::uint8_t> bytes, const AnimationOptions& options,
                                      const AnimationLimits& limits, std::string& reason);
/// Fills frame durations from frame start times: frame n lasts start(n+1) - start(n), at least kMinFrameMs.
int ClampFrameMs(int ms, int defaultMs);
}  // namespace detail

}  // namespace kit

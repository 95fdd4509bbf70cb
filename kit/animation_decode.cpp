/*
 * Opens animated WebP and Lottie data as Animation objects under the caller's limits.
 * OpenAnimationFile reads a file within its format's byte cap and hands the bytes to
 * OpenAnimationData, which passes Lottie on to detail::OpenLottie and builds a WebPAnimation for
 * WebP. Open has to succeed before Render is called, and Render before Pixels gives a frame. A
 * refusal comes back as null with the cause in reason.
 */
#include "kit/animation_decode.h"

#include <bit>
#include <numeric>

#include <webp/demux.h>

#include "platform/file_read.h"

namespace kit {
namespace {

// libwebp writes premultiplied blue, green, red, alpha bytes: cairo's ARGB32 on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "frames are decoded in little-endian ARGB32");

// One frame at a time through libwebp's animation decoder: it holds the canvas being built and the
// previous canvas (for disposal), and the current frame is its canvas: two frames, whatever the length.
class WebPAnimation final : public Animation {
public:
    // m_decoder is still null when Open refused the data. It is deleted here, before the members
    // are destroyed, because it reads from m_bytes.
    ~WebPAnimation() override {
        if (m_decoder) WebPAnimDecoderDelete(m_decoder);
    }

    bool Open(std::vector<std::uint8_t> bytes, const AnimationOptions& options, const AnimationLimits& limits,
              std::string& reason) {
        // The bytes move into the member first: WebPData only points at them, and the decoder goes
        // on reading them long after Open returns.
        m_bytes = std::move(bytes);
        const WebPData data{m_bytes.data(), m_bytes.size()};
        // The demuxer reads chunk headers only: the canvas, the frame count and each frame's duration
        // are checked before the decoder allocates its canvases.
        WebPDemuxer* demux = WebPDemux(&data);
        if (!demux) {
            reason = "not a complete WebP file";
            return false;
        }
        const std::uint32_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
        const std::uint32_t h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
        const std::uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
        bool ok = true;
        // Zero sizes are ruled out first, then each side, then the area, multiplied in 64 bits so
        // that it cannot wrap. With the default limits 2048 x 2048 gives 4194304 pixels, exactly
        // maxPixels, and passes.
        if (w == 0 || h == 0 || frames == 0) {
            reason = "no frames";
            ok = false;
        } else if (w > static_cast<std::uint32_t>(limits.maxDimension) ||
                   h > static_cast<std::uint32_t>(limits.maxDimension) ||
                   static_cast<std::uint64_t>(w) * h > limits.maxPixels) {
            reason = "canvas over the limits";
            ok = false;
        } else if (frames > static_cast<std::uint32_t>(limits.maxFrames)) {
            reason = "too many frames";
            ok = false;
        }
        if (ok) {
            WebPIterator it;
            // The demuxer numbers frames from 1. If this first lookup fails, m_frameMs stays empty
            // and the count check below refuses the file.
            if (WebPDemuxGetFrame(demux, 1, &it)) {
                do {
                    m_frameMs.push_back(detail::ClampFrameMs(it.duration, options.defaultFrameMs));
                    ok = ok && it.complete;
                } while (WebPDemuxNextFrame(&it));
                WebPDemuxReleaseIterator(&it);
            }
            if (!ok) reason = "a frame is incomplete";
            if (ok && m_frameMs.size() != frames) {
                reason = "frames unreadable";
                ok = false;
            }
            // The sum is over the clamped durations, so frames of 0 ms count too: 1000 of them at
            // the default 40 ms make 40000 ms, within the default cap of 60000.
            if (ok && PlayMs() > limits.maxPlayMs) {
                reason = "plays too long";
                ok = false;
            }
        }
        WebPDemuxDelete(demux);
        if (!ok) return false;

        WebPAnimDecoderOptions opts;
        if (!WebPAnimDecoderOptionsInit(&opts)) {
            reason = "decoder unavailable";
            return false;
        }
        // The premultiplied form of BGRA, as Pixels promises its callers.
        opts.color_mode = MODE_bgrA;
        opts.use_threads = 0;
        m_decoder = WebPAnimDecoderNew(&data, &opts);
        if (!m_decoder) {
            reason = "not a decodable animation";
            return false;
        }
        m_width = static_cast<int>(w);
        m_height = static_cast<int>(h);
        return true;
    }

    // WebP frames build on the ones before them, so the decoder can only step forward or start
    // over. With m_next at 4, Render(6) decodes frames 4, 5 and 6, while Render(3) resets and
    // decodes 0 to 3 again, even though frame 3 was current. After the last frame m_next equals
    // FrameCount(), so asking for 0 resets as well.
    bool Render(int n) override {
        if (n < 0 || n >= FrameCount()) return false;
        if (n < m_next) {
            WebPAnimDecoderReset(m_decoder);
            m_next = 0;
        }
        while (m_next <= n) {
            std::uint8_t* buf = nullptr;
            int timestamp = 0;
            if (!WebPAnimDecoderGetNext(m_decoder, &buf, &timestamp) || !buf) {
                m_current = nullptr;
                m_next = FrameCount();  // a later call starts over
                return false;
            }
            m_current = reinterpret_cast<std::uint32_t*>(buf);
            ++m_next;
        }
        return true;
    }

    std::uint32_t* Pixels() override { return m_current; }

    // A 512 x 512 animation counts 2 * 512 * 512 * 4 = 2097152 bytes on top of its file, whatever
    // its frame count.
    std::size_t HeldBytes() const override {
        // The decoder's canvas and the previous canvas it keeps for disposal.
        return m_bytes.size() + 2 * static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4;
    }

private:
    std::vector<std::uint8_t> m_bytes;  // the decoder reads from it
    WebPAnimDecoder* m_decoder = nullptr;
    std::uint32_t* m_current = nullptr;
    int m_next = 0;  // the frame the decoder gives next
};

}  // namespace

const AnimationLimits& DefaultAnimationLimits() {
    static const AnimationLimits limits;
    return limits;
}

// The 64-bit start value makes the whole sum 64-bit; long frame durations could overflow an int.
std::int64_t Animation::PlayMs() const {
    return std::accumulate(m_frameMs.begin(), m_frameMs.end(), std::int64_t{0});
}

// The default is clamped too. With a default of 40, 0 gives 40, 5 gives 20 and 100 stays 100; with
// a default of 10, 0 gives 20.
int detail::ClampFrameMs(int ms, int defaultMs) {
    if (ms <= 0) ms = defaultMs;
    return ms < kMinFrameMs ? kMinFrameMs : ms;
}

std::unique_ptr<Animation> OpenAnimationData(std::vector<std::uint8_t> bytes, AnimationFormat format,
                                             const AnimationOptions& options, const AnimationLimits& limits,
                                             std::string& reason) {
    try {
        if (bytes.empty()) {
            reason = "empty file";
            return nullptr;
        }
        // Lottie leaves here before the WebP size check, since it has its own cap, maxLottieBytes,
        // in the limits passed along.
        if (format == AnimationFormat::Lottie) return detail::OpenLottie(std::move(bytes), options, limits, reason);
        if (bytes.size() > limits.maxFileBytes) {
            reason = "file too large";
            return nullptr;
        }
        auto anim = std::make_unique<WebPAnimation>();
        if (!anim->Open(std::move(bytes), options, limits, reason)) return nullptr;
        return anim;
    } catch (...) {  // allocation failure
        reason = "out of memory";
        return nullptr;
    }
}

std::unique_ptr<Animation> OpenAnimationFile(const std::string& path, AnimationFormat format,
                                             const AnimationOptions& options, const AnimationLimits& limits,
                                             std::string& reason) {
    std::vector<std::uint8_t> bytes;
    const std::size_t cap = format == AnimationFormat::Lottie ? limits.maxLottieBytes : limits.maxFileBytes;
    // A NUL inside the string would end the path early in a C file call, so that a different file
    // could be opened.
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = "can't open";
        return nullptr;
    }
    try {
        switch (platform::ReadRegularFile(path, cap, bytes)) {
            case platform::FileReadStatus::Ok:
                break;
            case platform::FileReadStatus::CantOpen:
                reason = "can't open";
                return nullptr;
            case platform::FileReadStatus::NotRegularFile:
                reason = "not a regular file";
                return nullptr;
            case platform::FileReadStatus::TooLarge:
                reason = "file too large";
                return nullptr;
            case platform::FileReadStatus::Unreadable:
                reason = "read error";
                return nullptr;
        }
    } catch (...) {
        reason = "out of memory";
        return nullptr;
    }
    AnimationOptions withFolder = options;
    // A folder set by the caller wins. Otherwise the file's own folder is used with its separator
    // kept: "skin/a/gift.json" gives "skin/a/", and a bare file name leaves it empty.
    if (withFolder.folder.empty()) {
        const std::size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) withFolder.folder = path.substr(0, slash + 1);
    }
    return OpenAnimationData(std::move(bytes), format, withFolder, limits, reason);
}

}  // namespace kit

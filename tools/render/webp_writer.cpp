/*
 * Encodes a run's frames into one animated WebP and writes it out at the end. Add creates the
 * encoder on the first frame, whose size then binds the later ones, and feeds it one picture per
 * call; Finish gives the last frame its duration, assembles the animation and only then opens the
 * file. The first failure stays in m_error, after which both methods return false at once.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "tools/render/frame_writers.h"

namespace render {

namespace {

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(data, 1, size, f) == size;
    // Saved because fclose may change errno before the message is built.
    const int savedErrno = errno;
    // The result matters: buffered bytes may reach the disk only here, so a full disk can show up
    // as a failed close after a fwrite that succeeded.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
        error = "cannot write " + path + ": " + std::strerror(wrote ? errno : savedErrno);
        return false;
    }
    return true;
}

}  // namespace

// The encoder is null when no frame got as far as creating it.
WebPWriter::~WebPWriter() {
    if (m_enc) WebPAnimEncoderDelete(m_enc);
}

bool WebPWriter::Add(const Frame& frame) {
    if (!m_error.empty()) return false;
    // Times must rise strictly because a frame lasts until the next one's time: one at 80 followed
    // by one at 200 shows for 120 ms. The upper limit is there because the encoder takes the time
    // as an int.
    if (frame.ms > std::numeric_limits<int>::max() || frame.ms <= m_lastMs) {
        m_error = "frame times out of order for the WebP";
        return false;
    }
    // Created this late because the canvas size is known only from the first frame.
    if (!m_enc) {
        WebPAnimEncoderOptions opts;
        if (!WebPAnimEncoderOptionsInit(&opts)) {
            m_error = "the WebP library does not match its headers";
            return false;
        }
        opts.anim_params.loop_count = 0;           // loops forever
        opts.anim_params.bgcolor = 0x00000000;     // transparent, like the overlay where nothing is drawn
        m_enc = WebPAnimEncoderNew(frame.width, frame.height, &opts);
        if (!m_enc) {
            m_error = "cannot start the WebP encoder";
            return false;
        }
        m_width = frame.width;
        m_height = frame.height;
    }
    if (frame.width != m_width || frame.height != m_height) {
        m_error = "frame size changed during the run";
        return false;
    }

    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        m_error = "the WebP library does not match its headers";
        return false;
    }
    if (m_quality < 0) {
        config.lossless = 1;
        // The least effort: the pixels are exact whatever it is, and it encodes about six times
        // faster than the defaults for a third more bytes.
        config.quality = 0;
        config.method = 0;
        config.exact = 1;     // keep the colour under transparent pixels as the PNGs have it
    } else {
        config.lossless = 0;
        // Here quality means fidelity, whereas in lossless mode the same field sets the effort. A
        // quality of 0 is still lossy, as only negative values choose lossless.
        config.quality = static_cast<float>(m_quality);
        config.method = 4;
    }

    WebPPicture pic;
    if (!WebPPictureInit(&pic)) {
        m_error = "the WebP library does not match its headers";
        return false;
    }
    // Must be set before WebPPictureAlloc, which goes by it to allocate the argb buffer that the
    // loop below fills.
    pic.use_argb = 1;
    pic.width = frame.width;
    pic.height = frame.height;
    if (!WebPPictureAlloc(&pic)) {
        m_error = "out of memory for a WebP frame";
        return false;
    }
    // Source rows are packed at the frame's width, while the picture's rows are argb_stride apart,
    // so each row's start is computed separately. WebP stores straight alpha: premultiplied
    // 0x80800000 stands for 0x80FF0000.
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* src = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
        std::uint32_t* dst = pic.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.argb_stride);
        for (int x = 0; x < frame.width; ++x) dst[x] = Unpremultiply(src[x]);
    }
    const bool ok = WebPAnimEncoderAdd(m_enc, &pic, static_cast<int>(frame.ms), &config) != 0;
    // Freed before the result is looked at, so a failed frame releases its buffer too.
    WebPPictureFree(&pic);
    if (!ok) {
        m_error = std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(m_enc);
        return false;
    }
    m_lastMs = frame.ms;
    return true;
}

bool WebPWriter::Finish(std::int64_t endMs) {
    if (!m_error.empty()) return false;
    if (!m_enc) {
        m_error = "no frame to write to " + m_file;
        return false;
    }
    // A run in which nothing played ends where it began: its one frame still needs a duration.
    if (endMs <= m_lastMs) endMs = m_lastMs + 40;
    // A null frame adds no picture and only marks the end time. With the last frame at 200, an
    // endMs of 230 shows it for 30 ms, and an endMs of 200 has become 240 above.
    if (endMs > std::numeric_limits<int>::max() || !WebPAnimEncoderAdd(m_enc, nullptr, static_cast<int>(endMs), nullptr)) {
        m_error = std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(m_enc);
        return false;
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(m_enc, &data)) {
        m_error = std::string("WebP assembly failed: ") + WebPAnimEncoderGetError(m_enc);
        return false;
    }
    // Passing m_error makes a failed write stick like the other failures. The data is released
    // only afterwards, whatever the result.
    const bool ok = WriteWholeFile(m_file, data.bytes, data.size, m_error);
    WebPDataClear(&data);
    return ok;
}

}  // namespace render

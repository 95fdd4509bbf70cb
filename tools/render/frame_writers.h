#pragma once
// Where the frames of a run go: a folder of PNGs, an animated WebP, a contact sheet.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/overlay_run.h"

struct WebPAnimEncoder;

namespace render {

/// Premultiplied ARGB32 to straight alpha, rounded as cairo's PNG writer rounds.
inline std::uint32_t Unpremultiply(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    const std::uint32_t r = ((((p >> 16) & 0xFF) * 255) + a / 2) / a;
    const std::uint32_t g = ((((p >> 8) & 0xFF) * 255) + a / 2) / a;
    const std::uint32_t b = (((p & 0xFF) * 255) + a / 2) / a;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

/// Writes premultiplied ARGB32 pixels (stride = width) as an 8-bit PNG: RGBA with straight alpha,
/// or RGB when withAlpha is false. false with a message when the file can't be written.
bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, bool withAlpha,
              std::string& error);

/// Creates dir and any missing parents; false with errno set when that fails.
bool MakeDirectories(const std::string& dir);

/// DIR/frame-NNNN.png, one per frame, named by its tick.
class PngFrameWriter final : public FrameConsumer {
public:
    explicit PngFrameWriter(std::string dir) : m_dir(std::move(dir)) {}
    /// Makes the folder and removes frame files of an earlier run; false when it can't.
    bool Prepare();
    bool Add(const Frame& frame) override;
    bool Finish(std::int64_t endMs) override;
    const std::string& Error() const override { return m_error; }
    int Written() const { return m_written; }

private:
    std::string m_dir;
    std::string m_error;
    int m_written = 0;
};

/// One looping animated WebP; each frame lasts until the next one's time, the last until the end.
class WebPWriter final : public FrameConsumer {
public:
    /// quality < 0: lossless.
    WebPWriter(std::string file, int quality) : m_file(std::move(file)), m_quality(quality) {}
    ~WebPWriter() override;
    WebPWriter(const WebPWriter&) = delete;
    WebPWriter& operator=(const WebPWriter&) = delete;
    bool Add(const Frame& frame) override;
    bool Finish(std::int64_t endMs) override;
    const std::string& Error() const override { return m_error; }

private:
    std::string m_file;
    int m_quality;
    WebPAnimEncoder* m_enc = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_lastMs = -1;
    std::string m_error;
};

/// What the sheet's thumbnails are drawn over.
enum class SheetBackground { Checker, Desktop };

/// Every Nth frame scaled down over a checkerboard or a made-up desktop, labelled with its tick,
/// in one PNG.
class ContactSheet final : public FrameConsumer {
public:
    /// every 0: chosen so the sheet keeps at most kAutoCells frames.
    ContactSheet(std::string file, int every, SheetBackground background = SheetBackground::Checker);
    bool Add(const Frame& frame) override;
    bool Finish(std::int64_t endMs) override;
    const std::string& Error() const override { return m_error; }

    static constexpr int kScale = 5;       ///< thumbnails are 1/5 of the window (200 x 140)
    static constexpr int kAutoCells = 48;
    static constexpr int kMaxCells = 400;  ///< an explicit --every is raised to stay within this
    static constexpr int kColumns = 8;
    int Every() const { return m_every; }

private:
    struct Cell {
        int tick;
        int index;
        int width, height;
        std::vector<std::uint32_t> pixels;  // premultiplied
    };
    void Thin();

    std::string m_file;
    int m_every;
    bool m_auto;
    SheetBackground m_background;
    int m_index = 0;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    std::vector<Cell> m_cells;
    std::string m_error;
};

}  // namespace render

/*
 * Collects shrunken copies of a run of frames and writes them as one labelled grid to a PNG. Add
 * numbers the frames as they come, keeps those whose index is a multiple of the current step, and
 * has Thin double the step when too many cells pile up, which bounds the memory used. Finish takes
 * the grid's cell size from the first kept cell, blends each cell over a checkerboard or a
 * shrunken desktop, and prints its tick below. Frame pixels are premultiplied, with alpha in the
 * top byte.
 */
#include <algorithm>
#include <cstring>

#include "tools/common/desktop_backdrop.h"
#include "tools/render/frame_writers.h"

namespace render {

namespace {

// Sizes are in sheet pixels, except kGlyphW and kGlyphH, which count bitmap dots before
// kGlyphScale enlarges them.
constexpr int kMargin = 8;
constexpr int kLabelGap = 4;
constexpr int kGlyphScale = 2;
constexpr int kGlyphW = 3;
constexpr int kGlyphH = 5;
constexpr int kLabelH = kGlyphH * kGlyphScale;
constexpr int kChecker = 10;
// Plain 0xRRGGBB with a zero top byte, the same form that Over returns.
constexpr std::uint32_t kBackground = 0x303030;
constexpr std::uint32_t kLabelColour = 0xF0F0F0;

// A 3 x 5 bitmap of each digit, row by row, three bits a row: drawn by hand so that the sheet's
// bytes depend on no installed font.
constexpr unsigned short kDigits[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111,
};

// Box-filtered premultiplied average of each scale x scale block.
std::vector<std::uint32_t> Shrink(const Frame& f, int scale, int& w, int& h) {
    // The division drops leftover columns and rows: at scale 4, a width of 103 gives 25 cells and
    // the last 3 pixels are ignored.
    w = f.width / scale;
    h = f.height / scale;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const std::uint32_t n = static_cast<std::uint32_t>(scale * scale);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < scale; ++dy) {
                const std::uint32_t* row = f.pixels.data() +
                                           static_cast<std::size_t>(y * scale + dy) * static_cast<std::size_t>(f.width) +
                                           static_cast<std::size_t>(x * scale);
                for (int dx = 0; dx < scale; ++dx) {
                    const std::uint32_t p = row[dx];
                    // Channels can be summed separately because the colour is premultiplied: a
                    // transparent pixel adds nothing, so edges don't pick up a dark or stray tint.
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            std::uint32_t p = 0;
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3. The result can't
            // exceed 255, so no channel spills into the next.
            for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = p;
        }
    }
    return out;
}

// Premultiplied source over an opaque destination.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t inv = 255 - (src >> 24);
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t s = (src >> (8 * c)) & 0xFF;
        const std::uint32_t d = (dst >> (8 * c)) & 0xFF;
        // For 0x80400000 over white, inv is 127: red is 64 + 127 = 191, green and blue are 127,
        // giving 0xBF7F7F. The cap keeps a colour larger than its alpha from spilling into the
        // next channel.
        out |= std::min<std::uint32_t>(255, s + (d * inv + 127) / 255) << (8 * c);
    }
    return out;
}

// Draws without clipping, so the digits have to fit on the sheet. value must not be negative, as
// only digits have a bitmap.
void DrawNumber(std::uint32_t* px, int stride, int x0, int y0, int value) {
    const std::string text = std::to_string(value);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned bits = kDigits[text[i] - '0'];
        // Each digit advances by its three dots plus one blank, doubled: 8 pixels.
        const int gx = x0 + static_cast<int>(i) * (kGlyphW + 1) * kGlyphScale;
        for (int r = 0; r < kGlyphH; ++r) {
            for (int c = 0; c < kGlyphW; ++c) {
                // The top left dot is the highest bit, 14, and the bottom right one is bit 0.
                if (!((bits >> ((kGlyphH - 1 - r) * kGlyphW + (kGlyphW - 1 - c))) & 1u)) continue;
                for (int sy = 0; sy < kGlyphScale; ++sy)
                    for (int sx = 0; sx < kGlyphScale; ++sx)
                        px[(y0 + r * kGlyphScale + sy) * stride + gx + c * kGlyphScale + sx] = kLabelColour;
            }
        }
    }
}

}  // namespace

// A step of 0 or less selects automatic mode, which starts by keeping every frame and thins to
// kAutoCells. A given step is kept until kMaxCells is exceeded. m_every is at least 1 either way,
// so the modulo in Add is defined.
ContactSheet::ContactSheet(std::string file, int every, SheetBackground background)
    : m_file(std::move(file)), m_every(every > 0 ? every : 1), m_auto(every <= 0), m_background(background) {}

void ContactSheet::Thin() {
    // Doubling N keeps exactly the frames that a sheet with that N from the start would keep.
    while (static_cast<int>(m_cells.size()) > (m_auto ? kAutoCells : kMaxCells)) {
        m_every *= 2;
        // Going from step 1 to 2 turns indices 0 to 4 into 0, 2, 4. Index 0 is a multiple of any
        // step, so the first frame survives and stays at the front.
        std::erase_if(m_cells, [this](const Cell& c) { return c.index % m_every != 0; });
    }
}

bool ContactSheet::Add(const Frame& frame) {
    // Skipped frames are counted too, because the step applies to positions in the whole run.
    const int index = m_index++;
    if (index % m_every != 0) return true;
    // Records the full size before shrinking, which Finish needs for drawing the desktop.
    if (m_cells.empty()) {
        m_frameWidth = frame.width;
        m_frameHeight = frame.height;
    }
    Cell cell;
    cell.tick = frame.tick;
    cell.index = index;
    cell.pixels = Shrink(frame, kScale, cell.width, cell.height);
    m_cells.push_back(std::move(cell));
    Thin();
    return true;
}

bool ContactSheet::Finish(std::int64_t /*endMs*/) {
    if (m_cells.empty()) {
        m_error = "no frame to put on " + m_file;
        return false;
    }
    const int cellW = m_cells.front().width;
    const int cellH = m_cells.front().height;
    const int count = static_cast<int>(m_cells.size());
    // A run shorter than one row gets a narrower sheet instead of empty columns.
    const int cols = std::min(kColumns, count);
    // Rounds up: 7 cells in 5 columns need 2 rows.
    const int rows = (count + cols - 1) / cols;
    const int pitchX = cellW + kMargin;
    const int pitchY = cellH + kLabelGap + kLabelH + kMargin;
    // Each pitch includes the margin after its cell, so one more margin is added in front: three
    // cells 100 wide give 8 + 3 * 108 = 332.
    const int width = kMargin + cols * pitchX;
    const int height = kMargin + rows * pitchY;

    const int stride = width;
    std::vector<std::uint32_t> sheet(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBackground);
    std::uint32_t* px = sheet.data();

    // The desktop is drawn at the window's size and shrunk like the frames, so that both keep
    // the same proportions of detail.
    std::vector<std::uint32_t> desktop;
    if (m_background == SheetBackground::Desktop) {
        Frame full;
        full.width = m_frameWidth;
        full.height = m_frameHeight;
        full.pixels.resize(static_cast<std::size_t>(full.width) * static_cast<std::size_t>(full.height));
        desktop_backdrop::Draw(full.pixels.data(), full.width, full.height, full.width);
        int w = 0, h = 0;
        // The first frame's size and the same scale make this exactly cellW by cellH, which the
        // lookup below relies on.
        desktop = Shrink(full, kScale, w, h);
    }

    for (int i = 0; i < count; ++i) {
        const Cell& c = m_cells[static_cast<std::size_t>(i)];
        const int x0 = kMargin + (i % cols) * pitchX;
        const int y0 = kMargin + (i / cols) * pitchY;
        // A later frame may differ in size: a larger one is cropped at the right and bottom, a
        // smaller one leaves the sheet's background showing.
        for (int y = 0; y < std::min(cellH, c.height); ++y) {
            for (int x = 0; x < std::min(cellW, c.width); ++x) {
                // Counted from the cell's own corner, so each cell starts with a light square.
                const bool light = ((x / kChecker) + (y / kChecker)) % 2 == 0;
                const std::uint32_t under =
                    desktop.empty() ? (light ? 0xFFFFFF : 0xC8C8C8)
                                    : desktop[static_cast<std::size_t>(y) * static_cast<std::size_t>(cellW) +
                                              static_cast<std::size_t>(x)];
                px[(y0 + y) * stride + x0 + x] =
                    Over(c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                                  static_cast<std::size_t>(x)],
                         under);
            }
        }
        // The label is the frame's tick, not its index in the run.
        DrawNumber(px, stride, x0, y0 + cellH + kLabelGap, c.tick);
    }
    return WritePng(m_file, sheet.data(), width, height, false, m_error);
}

}  // namespace render

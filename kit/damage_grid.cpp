/*
 * Keeps track, tile by tile, of which parts of a canvas were drawn or changed, and turns that into
 * rectangles to work on. Pixel rectangles are cut to the canvas and widened to whole tiles;
 * DamageGrid stores them as one bit per tile, 64 columns to a word, and gives them back in pixels
 * through Rects or Boxes. TileKeys holds a 64-bit key per tile instead, folded from the drawings
 * that reach it, and writes its findings into a DamageGrid. Reset sets the size and must come
 * before marking, and grids or keys used together need the same size.
 */
#include "kit/damage_grid.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kit {

// Sizes round up so that a partial tile at the right or bottom edge still counts: a width of kTile
// + 1 has 2 columns, and 65 columns take 2 words. Negative sizes become 0. Every mark is lost.
void DamageGrid::Reset(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    const int cols = (m_width + kTile - 1) / kTile;
    m_rows = (m_height + kTile - 1) / kTile;
    m_words = (cols + 63) / 64;
    m_bits.assign(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_words), 0);
    m_any = false;
}

void DamageGrid::Clear() {
    // m_any is false only while all bits are zero, so an unmarked grid needs no fill.
    if (!m_any) return;
    std::fill(m_bits.begin(), m_bits.end(), 0);
    m_any = false;
}

// Gives inclusive tile bounds. The - 1 keeps a rectangle that ends exactly on a tile border out of
// the next tile: right == kTile gives column 0. A rectangle wholly off the canvas yields the empty
// span.
DamageGrid::Span DamageGrid::SpanOf(const platform::Rect& r) const {
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top) return Span{};
    return Span{top / kTile, (bottom - 1) / kTile, left / kTile, (right - 1) / kTile, false};
}

// Gives the bits of word w that the span covers; w must lie between c0 / 64 and c1 / 64. For
// columns 3 to 5 in word 0, (1 << 6) - 1 = 63 without the low 7 leaves 56, which is bits 3, 4 and
// 5. A span that reaches bit 63 is handled apart because shifting a 64-bit value by 64 is
// undefined.
std::uint64_t DamageGrid::WordMask(const Span& s, int w) {
    const int lo = std::max(s.c0 - w * 64, 0), hi = std::min(s.c1 - w * 64, 63);
    return (hi == 63 ? ~0ull : (1ull << (hi + 1)) - 1) & ~((1ull << lo) - 1);
}

// A tile that r only partly covers is marked whole, so the grid may claim more than was drawn but
// not less.
void DamageGrid::Add(const platform::Rect& r) {
    const Span s = SpanOf(r);
    if (s.empty) return;
    for (int row = s.r0; row <= s.r1; ++row)
        for (int w = s.c0 / 64; w <= s.c1 / 64; ++w) Word(row, w) |= WordMask(s, w);
    m_any = true;
}

bool DamageGrid::Any(const platform::Rect& r) const {
    const Span s = SpanOf(r);
    if (!m_any || s.empty) return false;
    for (int row = s.r0; row <= s.r1; ++row)
        for (int w = s.c0 / 64; w <= s.c1 / 64; ++w)
            if (Word(row, w) & WordMask(s, w)) return true;
    return false;
}

// An empty or off-canvas rectangle counts as fully marked, whereas Any answers false for it.
bool DamageGrid::All(const platform::Rect& r) const {
    const Span s = SpanOf(r);
    if (s.empty) return true;
    for (int row = s.r0; row <= s.r1; ++row)
        for (int w = s.c0 / 64; w <= s.c1 / 64; ++w)
            if ((Word(row, w) & WordMask(s, w)) != WordMask(s, w)) return false;
    return true;
}

// Calls f(c0, c1) for each unbroken run of marked tiles in the row, from left to right, with c1
// exclusive. Boxes relies on that order. The scan also covers the unused bits of the last word,
// which stay zero because SpanOf cuts to the canvas.
template <class F>
void DamageGrid::EachRun(int row, F&& f) const {
    const int cols = m_words * 64;
    for (int c = 0; c < cols;) {
        // The next marked tile, then the end of its run.
        const int w = c / 64;
        // Hides the columns before c, so tiles already reported are not found again; an empty rest
        // skips to the next word.
        const std::uint64_t set = Word(row, w) & (~0ull << (c % 64));
        if (!set) {
            c = (w + 1) * 64;
            continue;
        }
        const int c0 = w * 64 + std::countr_zero(set);
        // The end is sought tile by tile across word borders, so a run over columns 60 to 70 is
        // reported once.
        int c1 = c0;
        while (c1 < cols && (Word(row, c1 / 64) >> (c1 % 64) & 1)) ++c1;
        f(c0, c1);
        c = c1;
    }
}

// Both grids must have been Reset to the same size; if their word counts differ, nothing is
// merged.
void DamageGrid::Merge(const DamageGrid& other) {
    if (!other.m_any || other.m_bits.size() != m_bits.size()) return;
    for (std::size_t i = 0; i < m_bits.size(); ++i) m_bits[i] |= other.m_bits[i];
    m_any = true;
}

// Covers the marked tiles exactly, with rectangles that do not overlap. It sweeps down the rows
// and lets a rectangle grow while the next row has a run with the same two ends: columns 2 to 4 in
// rows 0 and 1 give one rectangle, and a run of 2 to 5 in row 2 starts another.
void DamageGrid::Rects(std::vector<platform::Rect>& out) const {
    out.clear();
    if (!m_any) return;
    // Rectangles still open at the row above, as column runs [c0, c1) with their first row.
    struct Open {
        int c0, c1, top;
        bool extended;
    };
    std::vector<Open> open;
    // endRow is exclusive. The cut to the canvas size trims the partial tiles at the right and
    // bottom edges.
    auto close = [&](const Open& o, int endRow) {
        out.push_back(platform::Rect{o.c0 * kTile, o.top * kTile, std::min(o.c1 * kTile, m_width),
                                     std::min(endRow * kTile, m_height)});
    };
    // The extra pass at row == m_rows has no runs, so it closes whatever is still open at the
    // bottom.
    for (int row = 0; row <= m_rows; ++row) {
        for (Open& o : open) o.extended = false;
        std::vector<Open> fresh;
        if (row < m_rows) {
            EachRun(row, [&](int c0, int c1) {
                auto same = std::find_if(open.begin(), open.end(),
                                         [&](const Open& o) { return o.c0 == c0 && o.c1 == c1; });
                if (same != open.end())
                    same->extended = true;
                else
                    fresh.push_back(Open{c0, c1, row, true});
            });
        }
        for (const Open& o : open)
            if (!o.extended) close(o, row);
        open.erase(std::remove_if(open.begin(), open.end(), [](const Open& o) { return !o.extended; }), open.end());
        open.insert(open.end(), fresh.begin(), fresh.end());
    }
}

// Gives a few larger boxes that may take in unmarked tiles, unlike Rects. Touching runs are joined
// into groups, each group becomes its bounding box, and boxes are then merged while that is cheap.
// The result never overlaps, since an overlapping pair is always merged.
void DamageGrid::Boxes(std::vector<platform::Rect>& out) const {
    out.clear();
    if (!m_any) return;
    // The runs of marked tiles in each row; runs of neighbouring rows that touch (diagonally
    // too) belong to one group.
    struct Run {
        int row, c0, c1;  // columns [c0, c1)
        std::size_t parent;
    };
    // Kept between calls to reuse its memory, hence the clear.
    thread_local std::vector<Run> runs;
    runs.clear();
    // Finds the first run of a group by following parent links, shortening the chain on the way so
    // that later lookups are quick.
    const auto root = [](std::size_t i) {
        while (runs[i].parent != i) i = runs[i].parent = runs[runs[i].parent].parent;
        return i;
    };
    std::size_t prevBegin = 0, prevEnd = 0;
    for (int row = 0; row < m_rows; ++row) {
        const std::size_t begin = runs.size();
        EachRun(row, [&](int c0, int c1) { runs.push_back(Run{row, c0, c1, runs.size()}); });
        if (prevEnd > prevBegin) {
            // Both rows are sorted by column, so one walk along the two finds every touching pair.
            for (std::size_t i = begin, j = prevBegin; i < runs.size() && j < prevEnd;) {
                // The comparison is strict because c1 is exclusive: a run ending at c1 = 4 covers
                // up to column 3 and touches a run starting at 4 diagonally, but not one starting
                // at 5.
                if (runs[j].c1 < runs[i].c0) {
                    ++j;
                } else if (runs[i].c1 < runs[j].c0) {
                    ++i;
                } else {
                    const std::size_t a = root(i), b = root(j);
                    // The lower index becomes the root, so parent links only lead backwards and
                    // cannot form a loop.
                    if (a != b) runs[std::max(a, b)].parent = std::min(a, b);
                    // Whichever ends first can touch nothing further on.
                    if (runs[i].c1 < runs[j].c1)
                        ++i;
                    else
                        ++j;
                }
            }
        }
        // A row without runs leaves this range empty, so groups do not join across a gap.
        prevBegin = begin;
        prevEnd = runs.size();
    }
    // The bounds of each group, in tiles.
    std::vector<platform::Rect> boxes;
    thread_local std::vector<std::size_t> slot;
    // Maps a group's root to its place in boxes; SIZE_MAX means it has no box yet.
    slot.assign(runs.size(), SIZE_MAX);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t r = root(i);
        const platform::Rect box{runs[i].c0, runs[i].row, runs[i].c1, runs[i].row + 1};
        if (slot[r] == SIZE_MAX) {
            slot[r] = boxes.size();
            boxes.push_back(box);
        } else {
            boxes[slot[r]] = platform::UnionRect(boxes[slot[r]], box);
        }
    }
    // Scattered specks (dozens of groups): one box, rather than a long search for the best pairs.
    if (boxes.size() > 32) {
        for (std::size_t i = 1; i < boxes.size(); ++i) boxes[0] = platform::UnionRect(boxes[0], boxes[i]);
        boxes.resize(1);
    }
    // Merge the pair whose common box adds the least, while that is at most a quarter of it (or
    // there are too many boxes, or they overlap).
    const auto area = [](const platform::Rect& r) { return static_cast<long>(r.Width()) * r.Height(); };
    // Each round tries every pair and merges the one with the least waste, in tiles. Two 2x2 boxes
    // one column apart share a 5x2 box: waste 10 - 8 = 2, and 2 * 4 <= 10, so they merge. Two
    // columns apart the box is 6x2: waste 4, and 16 > 12, so they stay apart unless there are more
    // than kMaxBoxes.
    while (boxes.size() > 1) {
        std::size_t bi = 0, bj = 0;
        long best = 0;
        bool any = false;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const long both = area(platform::UnionRect(boxes[i], boxes[j]));
                // Overlapping boxes always merge: a box is drawn whole, over nothing drawn before.
                const long waste = !platform::IntersectRects(boxes[i], boxes[j]).Empty()
                                       ? -1
                                       : std::max(0L, both - area(boxes[i]) - area(boxes[j]));
                if (!any || waste < best) {
                    any = true;
                    best = waste;
                    bi = i;
                    bj = j;
                }
            }
        const platform::Rect merged = platform::UnionRect(boxes[bi], boxes[bj]);
        // An overlapping pair has waste -1, which is the least possible and can never meet this
        // test, so the loop cannot stop while an overlap remains.
        if (boxes.size() <= kMaxBoxes && best * 4 > area(merged)) break;
        boxes[bi] = merged;
        // bj is always greater than bi, so erasing it leaves the merged box in place.
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    // Up to here the boxes are in tiles; now they become pixels, cut to the canvas.
    for (const platform::Rect& b : boxes)
        out.push_back(platform::Rect{b.left * kTile, b.top * kTile, std::min(b.right * kTile, m_width),
                                     std::min(b.bottom * kTile, m_height)});
}

// Key 0 stands for a tile that nothing was drawn into.
void TileKeys::Reset(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_cols = (m_width + kTile - 1) / kTile;
    m_rows = (m_height + kTile - 1) / kTile;
    m_keys.assign(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols), 0);
}

void TileKeys::Clear() { std::fill(m_keys.begin(), m_keys.end(), 0); }

// Mixes key into every tile that r reaches. The final + 1 matters for a key of 0 folded into an
// untouched tile: the product is 0, but the tile becomes 1 and so still counts as drawn.
void TileKeys::Fold(const platform::Rect& r, std::uint64_t key) {
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top) return;
    const int c0 = left / kTile, c1 = (right - 1) / kTile;  // inclusive
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row) {
        std::uint64_t* keys = &m_keys[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols)];
        // Order matters: the same drawings in another order are another picture.
        for (int c = c0; c <= c1; ++c) keys[c] = (std::rotl(keys[c], 23) ^ key) * 0x9E3779B97F4A7C15ull + 1;
    }
}

// Adds to out the tiles within r whose key is not 0, whole tiles even where r covers only part.
// Marks already in out stay.
void TileKeys::MarkDrawn(const platform::Rect& r, DamageGrid& out) const {
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top) return;
    const int c0 = left / kTile, c1 = (right - 1) / kTile;  // inclusive
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row) {
        const std::uint64_t* keys = &m_keys[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols)];
        for (int c = c0; c <= c1;) {
            if (!keys[c]) {
                ++c;
                continue;
            }
            // Neighbouring tiles are gathered so that one Add covers the whole run.
            const int from = c;
            while (c <= c1 && keys[c]) ++c;
            out.Add(platform::Rect{from * kTile, row * kTile, c * kTile, (row + 1) * kTile});
        }
    }
}

// Adds to out each tile whose key differs, including one drawn on one side and empty on the other.
// Keys of different sizes cannot be compared tile by tile, so then the whole canvas counts as
// changed.
void TileKeys::Differences(const TileKeys& other, DamageGrid& out) const {
    if (other.m_keys.size() != m_keys.size()) {
        out.Add(platform::Rect{0, 0, m_width, m_height});
        return;
    }
    for (int row = 0; row < m_rows; ++row) {
        const std::uint64_t* mine = &m_keys[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols)];
        const std::uint64_t* theirs = &other.m_keys[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols)];
        for (int c = 0; c < m_cols;) {
            if (mine[c] == theirs[c]) {
                ++c;
                continue;
            }
            const int c0 = c;
            while (c < m_cols && mine[c] != theirs[c]) ++c;
            out.Add(platform::Rect{c0 * kTile, row * kTile, c * kTile, (row + 1) * kTile});
        }
    }
}

}  // namespace kit

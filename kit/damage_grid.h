#pragma once
// Which parts of a frame were drawn, as a grid of 16 x 16 pixel tiles: the paint manager clears
// only what the previous frame drew and presents only what either frame drew, so a frame costs
// what its moving parts cost rather than what the window's area costs.
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace kit {

class DamageGrid {
public:
    static constexpr int kTile = 16;

    /// Sizes the grid for a width x height frame, nothing marked.
    void Reset(int width, int height);
    /// Nothing marked.
    void Clear();
    bool Empty() const { return !m_any; }
    /// Marks every tile r touches (clipped to the frame).
    void Add(const platform::Rect& r);
    /// True when a tile r touches (clipped to the frame) is marked.
    bool Any(const platform::Rect& r) const;
    /// Marks what other marks too (a grid of the same size).
    void Merge(const DamageGrid& other);
    /// The marked tiles as rectangles in pixels, clipped to the frame, none overlapping: the runs
    /// of each row of tiles, a run merged with the one above when both span the same columns.
    void Rects(std::vector<platform::Rect>& out) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_rows = 0;
    int m_words = 0;  // 64 tiles a word
    std::vector<std::uint64_t> m_bits;  // m_rows x m_words
    bool m_any = false;
};

}  // namespace kit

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
    /// True when every tile r touches (clipped to the frame) is marked.
    bool All(const platform::Rect& r) const;
    /// Marks what other marks too (a grid of the same size).
    void Merge(const DamageGrid& other);
    /// The marked tiles as rectangles in pixels, clipped to the frame, none overlapping: the runs
    /// of each row of tiles, a run merged with the one above when both span the same columns.
    void Rects(std::vector<platform::Rect>& out) const;
    /// A few boxes that together cover every marked tile: the bounds of each connected group of
    /// marked tiles, boxes merged while that adds little unmarked area (and always down to
    /// kMaxBoxes, and always when they overlap). Each box is something to redraw whole, so a few
    /// larger boxes beat many small ones. No two boxes overlap.
    static constexpr std::size_t kMaxBoxes = 6;
    void Boxes(std::vector<platform::Rect>& out) const;

private:
    /// The tiles a rectangle touches, cut to the frame: rows r0..r1 and columns c0..c1, inclusive.
    struct Span {
        int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
        bool empty = true;
    };
    Span SpanOf(const platform::Rect& r) const;
    /// The bits of word w (64 tiles) that lie in the span's columns.
    static std::uint64_t WordMask(const Span& s, int w);
    std::uint64_t& Word(int row, int w) {
        return m_bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_words) + static_cast<std::size_t>(w)];
    }
    std::uint64_t Word(int row, int w) const {
        return m_bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_words) + static_cast<std::size_t>(w)];
    }
    /// f(c0, c1) for each run of marked tiles [c0, c1) in the row, left to right.
    template <class F>
    void EachRun(int row, F&& f) const;

    int m_width = 0;
    int m_height = 0;
    int m_rows = 0;
    int m_words = 0;  // 64 tiles a word
    std::vector<std::uint64_t> m_bits;  // m_rows x m_words
    bool m_any = false;
};

/// What was drawn in each 16 x 16 tile of a frame, as one number a tile: every drawing that
/// reaches a tile folds its description (picture, place, fade, clip) into the tile's number, in
/// drawing order. Two frames whose numbers agree for a tile drew the same pixels there, so the
/// paint manager keeps such tiles as they are instead of clearing, redrawing and comparing them.
class TileKeys {
public:
    static constexpr int kTile = DamageGrid::kTile;

    /// Sizes the keys for a width x height frame, every tile empty (nothing drawn).
    void Reset(int width, int height);
    /// Every tile empty again.
    void Clear();
    /// Folds key into every tile r touches (clipped to the frame).
    void Fold(const platform::Rect& r, std::uint64_t key);
    /// Marks in out (a grid of the same size) every tile within r where something was drawn.
    void MarkDrawn(const platform::Rect& r, DamageGrid& out) const;
    /// Marks in out (a grid of the same size) every tile whose key differs from other's.
    void Differences(const TileKeys& other, DamageGrid& out) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_cols = 0;
    int m_rows = 0;
    std::vector<std::uint64_t> m_keys;  // m_rows x m_cols
};

/// Pieces of one 64-bit description, mixed so that a change in any of them changes the result.
class KeyBuilder {
public:
    explicit KeyBuilder(std::uint64_t kind) : m_hash(0x9E3779B97F4A7C15ull ^ kind) {}
    KeyBuilder& Add(std::uint64_t v) {
        m_hash ^= v + 0x9E3779B97F4A7C15ull + (m_hash << 6) + (m_hash >> 2);
        m_hash *= 0xFF51AFD7ED558CCDull;
        m_hash ^= m_hash >> 33;
        return *this;
    }
    KeyBuilder& Add(const platform::Rect& r) {
        return Add(static_cast<std::uint32_t>(r.left) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.top)) << 32)
            .Add(static_cast<std::uint32_t>(r.right) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.bottom)) << 32);
    }
    std::uint64_t Get() const { return m_hash; }

private:
    std::uint64_t m_hash;
};

}  // namespace kit

#include "kit/damage_grid.h"

#include <algorithm>
#include <bit>

namespace kit {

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
    if (!m_any) return;
    std::fill(m_bits.begin(), m_bits.end(), 0);
    m_any = false;
}

void DamageGrid::Add(const platform::Rect& r) {
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top) return;
    const int c0 = left / kTile, c1 = (right - 1) / kTile;  // inclusive
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row) {
        std::uint64_t* words = &m_bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_words)];
        for (int w = c0 / 64; w <= c1 / 64; ++w) {
            const int lo = std::max(c0 - w * 64, 0), hi = std::min(c1 - w * 64, 63);
            const std::uint64_t upto = hi == 63 ? ~0ull : (1ull << (hi + 1)) - 1;
            words[w] |= upto & ~((1ull << lo) - 1);
        }
    }
    m_any = true;
}

bool DamageGrid::Any(const platform::Rect& r) const {
    if (!m_any) return false;
    const int left = std::max(r.left, 0), right = std::min(r.right, m_width);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, m_height);
    if (right <= left || bottom <= top) return false;
    const int c0 = left / kTile, c1 = (right - 1) / kTile;  // inclusive
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row) {
        const std::uint64_t* words = &m_bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_words)];
        for (int w = c0 / 64; w <= c1 / 64; ++w) {
            const int lo = std::max(c0 - w * 64, 0), hi = std::min(c1 - w * 64, 63);
            const std::uint64_t upto = hi == 63 ? ~0ull : (1ull << (hi + 1)) - 1;
            if (words[w] & upto & ~((1ull << lo) - 1)) return true;
        }
    }
    return false;
}

void DamageGrid::Merge(const DamageGrid& other) {
    if (!other.m_any || other.m_bits.size() != m_bits.size()) return;
    for (std::size_t i = 0; i < m_bits.size(); ++i) m_bits[i] |= other.m_bits[i];
    m_any = true;
}

void DamageGrid::Rects(std::vector<platform::Rect>& out) const {
    out.clear();
    if (!m_any) return;
    // Rectangles still open at the row above, as column runs [c0, c1) with their first row.
    struct Open {
        int c0, c1, top;
        bool extended;
    };
    std::vector<Open> open;
    auto close = [&](const Open& o, int endRow) {
        out.push_back(platform::Rect{o.c0 * kTile, o.top * kTile, std::min(o.c1 * kTile, m_width),
                                     std::min(endRow * kTile, m_height)});
    };
    for (int row = 0; row <= m_rows; ++row) {
        for (Open& o : open) o.extended = false;
        std::vector<Open> fresh;
        if (row < m_rows) {
            const std::uint64_t* words = &m_bits[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_words)];
            int c = 0;
            const int cols = m_words * 64;
            while (c < cols) {
                // The next marked tile, then the end of its run.
                const int w = c / 64;
                const std::uint64_t set = words[w] & (~0ull << (c % 64));
                if (!set) {
                    c = (w + 1) * 64;
                    continue;
                }
                const int c0 = w * 64 + std::countr_zero(set);
                int c1 = c0;
                while (c1 < cols && (words[c1 / 64] >> (c1 % 64) & 1)) ++c1;
                auto same = std::find_if(open.begin(), open.end(),
                                         [&](const Open& o) { return o.c0 == c0 && o.c1 == c1; });
                if (same != open.end())
                    same->extended = true;
                else
                    fresh.push_back(Open{c0, c1, row, true});
                c = c1;
            }
        }
        for (const Open& o : open)
            if (!o.extended) close(o, row);
        open.erase(std::remove_if(open.begin(), open.end(), [](const Open& o) { return !o.extended; }), open.end());
        open.insert(open.end(), fresh.begin(), fresh.end());
    }
}

}  // namespace kit

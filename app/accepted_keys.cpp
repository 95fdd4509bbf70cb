/*
 * Keeps a set of keys without duplicates: lookups scan a short unsorted tail, then bisect a sorted
 * array into which each full tail is merged.
 */
#include "app/accepted_keys.h"

#include <algorithm>

bool AcceptedKeys::Contains(const RequestKey& key) const {
    if (std::find(m_recent.begin(), m_recent.end(), key) != m_recent.end()) return true;
    return std::binary_search(m_sorted.begin(), m_sorted.end(), key);
}

bool AcceptedKeys::Insert(const RequestKey& key) {
    if (Contains(key)) return false;
    if (m_recent.capacity() < kRecentMax) m_recent.reserve(kRecentMax);
    m_recent.push_back(key);
    if (m_recent.size() == kRecentMax) {
        std::sort(m_recent.begin(), m_recent.end());
        // An index, since the insert may reallocate and invalidate iterators. Both halves are
        // sorted, as inplace_merge requires.
        const auto middle = static_cast<std::ptrdiff_t>(m_sorted.size());
        m_sorted.insert(m_sorted.end(), m_recent.begin(), m_recent.end());
        std::inplace_merge(m_sorted.begin(), m_sorted.begin() + middle, m_sorted.end());
        m_recent.clear();
    }
    return true;
}

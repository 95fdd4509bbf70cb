#pragma once
// The record of accepted requests' keys, kept for the process's life: the three numbers of each,
// 12 bytes, in a sorted array plus a short unsorted tail of the latest ones (at most 24 bytes a key
// with the array's spare capacity).
#include <cstddef>
#include <cstdint>
#include <vector>

struct RequestKey {
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    std::int32_t n3 = 0;
    friend bool operator==(const RequestKey&, const RequestKey&) = default;
    friend auto operator<=>(const RequestKey&, const RequestKey&) = default;
};

class AcceptedKeys {
public:
    bool Contains(const RequestKey& key) const;
    /// Records a key; false (and nothing recorded) when it is there already.
    bool Insert(const RequestKey& key);
    std::size_t size() const { return m_sorted.size() + m_recent.size(); }
    bool empty() const { return size() == 0; }
    /// Bytes held, spare capacity included (benchmarks).
    std::size_t HeapBytes() const {
        return (m_sorted.capacity() + m_recent.capacity()) * sizeof(RequestKey);
    }

private:
    /// The tail is merged into the sorted array when it reaches this many keys.
    static constexpr std::size_t kRecentMax = 64;
    std::vector<RequestKey> m_sorted;
    std::vector<RequestKey> m_recent;
};

#pragma once
// The balloons' jitter generator: the C library's rand() as glibc has it (an additive feedback
// generator, x[i] = x[i-3] + x[i-31], seeded by a Park-Miller sequence). The C library's own rand()
// differs between systems; this one makes every platform draw the same frames for the same seed.
#include <array>
#include <cstdint>

class CJitterRandom {
public:
    explicit CJitterRandom(unsigned int seed = 1) { Seed(seed); }

    void Seed(unsigned int seed) {
        // glibc keeps the seed in a 32-bit signed word; 0 would give a generator stuck at 0.
        std::int32_t word = static_cast<std::int32_t>(seed);
        if (word == 0) word = 1;
        m_state[0] = static_cast<std::uint32_t>(word);
        for (std::size_t i = 1; i < kDegree; ++i) {
            const std::int32_t hi = word / 127773;
            const std::int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            m_state[i] = static_cast<std::uint32_t>(word);
        }
        m_front = kSeparation;
        m_rear = 0;
        for (int i = 0; i < 10 * static_cast<int>(kDegree); ++i) Next();
    }

    /// The next number in [0, 2^31 - 1], as rand() returns it.
    int Next() {
        m_state[m_front] += m_state[m_rear];
        const auto result = static_cast<int>(m_state[m_front] >> 1);
        m_front = (m_front + 1) % kDegree;
        m_rear = (m_rear + 1) % kDegree;
        return result;
    }

private:
    static constexpr std::size_t kDegree = 31;
    static constexpr std::size_t kSeparation = 3;
    std::array<std::uint32_t, kDegree> m_state{};
    std::size_t m_front = 0;
    std::size_t m_rear = 0;
};

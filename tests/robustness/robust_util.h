#pragma once
// Texts and log readings shared by the robustness tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/robustness/giftfx_process.h"

namespace robust_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kSanitizerMemoryFactor = 4;
#else
inline constexpr long kSanitizerMemoryFactor = 1;
#endif

/// The end of a process's output, for failure messages.
inline std::string Tail(const std::string& output, std::size_t bytes = 6000) {
    return output.size() > bytes ? output.substr(output.size() - bytes) : output;
}

/// A balloon (about 2.7 s) from a sender with the given avatar and key.
inline std::string BalloonText(const std::string& avatar, int key1, int key2, int key3) {
    return "1000020;sender " + std::to_string(key1) + ";sent balloon " + std::to_string(key2) + ";" + avatar +
           ";;1;" + std::to_string(key1) + ";" + std::to_string(key2) + ";" + std::to_string(key3);
}

/// A kind without an effect: accepted and recorded, plays nothing.
inline std::string QuietText(int key1, int key2, int key3) {
    return "7;a;b;c;;1;" + std::to_string(key1) + ";" + std::to_string(key2) + ";" + std::to_string(key3);
}

struct Accepted {
    int kind = 0, key1 = 0, key2 = 0, key3 = 0;
};

/// The "accepted kind=K key=A,B,C" lines, in log order.
inline std::vector<Accepted> AcceptedKeys(const std::vector<LogLine>& lines) {
    std::vector<Accepted> out;
    for (const LogLine& l : lines) {
        const std::size_t at = l.text.find("accepted kind=");
        if (at == std::string::npos) continue;
        Accepted a;
        if (std::sscanf(l.text.c_str() + at, "accepted kind=%d key=%d,%d,%d", &a.kind, &a.key1, &a.key2, &a.key3) == 4)
            out.push_back(a);
    }
    return out;
}

/// Wall time from each "effect started" line to the next "effect finished" line, in ms, as the
/// test read them.
inline std::vector<double> EffectDurationsMs(const std::vector<LogLine>& lines) {
    std::vector<double> out;
    const LogLine* started = nullptr;
    for (const LogLine& l : lines) {
        if (l.text.find("effect started") != std::string::npos) started = &l;
        if (started && l.text.find("effect finished") != std::string::npos) {
            out.push_back(std::chrono::duration<double, std::milli>(l.at - started->at).count());
            started = nullptr;
        }
    }
    return out;
}

/// An environment variable the instances started in its scope inherit.
struct ScopedEnv {
    ScopedEnv(const char* variable, const char* value) : name(variable) { ::setenv(name, value, 1); }
    ~ScopedEnv() { ::unsetenv(name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    const char* name;
};

}  // namespace robust_test

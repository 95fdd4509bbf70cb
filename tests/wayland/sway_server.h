#pragma once
// A private headless sway for one test: as an unprivileged user when run as root (sway refuses
// root), with a runtime folder of its own, software rendering and a solid green background; grim
// takes its screenshots.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/x11/child_process.h"

namespace giftfx::test {

/// A screenshot: 0x00RRGGBB per pixel, rows top-down.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

constexpr std::uint32_t kSwayBackground = 0x00ff00;

class SwayServer {
public:
    SwayServer() = default;
    ~SwayServer() { Stop(); }
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    /// Starts sway with one headless output of width x height pixels at the given scale; false with
    /// the reason (and sway's own output) when its socket does not appear within 15 s.
    bool Start(int width, int height, int scale, std::string* error);
    void Stop();
    /// Kills the compositor at once, as a crash would.
    void Kill();

    /// What a client puts in its environment to reach this compositor (WAYLAND_DISPLAY as a path;
    /// no X display).
    std::vector<std::pair<std::string, std::string>> ClientEnv() const;
    /// A folder for the test's own files (removed with the server).
    const std::string& Dir() const { return m_dir; }
    pid_t Pid() const { return m_process.Pid(); }
    /// grim's picture of the output, in pixels (the output's size times its scale).
    bool Screenshot(Shot* out) const;

private:
    ChildProcess m_process;
    std::string m_dir;      // the test's folder (config, screenshots), world-readable
    std::string m_runtime;  // sway's XDG_RUNTIME_DIR, owned by the unprivileged user
    std::string m_socket;
};

}  // namespace giftfx::test

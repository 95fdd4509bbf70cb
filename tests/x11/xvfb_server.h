#pragma once
// Starts a private Xvfb (and a compositor on it) for one test and stops it again.
// Xvfb picks a free display itself (-displayfd) and keeps its framebuffer in a file
// (-fbdir), which is what a person would see, compositor output included.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/x11/child_process.h"

namespace giftfx::test {

/// A screenshot: 0x00RRGGBB per pixel, rows top-down.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// Starts Xvfb with a 1280x800x24 screen plus extraArgs (e.g. "-extension", "MIT-SHM");
    /// false with the reason (and Xvfb's own output) when it does not come up within 15 s.
    bool Start(const std::vector<std::string>& extraArgs, std::string* error);
    /// Terminates the server and waits for it; safe to call twice or after it died.
    void Stop();
    /// Kills the server at once (SIGKILL) without cleaning up the files, as a crash would.
    void Kill();

    const std::string& Display() const { return m_display; }
    pid_t Pid() const { return m_process.Pid(); }
    /// Reads the framebuffer file; false when it can't be read or parsed.
    bool Screenshot(Screen* out) const;

private:
    ChildProcess m_process;
    std::string m_display;
    std::string m_dir;
};

/// A compositor (picom, xrender backend, no user configuration) on a display.
class Compositor {
public:
    ~Compositor() { Stop(); }
    /// Starts it and waits until it owns the compositor selection of screen 0.
    bool Start(const std::string& display, std::string* error);
    /// Stops it and waits until the selection is free.
    void Stop();
    bool Running() const { return m_process.Running(); }
    pid_t Pid() const { return m_process.Pid(); }

private:
    ChildProcess m_process;
    std::string m_display;
};

/// CPU seconds (user + system) a process has used so far, from /proc; -1 when unknown.
double ProcessCpuSeconds(pid_t pid);

}  // namespace giftfx::test

/*
 * Runs Xvfb and picom as child processes, reads the screen out of Xvfb's framebuffer file and
 * measures a process's CPU time. Xvfb sends its display number through a pipe, and clients and the
 * compositor connect with it. Both Start methods first stop what ran before, then wait up to 15
 * seconds for a sign of readiness: a number on the pipe, or an owner for the compositor selection.
 * The framebuffer and the server's log live in a temporary directory that Stop removes, so
 * screenshots have to be taken before that.
 */
#include "tests/x11/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/x11/xcb_reply.h"

namespace giftfx::test {

namespace {

using platform::x11::XcbReply;
using Clock = std::chrono::steady_clock;

std::uint32_t BigEndian32(const unsigned char* p) {
    // The bytes are widened before shifting, as a first byte of 0x80 or more would overflow an
    // int. Bytes 00 00 05 00 give 1280.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

/// Whether screen 0's compositor selection has an owner; -1 when the display can't be reached.
int CompositorSelectionOwned(const std::string& display) {
    // Each call opens and closes its own connection, and a failed one has to be disconnected as
    // well.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    int result = -1;
    if (!xcb_connection_has_error(c)) {
        static const char kName[] = "_NET_WM_CM_S0";
        XcbReply a(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
        if (a) {
            XcbReply o(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr));
            if (o) result = o->owner != XCB_WINDOW_NONE ? 1 : 0;
        }
    }
    xcb_disconnect(c);
    return result;
}

}  // namespace

bool XvfbServer::Start(const std::vector<std::string>& extraArgs, std::string* error) {
    Stop();
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dirTemplate[] = "/tmp/giftfx-xvfb-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        *error = "mkdtemp failed";
        return false;
    }
    m_dir = dirTemplate;
    int fds[2];
    // Close-on-exec keeps the pipe from leaking into child programs. Xvfb does need the write end,
    // so its number is in the arguments and is also given to m_process.Start.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp", "-fbdir", m_dir};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    const std::string log = m_dir + "/xvfb.log";
    const bool started = m_process.Start(argv, {}, log, fds[1]);
    // With this copy left open, read would never see end of file after Xvfb exits, and a failed
    // start would take the full 15 seconds.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        *error = "fork failed";
        return false;
    }
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(15);
    for (;;) {
        // Recomputed each round, so that several partial reads share one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
        // The number may arrive in pieces; the newline shows that it is complete.
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        *error = "Xvfb did not start (is it installed? scripts/setup installs it): " + ReadTextFile(log);
        // Comes after the message is built, because Stop deletes the log quoted in it.
        Stop();
        return false;
    }
    // The text "99\n" has become "99" by now and gives ":99".
    m_display = ":" + number;
    return true;
}

void XvfbServer::Stop() {
    // The process goes first, so that it no longer writes into the directory being removed.
    m_process.Stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters because the
        // destructor calls Stop.
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
}

void XvfbServer::Kill() { m_process.Kill(); }

bool XvfbServer::Screenshot(Screen* out) const {
    const std::string data = ReadTextFile(m_dir + "/Xvfb_screen0");
    // 25 fields of 4 bytes make 100.
    if (data.size() < 100) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(data.data());
    // XWD header: 25 big-endian 32-bit fields, then the window name, then the colormap.
    const std::uint32_t headerSize = BigEndian32(h);
    const std::uint32_t width = BigEndian32(h + 4 * 4);
    const std::uint32_t height = BigEndian32(h + 5 * 4);
    const std::uint32_t byteOrder = BigEndian32(h + 7 * 4);
    const std::uint32_t bitsPerPixel = BigEndian32(h + 11 * 4);
    const std::uint32_t bytesPerLine = BigEndian32(h + 12 * 4);
    const std::uint32_t colours = BigEndian32(h + 19 * 4);
    // headerSize already includes the window name, and each colormap entry takes 12 bytes.
    const std::size_t offset = headerSize + colours * 12u;
    // Accepts only 32-bit pixels with the least significant byte first, and only if all rows are
    // in the file. 1280 x 800 with 5120 bytes a line needs 4,096,000 bytes after the offset. Until
    // this passes, *out is untouched.
    if (bitsPerPixel != 32 || byteOrder != 0 || offset + std::size_t{bytesPerLine} * height > data.size()) return false;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are bytesPerLine apart, which may be more than width * 4.
        const auto* row = reinterpret_cast<const unsigned char*>(data.data() + offset + std::size_t{y} * bytesPerLine);
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * 4;
            // Bytes 33 22 11 00 become 0x112233; the fourth is dropped.
            out->pixels[std::size_t{y} * width + x] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}

bool Compositor::Start(const std::string& display, std::string* error) {
    Stop();
    m_display = display;
    // The process id keeps test processes that run side by side from sharing a log.
    const std::string log = "/tmp/giftfx-picom-" + std::to_string(getpid()) + ".log";
    if (!m_process.Start({"picom", "--backend", "xrender", "--config", "/dev/null"}, {{"DISPLAY", display}}, log)) {
        *error = "fork failed";
        return false;
    }
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end) {
        // Both 0 (no owner yet) and -1 (no answer) mean trying again.
        if (CompositorSelectionOwned(display) == 1) {
            // Only the name goes; a file that picom holds open stays usable for it.
            std::remove(log.c_str());
            return true;
        }
        // Waits up to 20 ms per round, and a true result gives up before the deadline.
        if (m_process.Wait(std::chrono::milliseconds(20))) break;
    }
    *error = "picom did not take the compositor selection: " + ReadTextFile(log);
    std::remove(log.c_str());
    Stop();
    return false;
}

void Compositor::Stop() {
    if (!m_process.Running()) return;
    m_process.Stop();
    const auto end = Clock::now() + std::chrono::seconds(5);
    // The server drops the selection when it notices the closed connection, which can be after the
    // process has ended. Without this wait, a following Start could take the old owner for the new
    // compositor. An unreachable display (-1) ends the loop too.
    while (Clock::now() < end && CompositorSelectionOwned(m_display) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

double ProcessCpuSeconds(pid_t pid) {
    const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
    // The process name stands in parentheses and may itself contain spaces or ')', so the search
    // runs from the end.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips the ')' and the space after it, which puts the state field first.
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    // Fields after the name start at 3 (state); utime and stime are 14 and 15.
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::strtod(field.c_str(), nullptr);
        if (i == 15) stime = std::strtod(field.c_str(), nullptr);
    }
    // Both values are in clock ticks: 150 + 50 at 100 ticks a second give 2 seconds.
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace giftfx::test

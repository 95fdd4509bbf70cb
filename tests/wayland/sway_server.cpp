/*
 * Runs a headless sway for tests and reads its screen back as pixels. Start builds a private
 * folder with the config, log and runtime folder, launches sway and polls until a screenshot
 * succeeds. Screenshot and ClientEnv depend on the folder and socket that Start found; Stop ends
 * the process and clears both, while Kill leaves them in place.
 */
#include "tests/wayland/sway_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace giftfx::test {

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

bool SwayServer::Start(int width, int height, int scale, std::string* error) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/giftfx-sway-XXXXXX";
    if (!mkdtemp(dir)) {
        *error = "mkdtemp failed";
        return false;
    }
    m_dir = dir;
    m_runtime = m_dir + "/runtime";
    // mkdtemp creates the folder with mode 0700; when sway runs as nobody it must still get
    // through to its config and runtime folder.
    chmod(dir, 0755);
    // sway refuses to run as root: then it runs as nobody, in a runtime folder of nobody's.
    const bool root = getuid() == 0;
    if (mkdir(m_runtime.c_str(), 0700) != 0 || (root && chown(m_runtime.c_str(), kNobody, kNobody) != 0)) {
        *error = "cannot prepare the compositor's runtime folder";
        return false;
    }
    const std::string config = m_dir + "/config";
    {
        // The inner scope closes the stream, so the config is fully on disk before sway reads it.
        std::ofstream out(config);
        out << "xwayland disable\n"
            << "output * bg #00ff00 solid_color\n"
            << "output * mode " << width << "x" << height << " scale " << scale << "\n"
            << "default_border none\n";
    }
    chmod(config.c_str(), 0644);
    const std::vector<std::pair<std::string, std::string>> env = {
        {"XDG_RUNTIME_DIR", m_runtime}, {"HOME", m_dir}, {"WLR_BACKENDS", "headless"},
        {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""},
    };
    const std::string log = m_dir + "/sway.log";
    std::vector<std::string> argv{"sway", "-c", config};
    // setpriv replaces itself with sway, so m_process still refers to the compositor.
    if (root) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    if (!m_process.Start(argv, env, log)) {
        *error = "fork failed";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The deadline is checked between tries, and one Screenshot may wait 10 seconds for grim, so
    // Start can last longer than 15.
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_runtime, ec)) {
            const std::string name = e.path().filename().string();
            // Takes wayland-1 but not the wayland-1.lock beside it.
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) m_socket = e.path().string();
        }
        // The socket is there before the output is ready: grim answers once it is.
        if (!m_socket.empty()) {
            Shot s;
            if (Screenshot(&s)) return true;
        }
        // Serves as the pause between tries, and ends the loop early if sway has exited.
        if (m_process.Wait(std::chrono::milliseconds(50))) break;
    }
    *error = "sway did not come up: " + ReadTextFile(log);
    // Stop deletes the folder with the log in it, so the log is read into the error first.
    Stop();
    return false;
}

void SwayServer::Stop() {
    m_process.Stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
    m_socket.clear();
}

void SwayServer::Kill() { m_process.Kill(); }

std::vector<std::pair<std::string, std::string>> SwayServer::ClientEnv() const {
    // m_socket is a full path, which libwayland accepts as it is, so clients don't need sway's
    // XDG_RUNTIME_DIR.
    return {{"WAYLAND_DISPLAY", m_socket}, {"DISPLAY", ""}};
}

bool SwayServer::Screenshot(Shot* out) const {
    const std::string path = m_dir + "/shot.ppm";
    // Without this, a picture from an earlier call could be taken for the new one.
    std::remove(path.c_str());
    ChildProcess grim;
    std::vector<std::pair<std::string, std::string>> env = ClientEnv();
    if (!grim.Start({"grim", "-t", "ppm", path}, env, m_dir + "/grim.log") || !grim.Wait(std::chrono::seconds(10)) ||
        grim.ExitCode() != 0) {
        return false;
    }
    const std::string data = ReadTextFile(path);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels; skipping more could
    // swallow pixel bytes. For "P6\n2 1\n255\n" start is 11, and two pixels need 17 bytes in all.
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return false;
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (data.size() < start + count * 3) return false;
    // out is first touched here, after the last check, so a failed call leaves it as it was.
    out->width = w;
    out->height = h;
    out->pixels.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start);
    // Packs each RGB triple as 0x00RRGGBB with the top byte zero: the green background reads as
    // 0x0000FF00, not 0xFF00FF00.
    for (std::size_t i = 0; i < count; ++i)
        out->pixels[i] = (std::uint32_t{p[3 * i]} << 16) | (std::uint32_t{p[3 * i + 1]} << 8) | p[3 * i + 2];
    return true;
}

}  // namespace giftfx::test

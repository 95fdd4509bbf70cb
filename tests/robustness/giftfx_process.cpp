/*
 * Sets up a throwaway giftfx installation under /tmp, runs the program in it and turns its output
 * into timestamped lines the tests can search. WaitLine, Count and Signal go through Drain, the
 * one place that adds lines. Lines are never removed, so an index from WaitLine stays valid as a
 * later starting point. Memory figures come from /proc and have to be read while the process is
 * still running.
 */
#include "tests/robustness/giftfx_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/harness.h"

namespace robust_test {

namespace fs = std::filesystem;

InstallRoot::InstallRoot() {
    EnterEmptyFolder();
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/giftfx-robust-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    fs::create_directories(m_path + "/bin");
    const std::string built = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx";
    // A hard link fails when /tmp is on another filesystem than the build; the copy then takes
    // over and throws if it fails as well.
    if (::link(built.c_str(), Binary().c_str()) != 0) fs::copy_file(built, Binary());
    testing_support::WriteFixtureSkin(m_path);
    testing_support::WriteSolidPng(Avatar(), 32, 32, 0xFF3070A0);
}

InstallRoot::~InstallRoot() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

std::string InstallRoot::Picture(const std::string& file) const {
    return m_path + "/SkinRes/RoomRes/gifteffect/" + file;
}

void EnterEmptyFolder() {
    struct Folder {
        std::string path;
        Folder() {
            char tmpl[] = "/tmp/giftfx-robust-cwd-XXXXXX";
            if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
            path = tmpl;
        }
        ~Folder() { ::rmdir(path.c_str()); }
    };
    // Created on the first call and shared by the whole process, then removed at exit; later calls
    // just change back into it.
    static const Folder empty;
    if (::chdir(empty.path.c_str()) != 0) throw std::runtime_error("chdir " + empty.path);
}

std::vector<std::pair<std::string, const char*>> InstanceEnv(const std::string& runtimeDir,
                                                             const std::string& blockName) {
    // The pointers borrow from the two arguments, so both strings must outlive the returned list;
    // don't pass temporaries and keep the result.
    return {{"XDG_RUNTIME_DIR", runtimeDir.c_str()},
            {"GIFTFX_SHM_NAME", blockName.c_str()},
            {"GIFTFX_BACKEND", "headless"},
            {"GIFTFX_LOG", "1"},
            // Texts arrive in the locale's character set: make it UTF-8 whatever the machine uses.
            {"LC_ALL", "C.UTF-8"}};
}

Instance::Instance(const InstallRoot& root, const std::string& runtimeDir, const std::string& blockName,
                   const std::string& text)
    : m_child(hostlink_test::Spawn(root.Binary(), {text}, InstanceEnv(runtimeDir, blockName))) {}

Instance::~Instance() {
    if (!m_child.Exited()) {
        ::kill(m_child.pid, SIGKILL);
        hostlink_test::WaitExit(m_child, 5000);
    }
    if (m_child.outFd >= 0) ::close(m_child.outFd);
}

// Takes just the bytes past m_consumed and keeps an unfinished line in m_partial: "ab\ncd" yields
// "ab", and a later "e\n" yields "cde". Lines completed in one call share one timestamp, so
// frequent calls make the times more exact.
void Instance::Drain() {
    hostlink_test::Poll(m_child);
    if (m_child.output.size() == m_consumed) return;
    const auto now = std::chrono::steady_clock::now();
    m_partial.append(m_child.output, m_consumed, std::string::npos);
    m_consumed = m_child.output.size();
    std::size_t start = 0;
    for (std::size_t nl = m_partial.find('\n'); nl != std::string::npos; nl = m_partial.find('\n', start)) {
        m_lines.push_back(LogLine{m_partial.substr(start, nl - start), now});
        start = nl + 1;
    }
    m_partial.erase(0, start);
}

long Instance::WaitLine(const std::string& what, int timeoutMs, std::size_t from) {
    long found = -1;
    hostlink_test::WaitFor([&] {
        Drain();
        for (std::size_t i = from; i < m_lines.size(); ++i) {
            if (m_lines[i].text.find(what) != std::string::npos) {
                found = static_cast<long>(i);
                return true;
            }
        }
        // Gives up early once no more output can come. Exit alone is not enough, since the pipe
        // may still hold the last lines; found stays -1 here.
        return m_child.Exited() && m_child.outFd < 0;
    }, timeoutMs);
    return found;
}

std::size_t Instance::Count(const std::string& what) {
    Drain();
    std::size_t n = 0;
    // Counts matching lines, so two hits in one line add 1.
    for (const LogLine& l : m_lines) n += l.text.find(what) != std::string::npos ? 1u : 0u;
    return n;
}

int Instance::Signal(int sig, int timeoutMs) {
    ::kill(m_child.pid, sig);
    hostlink_test::WaitExit(m_child, timeoutMs);
    // Drained after the exit so that lines logged during shutdown are included in later searches.
    Drain();
    return m_child.ExitCode();
}

namespace {

long StatusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        // The key must open the line, colon included. stol skips the padding and stops at the
        // unit: "VmHWM:   51200 kB" gives 51200.
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    // Reached when the process is gone or has exited and no longer lists the key.
    return 0;
}

}  // namespace

long Instance::RssKb() const { return StatusKb(m_child.pid, "VmRSS"); }
long Instance::PeakRssKb() const { return StatusKb(m_child.pid, "VmHWM"); }

}  // namespace robust_test

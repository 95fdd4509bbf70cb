#pragma once
// Whole-process helpers for the robustness tests: an installation-like folder (bin/giftfx beside a
// skin of fixture pictures), an instance started in it with a private runtime folder and block
// name, its log read line by line as it arrives, and its memory use.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/hostlink/test_util.h"

namespace robust_test {

/// ROOT/bin/giftfx (a hard link to the built one, or a copy) and ROOT/SkinRes/... with a solid
/// picture for every name the effects load, plus ROOT/avatar.png. giftfx finds its skin above the
/// folder of its executable, so each root is an installation of its own.
class InstallRoot {
public:
    InstallRoot();
    ~InstallRoot();
    InstallRoot(const InstallRoot&) = delete;
    InstallRoot& operator=(const InstallRoot&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Binary() const { return m_path + "/bin/giftfx"; }
    /// The full path of a skin picture, e.g. Picture("hot1.webp").
    std::string Picture(const std::string& file) const;
    std::string Avatar() const { return m_path + "/avatar.png"; }

private:
    std::string m_path;
};

/// One line of the instance's log and when the test read it.
struct LogLine {
    std::string text;
    std::chrono::steady_clock::time_point at;
};

class Instance {
public:
    /// Starts ROOT/bin/giftfx with one text on the command line, on the headless backend, logging.
    Instance(const InstallRoot& root, const std::string& runtimeDir, const std::string& blockName,
             const std::string& text);
    ~Instance();  // SIGKILL if still running
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    /// Reads whatever output has arrived (call often: the pipe must not fill up).
    void Drain();
    /// Waits until a line holding `what` has arrived (counting from line `from`); its index, or -1.
    long WaitLine(const std::string& what, int timeoutMs, std::size_t from = 0);
    /// Lines holding `what`, after reading what has arrived.
    std::size_t Count(const std::string& what);
    const std::vector<LogLine>& Lines() const { return m_lines; }
    std::string Output() const { return m_child.output; }

    /// Sends sig and waits for the exit; the exit code (negative: the signal that ended it).
    int Signal(int sig, int timeoutMs = 10000);
    bool Exited() { Drain(); return m_child.Exited(); }
    pid_t Pid() const { return m_child.pid; }
    /// Resident set size and its peak, in KiB, from /proc (0 when gone).
    long RssKb() const;
    long PeakRssKb() const;

private:
    hostlink_test::Child m_child;
    std::size_t m_consumed = 0;  // bytes of the output already split into lines
    std::string m_partial;
    std::vector<LogLine> m_lines;
};

/// Makes an empty folder the current directory: a picture name that can't be read under the
/// resource path is tried as a path of its own, relative to it, and the build folder holds a skin.
void EnterEmptyFolder();

/// The environment every instance gets (also for giftfx-send).
std::vector<std::pair<std::string, const char*>> InstanceEnv(const std::string& runtimeDir,
                                                             const std::string& blockName);

}  // namespace robust_test

// The giftfx executable itself, headless: copied into a folder of its own so that its resource path
// (the executable's folder followed by "..") points at fixture art.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace testing_support;

namespace {

// Each instance has a root folder of its own: bin holds the executable, so bin/.. is root and
// fixture art goes there; run is the runtime directory; log takes stderr.
struct Installed {
    Installed() : root(TempDir()) {
        MakeDirs(root + "/bin");
        MakeDirs(root + "/run");
        // XDG_RUNTIME_DIR must be accessible to its owner only.
        chmod((root + "/run").c_str(), 0700);
        const std::string cp = "cp '" GIFTFX_BINARY_DIR "/bin/giftfx' '" + root + "/bin/giftfx'";
        EXPECT_EQ(std::system(cp.c_str()), 0);
    }
    // giftfx leaves its shared block behind by design (the host may read the last handle).
    ~Installed() {
        ::shm_unlink(("/" + block).c_str());
        std::error_code ec;
        // The prefix check keeps the recursive delete to test folders, whatever TempDir returned,
        // and ec keeps a failed removal from throwing out of the destructor.
        if (root.rfind("/tmp/giftfx-test-", 0) == 0) std::filesystem::remove_all(root, ec);
    }
    /// Runs giftfx with text; returns its exit code and fills log with its stderr lines.
    int Run(const std::string& text, std::vector<std::string>* log, double* seconds, bool withLog = true,
            const std::string& env = "") {
        // Inherited log settings are unset first, so only withLog and env decide them. text stands
        // between single quotes and must contain none; env is pasted in as it is, so its caller
        // does the quoting. A run that hangs is ended after 60 seconds, and timeout's exit code
        // 124 then fails the callers' check for 0.
        const std::string cmd = "cd '" + root + "' && env -u GIFTFX_LOG -u GIFTFX_LOG_FILE GIFTFX_BACKEND=headless " +
                                (withLog ? "GIFTFX_LOG=1 " : "") + env + " XDG_RUNTIME_DIR='" + root +
                                "/run' GIFTFX_SHM_NAME=" + block +
                                " timeout 60 ./bin/giftfx '" + text + "' 2> '" + root + "/log'";
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system(cmd.c_str());
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::ifstream in(root + "/log");
        // Lines are appended, so a caller passes an empty vector for each run.
        for (std::string line; std::getline(in, line);) log->push_back(line);
        // -1 means the shell didn't exit normally; it can't be mistaken for an exit code, which is
        // 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string root;
    // The process id keeps test processes running side by side off each other's block.
    std::string block = "giftfx-apptest-" + std::to_string(getpid());
};

// Matches by prefix and returns the first hit, so a log line may go on after the given words.
// log.size() means not found, which is why callers check for a smaller value.
std::size_t IndexOf(const std::vector<std::string>& log, const std::string& line) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(line, 0) == 0) return i;
    return log.size();
}

}  // namespace

TEST(Process, EmptyOrShortCommandLineExitsZeroAtOnce) {
    Installed app;
    for (const char* text : {"", "1000020;a;b"}) {
        std::vector<std::string> log;
        double seconds = 0;
        EXPECT_EQ(app.Run(text, &log, &seconds), 0) << text;
        // The idle countdown alone takes 11 seconds, so a run below 5 didn't go through it.
        EXPECT_LT(seconds, 5.0);
        EXPECT_LT(IndexOf(log, "giftfx: rejected reason=too-few-fields"), log.size());
        EXPECT_LT(IndexOf(log, "giftfx: exit code=0"), log.size());
    }
}

TEST(Process, ACommandLineThatCanPlayNothingSaysWhyOnStderrWithoutTheLog) {
    Installed app;
    const std::pair<const char*, const char*> cases[] = {
        {"", "giftfx: nothing to play: the command line is not a gift command text (too few fields)"},
        {"1000020;a;b", "giftfx: nothing to play: the command line is not a gift command text (too few fields)"},
        {"--bogus", "giftfx: unknown option --bogus (the command line is one gift command text; see --help)"},
    };
    for (const auto& [text, says] : cases) {
        std::vector<std::string> log;
        double seconds = 0;
        EXPECT_EQ(app.Run(text, &log, &seconds, false), 0) << text;
        // Comparing the whole vector shows that this is the only line on stderr.
        EXPECT_EQ(log, std::vector<std::string>{says}) << text;
    }
}

TEST(Process, TheLogGoesToTheFileGiftfxLogFileNames) {
    Installed app;
    const std::string file = app.root + "/giftfx.log";
    std::vector<std::string> stderrLines;
    double seconds = 0;
    EXPECT_EQ(app.Run("1000020;a;b", &stderrLines, &seconds, true, "GIFTFX_LOG_FILE='" + file + "'"), 0);
    // What is said whatever GIFTFX_LOG says stays on stderr; the log lines go to the file.
    EXPECT_EQ(stderrLines, std::vector<std::string>{
                               "giftfx: nothing to play: the command line is not a gift command text (too few fields)"});
    std::vector<std::string> logged;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) logged.push_back(line);
    EXPECT_LT(IndexOf(logged, "giftfx: rejected reason=too-few-fields"), logged.size());
    EXPECT_LT(IndexOf(logged, "giftfx: exit code=0"), logged.size());
}

TEST(Process, BalloonPlaysHidesAndTheProcessExitsAfterTheIdleCountdown) {
    Installed app;
    WriteFixtureSkin(app.root, {{"giftsendbg.webp", 251, 44}});
    // The text's avatar.png is relative, and root is both the working directory and bin/.., so it
    // names this file.
    WriteSolidPng(app.root + "/avatar.png", 16, 16, 0xFF00FF00);
    std::vector<std::string> log;
    double seconds = 0;
    ASSERT_EQ(app.Run("1000020;Viewer01;sent a balloon;avatar.png;;1;42;7;1001", &log, &seconds), 0);
    const std::vector<std::string> order = {
        "giftfx: accepted kind=1000020 key=42,7,1001", "giftfx: effect started kind=1000020",
        "giftfx: effect finished kind=1000020",        "giftfx: window hidden",
        "giftfx: idle armed",                          "giftfx: idle closing",
        "giftfx: exit code=0"};
    std::size_t last = 0;
    for (const std::string& line : order) {
        // Other lines may lie between these; only the order of first appearances is checked.
        const std::size_t at = IndexOf(log, line);
        ASSERT_LT(at, log.size()) << "missing: " << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    // 2.68 s of balloons, then eleven 1-second idle ticks.
    EXPECT_GT(seconds, 13.0);
    // 2.68 + 11 is 13.68 seconds, so this leaves about 16 for start-up and a slow machine, still
    // below the 60-second timeout.
    EXPECT_LT(seconds, 30.0);
}

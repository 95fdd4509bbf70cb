// giftfx-render run as a separate process on fixture skins: what it writes, what it reports, and
// that its frames, WebP and sheet agree with each other and repeat byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_animation.h"
#include "tests/support/harness.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the tool this
// process's environment, including variables a test has set.
extern char** environ;

using namespace testing_support;

namespace {

const std::string kTool = std::string(GIFTFX_BINARY_DIR) + "/bin/giftfx-render";

// The code stays -1 when the tool could not be started or was ended by a signal, so a crash cannot
// be mistaken for an exit status, which lies in 0 to 255.
struct ToolResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Gives an empty string for a file that cannot be opened, the same as for an empty file, so
// callers that need the file to exist must check that separately.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream content;
    content << f.rdbuf();
    return content.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Runs the tool to its end with stdout and stderr sent to files, then reads both back. Files,
// unlike pipes, cannot fill up and block the child while this process waits for it, and they also
// mean that stderr is not a terminal.
ToolResult RunTool(const std::vector<std::string>& args) {
    // Numbers the output files so that no two calls in this process share a name.
    static int serial = 0;
    const std::string outPath = TempDir() + "/out" + std::to_string(serial++);
    const std::string errPath = outPath + ".err";
    posix_spawn_file_actions_t fa;
    // File actions are carried out in the child in the order they are added: both outputs are
    // opened first, then the folder is changed.
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Pictures missing from the skin are looked up relative to the current folder too: run where
    // no sample skin can stand in for them.
    const std::string cwd = outPath.substr(0, outPath.rfind('/'));
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    // posix_spawn wants pointers to non-const char but does not modify the strings. The pointers
    // borrow from kTool and args, which both outlive the call, and the list must end with a null
    // pointer.
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, kTool.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // waitpid blocks until the child has ended, so both output files are complete when they
        // are read below.
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;  // straight RGBA
    // Rows are packed without padding and nothing is range-checked, so x and y must lie inside the
    // picture. In a picture 1000 wide, (380, 670) is pixel 670380, at byte 2681520.
    const std::uint8_t* At(int x, int y) const {
        return px.data() + static_cast<std::size_t>(y * width + x) * 4;
    }
};

bool ReadPng(const std::string& path, Rgba& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // The format has to be set after the header is read, which fills in the file's own format, and
    // before PNG_IMAGE_SIZE, which computes the buffer size from it. RGBA makes every file come
    // out as four bytes a pixel, whatever it stores.
    img.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.px.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means tightly packed rows, which is what Rgba::At counts on.
    return png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr) != 0;
}

struct AnimFrame {
    int endMs;  // WebPAnimDecoder's timestamp: when this frame's display ends
    std::vector<std::uint8_t> rgba;
};

// Appends each decoded frame as a full canvas to frames, which is not cleared first. When decoding
// fails midway the result is false and the frames decoded so far stay in the list.
bool DecodeAnim(const std::string& path, std::vector<AnimFrame>& frames, WebPAnimInfo& info) {
    const std::string bytes = ReadFile(path);
    // WebPData only points into bytes, so that string has to live until the decoder is deleted.
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions opts;
    if (!WebPAnimDecoderOptionsInit(&opts)) return false;
    // Straight RGBA, the same layout ReadPng produces, so the two can be compared byte for byte.
    opts.color_mode = MODE_RGBA;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
    if (!dec) return false;
    bool ok = WebPAnimDecoderGetInfo(dec, &info) != 0;
    while (ok && WebPAnimDecoderHasMoreFrames(dec)) {
        std::uint8_t* buf = nullptr;
        int ts = 0;
        ok = WebPAnimDecoderGetNext(dec, &buf, &ts) != 0;
        // The decoder owns buf and reuses it for the next frame, so the pixels are copied out. A
        // canvas of 1000 x 700 takes 2800000 bytes.
        if (ok) frames.push_back({ts, std::vector<std::uint8_t>(buf, buf + info.canvas_width * info.canvas_height * 4)});
    }
    WebPAnimDecoderDelete(dec);
    return ok;
}

// Counts up from 0 and stops at the first missing number, so the size of the result is the length
// of the unbroken run. A stray frame-9999.png behind a gap is not seen here and needs its own
// check.
std::vector<std::string> FrameFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        if (!Exists(dir + "/" + name)) break;
        names.push_back(name);
    }
    return names;
}

class RenderTool : public ::testing::Test {
protected:
    // Each test gets its own skin in root and a separate folder for what the tool writes, so a
    // test may delete or spoil pictures without touching another. The fixture skin is written
    // first because hot1 then replaces one of its pictures.
    void SetUp() override {
        root = TempDir();
        WriteFixtureSkin(root);
        // hot1 drawn where nothing else is: a known colour at a known place.
        WriteSolidPng(root + "/SkinRes/RoomRes/gifteffect/hot1.webp", 40, 30, 0xFF11AA33);
        WriteSolidPng(root + "/avatar.png", 40, 40, 0xFF808080);
        out = TempDir();
    }
    // Builds a text of nine fields separated by semicolons, the fifth one empty. The key comes
    // last, and a text that repeats an earlier key is rejected, so texts meant to play in one run
    // need different keys.
    std::string Text(int kind, int key) const {
        return std::to_string(kind) + ";Viewer;sent a gift;" + root + "/avatar.png;;1;1;1;" + std::to_string(key);
    }
    std::string root;
    std::string out;
};

}  // namespace

TEST_F(RenderTool, BalloonGivesSixtySevenFramesWithKnownPixelsQuietly) {
    const ToolResult r = RunTool({"--skin", root, "--frames", out + "/f", Text(1000020, 1)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line when stderr is not a terminal
    const std::vector<std::string> files = FrameFiles(out + "/f");
    ASSERT_EQ(files.size(), 67u);
    EXPECT_FALSE(Exists(out + "/f/frame-0067.png"));

    // At 40 x 30 and placed at (365, 658), hot1 covers x 365 to 404 and y 658 to 687. The point
    // (380, 670) is therefore inside it, and (380, 650) lies eight rows above its top edge.
    Rgba f;
    // Before the first tick hot1 has risen one step: 700 - (700 - 20) / 16 = 658.
    ASSERT_TRUE(ReadPng(out + "/f/frame-0000.png", f));
    ASSERT_EQ(f.width, 1000);
    ASSERT_EQ(f.height, 700);
    const std::uint8_t* p = f.At(380, 670);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x11, 0xAA, 0x33, 0xFF}));
    EXPECT_EQ(f.At(380, 650)[3], 0);  // above it the window stays transparent
    // Tick 50 is the fourth of the fade: constant alpha 255 - 4 * 10 at the rest point (365, 20).
    ASSERT_TRUE(ReadPng(out + "/f/frame-0050.png", f));
    p = f.At(380, 30);
    // 255 - 40 = 215 must match exactly, while the colours of a half-faded pixel may be off by two
    // levels through rounding.
    EXPECT_EQ(p[3], 215);
    EXPECT_NEAR(p[0], 0x11, 2);
    EXPECT_NEAR(p[1], 0xAA, 2);
    EXPECT_NEAR(p[2], 0x33, 2);
}

TEST_F(RenderTool, TextsPlayInTurnRejectedOnesAreReportedAndStaleFramesGo) {
    MakeDirs(out + "/f");
    // Number 9999 is far beyond what this run writes, so the file can only vanish by being cleared
    // away. The name keep.png does not follow the frame pattern and has to survive.
    WriteSolidPng(out + "/f/frame-9999.png", 1, 1, 0);
    WriteSolidPng(out + "/f/keep.png", 1, 1, 0);
    // Texts are numbered from 1 in the messages: 1 and 4 are too short, 3 repeats the key of 2, 5
    // is accepted but has no effect, and 6 is the second balloon. The run still exits with 0
    // because some texts were accepted.
    const ToolResult r = RunTool({"--skin", root, "--frames", out + "/f", "1000020;short", Text(1000020, 1),
                                  Text(1000020, 1), "also;short", Text(1000021, 2), Text(1000020, 3)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("text 1 rejected (too few fields): 1000020;short"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 3 rejected (duplicate key)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 4 rejected (too few fields)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("text 5"), std::string::npos) << "a kind without an effect is accepted";
    // Two balloons back to back: the tick that ends the first is followed by the second's first paint.
    EXPECT_EQ(FrameFiles(out + "/f").size(), 134u);
    EXPECT_FALSE(Exists(out + "/f/frame-9999.png"));
    EXPECT_TRUE(Exists(out + "/f/keep.png"));
}

TEST_F(RenderTool, NothingToPlayEndsAtOnceWithOneTransparentFrame) {
    const ToolResult r = RunTool({"--skin", root, "--frames", out + "/f", "--webp", out + "/a.webp", Text(1000021, 1)});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(FrameFiles(out + "/f").size(), 1u);
    Rgba f;
    ASSERT_TRUE(ReadPng(out + "/f/frame-0000.png", f));
    // Every fourth byte from index 3 is an alpha value. Only those are checked, since the colour
    // of a wholly transparent pixel is never seen.
    for (std::size_t i = 3; i < f.px.size(); i += 4) ASSERT_EQ(f.px[i], 0);
    std::vector<AnimFrame> anim;
    WebPAnimInfo info{};
    ASSERT_TRUE(DecodeAnim(out + "/a.webp", anim, info));
    ASSERT_EQ(anim.size(), 1u);  // a still picture
    for (std::size_t i = 3; i < anim[0].rgba.size(); i += 4) ASSERT_EQ(anim[0].rgba[i], 0);
}

TEST_F(RenderTool, WebPDecodesToThePngFramesWithTrueDurations) {
    const ToolResult r = RunTool({"--skin", root, "--frames", out + "/f", "--webp", out + "/a.webp", Text(1000020, 1)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<AnimFrame> anim;
    WebPAnimInfo info{};
    ASSERT_TRUE(DecodeAnim(out + "/a.webp", anim, info));
    EXPECT_EQ(info.canvas_width, 1000u);
    EXPECT_EQ(info.canvas_height, 700u);
    EXPECT_EQ(info.loop_count, 0u);  // loops forever
    ASSERT_FALSE(anim.empty());
    // 67 frames of 40 ms; the last lasts until the tick that ends the effect.
    EXPECT_EQ(anim.back().endMs, 67 * 40);
    // The encoder may merge identical neighbours into one longer frame: PNG frame N (shown from
    // 40 N ms) must equal the decoded frame on screen at that time.
    const std::vector<std::string> files = FrameFiles(out + "/f");
    ASSERT_EQ(files.size(), 67u);
    // The index k only moves forward, because the time sought grows with n. If the first two PNG
    // frames were merged into one ending at 80 ms, n = 0 and n = 1 would both be compared with
    // anim[0].
    std::size_t k = 0;
    for (std::size_t n = 0; n < files.size(); ++n) {
        // A frame ending exactly at this time is already over. For n = 1 the time is 40, so a
        // first frame with endMs 40 is passed and the second is used.
        const int at = static_cast<int>(n) * 40;
        while (k < anim.size() && anim[k].endMs <= at) ++k;
        ASSERT_LT(k, anim.size());
        Rgba png;
        ASSERT_TRUE(ReadPng(out + "/f/" + files[n], png));
        // Wrapped in ASSERT_TRUE because ASSERT_EQ would try to print millions of bytes on a
        // mismatch.
        ASSERT_TRUE(png.px == anim[k].rgba) << "frame " << n;
    }
}

TEST_F(RenderTool, SameInputsGiveTheSameBytes) {
    std::vector<std::string> outs;
    for (int run = 0; run < 2; ++run) {
        const std::string dir = out + "/run" + std::to_string(run);
        // The folder has to exist beforehand, as the tool does not make the parent folder of a
        // WebP file; ExitCodes relies on that too.
        MakeDirs(dir);
        const ToolResult r = RunTool({"--skin", root, "--frames", dir + "/f", "--webp", dir + "/a.webp", "--sheet",
                                      dir + "/s.png", Text(1000020, 1), Text(1000020, 2)});
        ASSERT_EQ(r.code, 0) << r.err;
        // Joins every output into one string, so a differing byte, or a frame more or less in
        // either run, makes the two unequal.
        std::string all = ReadFile(dir + "/a.webp") + ReadFile(dir + "/s.png");
        for (const std::string& f : FrameFiles(dir + "/f")) all += ReadFile(dir + "/f/" + f);
        outs.push_back(all);
    }
    // Missing files read as empty, and two empty results would compare equal, so this makes sure
    // something was written.
    EXPECT_GT(outs[0].size(), 0u);
    EXPECT_TRUE(outs[0] == outs[1]);
}

TEST_F(RenderTool, SheetHoldsEveryNthFrame) {
    struct Case {
        std::vector<std::string> every;
        // Seven cells for frames 0 to 60 in steps of 10. By default, 67 is over 48, so N becomes 2
        // and frames 0, 2, ..., 66 make 34 cells.
        int cells;
    };
    // 67 frames: --every 10 keeps ticks 0, 10, ..., 60; by default N doubles until at most 48 remain.
    for (const Case& c : {Case{{"--every", "10"}, 7}, Case{{}, 34}}) {
        std::vector<std::string> args = {"--skin", root, "--sheet", out + "/s.png"};
        args.insert(args.end(), c.every.begin(), c.every.end());
        args.push_back(Text(1000020, 1));
        const ToolResult r = RunTool(args);
        ASSERT_EQ(r.code, 0) << r.err;
        Rgba s;
        ASSERT_TRUE(ReadPng(out + "/s.png", s));
        const int cols = std::min(c.cells, 8);
        // Rounds up so that a partly filled last row counts. With 7 cells that is 7 columns and 1
        // row, a sheet of 1464 x 170; with 34 it is 8 columns and 5 rows, 1672 x 818.
        const int rows = (c.cells + cols - 1) / cols;
        EXPECT_EQ(s.width, 8 + cols * (200 + 8));
        EXPECT_EQ(s.height, 8 + rows * (140 + 4 + 10 + 8));
        EXPECT_EQ(s.At(0, 0)[3], 255);  // an opaque sheet
    }
}

TEST_F(RenderTool, SheetDrawsOverACheckerboardOrADesktop) {
    // A balloon's first paint has hot1 opaque at (365, 658); a kind without an effect gives
    // one wholly transparent frame, which shows the background alone.
    const char* backgrounds[2] = {"checker", "desktop"};
    // Collects the distinct colours seen in the empty cell, one set for each background.
    std::set<std::vector<int>> clear[2];
    for (int i = 0; i < 2; ++i) {
        for (const int kind : {1000020, 1000021}) {
            const std::string file = out + "/" + backgrounds[i] + std::to_string(kind) + ".png";
            // A step of 100 is longer than the 67 frames of a balloon, so only frame 0 is kept and
            // the sheet is a single cell, 216 wide.
            const ToolResult r = RunTool({"--skin", root, "--sheet", file, "--every", "100", "--background",
                                          backgrounds[i], Text(kind, 1)});
            ASSERT_EQ(r.code, 0) << r.err;
            Rgba s;
            ASSERT_TRUE(ReadPng(file, s));
            ASSERT_EQ(s.width, 8 + 200 + 8);
            if (kind == 1000020) {
                // The opaque picture covers either background alike (cell pixel (76, 134) is window (380, 670)).
                const std::uint8_t* p = s.At(8 + 76, 8 + 134);
                EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0x11, 0xAA, 0x33})) << backgrounds[i];
                continue;
            }
            // Walks only the 200 x 140 picture inside the cell, starting after the 8 pixel margin,
            // so that the sheet's own border and label add no colours to the set.
            for (int y = 0; y < 140; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const std::uint8_t* p = s.At(8 + x, 8 + y);
                    clear[i].insert({p[0], p[1], p[2]});
                }
            }
        }
    }
    EXPECT_EQ(clear[0], (std::set<std::vector<int>>{{255, 255, 255}, {200, 200, 200}}));
    // The exact drawing is left open. The count only has to show that it is neither a flat colour
    // nor the checkerboard.
    EXPECT_GT(clear[1].size(), 50u);  // wallpaper, windows, text strokes
}

TEST_F(RenderTool, CheckReportsMissingCorruptAndOversizedPictures) {
    const std::string dir = root + "/SkinRes/RoomRes/gifteffect/";
    // The untouched skin must pass first, so that the four problems counted later are the ones
    // made here.
    ToolResult r = RunTool({"--skin", root, "--check"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("all 43 pictures ok"), std::string::npos) << r.out;

    std::remove((dir + "hot3.webp").c_str());
    std::ofstream(dir + "castle.webp") << "RIFF\x10\0\0\0WEBPVP8 garbage that is not a picture";
    // A sound PNG whose width alone is too large, which must be told apart from a file that cannot
    // be decoded.
    WriteSolidPng(dir + "f01.webp", 9000, 2, 0xFF000000);
    std::remove((dir + "ship_light2.png").c_str());
    r = RunTool({"--skin", root, "--check"});
    EXPECT_EQ(r.code, 1);
    for (const char* line : {"MISSING      hot3.webp", "UNDECODABLE  castle.webp", "OVER CAPS    f01.webp",
                             "MISSING      ship_light2.png", "hot1.webp               40 x 30",
                             "4 of 43 pictures with problems: 2 missing, 1 undecodable, 1 over caps"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // Each picture is listed under the effect that loads it.
    const std::size_t castle = r.out.find("castle (1000015)");
    const std::size_t plane = r.out.find("plane (1000016)");
    const std::size_t bad = r.out.find("UNDECODABLE  castle.webp");
    // Offsets in the report stand for its layout: the faulty line has to come after the castle
    // heading and before the plane heading.
    EXPECT_TRUE(castle < bad && bad < plane) << r.out;
}

TEST_F(RenderTool, MissingArtworkIsNamedAndAnEffectWithNoneOfItsPicturesFails) {
    const std::string empty = TempDir();
    ToolResult r = RunTool({"--skin", empty, "--frames", out + "/f", Text(1000020, 1)});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("none of the balloon's 8 pictures can be loaded"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hot1.webp (MISSING)"), std::string::npos) << r.err;
    EXPECT_TRUE(FrameFiles(out + "/f").empty()) << "no blank frames";

    const std::string dir = root + "/SkinRes/RoomRes/gifteffect/";
    // Only one of the balloon's pictures goes missing here, plus the banner background. That costs
    // a warning each but not the run, unlike the empty skin above, which leaves the balloon
    // nothing to draw.
    std::remove((dir + "hot3.webp").c_str());
    std::remove((dir + "giftsendbg.webp").c_str());
    r = RunTool({"--skin", root, "--frames", out + "/g", Text(1000020, 1), Text(1000020, 2)});
    EXPECT_EQ(r.code, 0) << r.err;
    // The whole of stderr is compared, so a warning repeated for the second balloon, or any extra
    // line, fails the test.
    EXPECT_EQ(r.err,
              "giftfx-render: warning: the balloon plays without hot3.webp (MISSING) (see --check)\n"
              "giftfx-render: warning: no banner: giftsendbg.webp (MISSING) (see --check)\n");
}

TEST_F(RenderTool, ExitCodes) {
    // Two obstacles for the write errors: a folder where a sheet file should go, and a plain file
    // where a parent folder is needed.
    MakeDirs(out + "/plain");
    WriteSolidPng(out + "/afile", 1, 1, 0);
    const std::string balloon = Text(1000020, 1);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Status 2 goes with a request that cannot be started: bad options, no skin folder or no
    // accepted text. Status 1 goes with one that fails while its output is being made.
    const Case cases[] = {
        {{}, 2, "nothing to do"},
        {{"--bogus", "--frames", out + "/f", balloon}, 2, "unknown option --bogus"},
        {{"--frames", out + "/f"}, 2, "no gift command text"},
        {{"--frames"}, 2, "--frames needs a value"},
        {{"--quality", "101", "--webp", out + "/a.webp", balloon}, 2, "--quality"},
        {{"--every", "0", "--sheet", out + "/s.png", balloon}, 2, "--every"},
        {{"--background", "plaid", "--sheet", out + "/s.png", balloon}, 2, "--background takes checker or desktop"},
        {{"--background", "desktop", "--frames", out + "/f", balloon}, 2, "give --sheet too"},
        {{"--skin", out + "/nowhere", "--frames", out + "/f", balloon}, 2, "no folder"},
        {{"--skin", root, "--frames", out + "/f", "1000020;too;short"}, 2, "no text was accepted"},
        {{"--skin", root, "--frames", out + "/afile/sub", balloon}, 1, "cannot make the folder"},
        {{"--skin", root, "--webp", out + "/missing/a.webp", balloon}, 1, "cannot write"},
        {{"--skin", root, "--sheet", out + "/plain", balloon}, 1, "cannot write"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.code, c.code) << joined << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << joined << "\n" << r.err;
    }
    // The usage text goes to stdout, whereas the table looks at stderr, so it is checked here.
    EXPECT_NE(RunTool({"--help"}).out.find("usage: giftfx-render"), std::string::npos);
}

TEST_F(RenderTool, FileGiftsRenderAtTheirFrameTimesAndCheckReportsEachFault) {
    const std::string dir = root + "/SkinRes/RoomRes/gifteffect/";
    // Three frames, red, green and blue, lasting 100 + 60 + 200 = 360 ms. At 40 x 20 a frame takes
    // 40 * 20 * 4 = 3200 bytes, which is what the report must say.
    ASSERT_TRUE(WriteBytes(dir + "three.webp",
                           EncodeAnimatedWebP(40, 20, {{0xFFFF0000, 100}, {0xFF00FF00, 60}, {0xFF0000FF, 200}})));
    ASSERT_TRUE(WriteText(dir + "gifts.xml", R"(<gifts>
  <gift kind="2000001" file="three.webp" x="100" y="50" width="200" height="100" loops="2"/>
</gifts>)"));
    ToolResult r = RunTool({"--skin", root, "--check"});
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* line : {"2000001 three.webp: webp 40 x 20, 3 frames, 360 ms, 3200 bytes a frame, 2 loops",
                             "all 1 gifts ok"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    r = RunTool({"--skin", root, "--webp", out + "/g.webp", Text(2000001, 1)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<AnimFrame> anim;
    WebPAnimInfo info{};
    ASSERT_TRUE(DecodeAnim(out + "/g.webp", anim, info));
    std::vector<std::pair<int, std::uint8_t>> ends;  // when each shown frame ends, and its red at the box's middle
    // The box starts at (100, 50) and is 200 x 100, so its middle is pixel (200, 100) of a canvas
    // 1000 wide.
    for (const AnimFrame& f : anim) ends.push_back({f.endMs, f.rgba[(100u * 1000u + 200u) * 4u]});
    // The second loop adds 360 to each end: 460, 520 and 720. Red is 255 only while the red frame
    // shows; green and blue both give 0 and are told apart by their end times.
    const std::vector<std::pair<int, std::uint8_t>> expected = {{100, 255}, {160, 0}, {360, 0},
                                                                {460, 255}, {520, 0}, {720, 0}};
    EXPECT_EQ(ends, expected);

    // Faults: a wrong entry, a truncated file; each a line, and the exit status says so.
    const std::vector<std::uint8_t> whole = EncodeAnimatedWebP(40, 20, {{0xFFFF0000, 100}, {0xFF00FF00, 60}});
    // Dropping the last nine bytes leaves the header intact, so the file still looks like a WebP
    // but is shorter than it declares.
    ASSERT_TRUE(WriteBytes(dir + "cut.webp", std::vector<std::uint8_t>(whole.begin(), whole.end() - 9)));
    // Replaces the earlier list. The third entry is sound and must still be reported as such,
    // which shows that a fault in one gift does not stop the check of the next.
    ASSERT_TRUE(WriteText(dir + "gifts.xml", R"(<gifts>
  <gift kind="2000001" file="three.webp" loops="zero"/>
  <gift kind="2000002" file="cut.webp"/>
  <gift kind="2000003" file="three.webp"/>
</gifts>)"));
    r = RunTool({"--skin", root, "--check"});
    EXPECT_EQ(r.code, 1) << r.out;
    for (const char* line : {"FAULT kind 2000001", "wrong loops=\"zero\"", "FAULT kind 2000002", "cut.webp: not a complete WebP file",
                             "2000003 three.webp: webp 40 x 20", "2 gift faults"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A screen at another scale: the same frames, each the window's size times the scale, every
// position scaled with it.
TEST_F(RenderTool, ScaledScreensGetScaledFramesWithTheSamePositions) {
    struct Case {
        const char* scale;
        int width, height;
        int x, y;  // hot1's known pixel (380, 670) at that scale
    };
    for (const Case& c : {Case{"2", 2000, 1400, 760, 1340}, Case{"1.5", 1500, 1050, 570, 1005}}) {
        SCOPED_TRACE(c.scale);
        const std::string dir = out + "/s" + c.scale;
        const ToolResult r = RunTool({"--skin", root, "--scale", c.scale, "--frames", dir, Text(1000020, 1)});
        ASSERT_EQ(r.code, 0) << r.err;
        // Scale changes the size of the frames, not the timeline, so the count is that of an
        // unscaled run.
        EXPECT_EQ(FrameFiles(dir).size(), 67u);
        Rgba f;
        ASSERT_TRUE(ReadPng(dir + "/frame-0000.png", f));
        ASSERT_EQ(f.width, c.width);
        ASSERT_EQ(f.height, c.height);
        const std::uint8_t* p = f.At(c.x, c.y);
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x11, 0xAA, 0x33, 0xFF}));
        // Thirty rows up is clear at both scales: at 2 the picture starts at row 1316 and the
        // point is at 1310, at 1.5 it starts at 987 and the point is at 975.
        EXPECT_EQ(f.At(c.x, c.y - 30)[3], 0);
    }
    const ToolResult bad = RunTool({"--skin", root, "--scale", "5", "--frames", out + "/bad", Text(1000020, 1)});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--scale"), std::string::npos) << bad.err;
}

// Double-density art beside a picture is drawn on screens at 1.5 and more; art that is no
// picture or not twice the size is refused with a log line, and the 1x art is drawn.
TEST_F(RenderTool, DoubleDensityArtIsUsedWhenSoundAndRefusedOtherwise) {
    const std::string twice = root + "/SkinRes/RoomRes/gifteffect/hot1@2x.webp";
    struct Case {
        const char* what;
        const char* scale;
        std::function<void()> write;  // the @2x file, or nothing
        // Written as 0xRRGGBB without alpha. The check below splits it, so 0x2266CC becomes 0x22,
        // 0x66 and 0xCC, and it expects full opacity.
        std::uint32_t expect;         // the colour drawn at hot1's known pixel
        const char* log;              // in the log, or null
    };
    // hot1 is 40 x 30, so its double must be exactly 80 x 60, and 81 is refused. The two art
    // colours differ, so the pixel shows which file was drawn.
    const std::vector<Case> cases = {
        {"none", "2", [] {}, 0x11AA33, nullptr},
        {"sound", "2", [&] { WriteSolidPng(twice, 80, 60, 0xFF2266CC); }, 0x2266CC, nullptr},
        {"sound at 1", "1", [&] { WriteSolidPng(twice, 80, 60, 0xFF2266CC); }, 0x11AA33, nullptr},
        {"wrong size", "2", [&] { WriteSolidPng(twice, 81, 60, 0xFF2266CC); }, 0x11AA33, "reason=wrong-size 81x60, want 80x60"},
        {"no picture", "2", [&] { WriteText(twice, "not a picture at all"); }, 0x11AA33, "image 2x refused"},
    };
    ::setenv("GIFTFX_LOG", "1", 1);
    // The log variable is set in this process and reaches the tool through environ. It is unset
    // after the loop because other tests compare stderr exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind, since the first case writes nothing and counts
        // on the file being absent.
        std::remove(twice.c_str());
        c.write();
        // These names contain spaces, which does no harm because RunTool passes each argument as
        // it is, with no shell in between.
        const std::string dir = out + "/" + c.what;
        const ToolResult r = RunTool({"--skin", root, "--scale", c.scale, "--frames", dir, Text(1000020, 1)});
        ASSERT_EQ(r.code, 0) << r.err;
        Rgba f;
        ASSERT_TRUE(ReadPng(dir + "/frame-0000.png", f));
        const double s = std::atof(c.scale);
        const std::uint8_t* p = f.At(static_cast<int>(380 * s), static_cast<int>(670 * s));
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{static_cast<int>(c.expect >> 16 & 0xFF),
                                                               static_cast<int>(c.expect >> 8 & 0xFF),
                                                               static_cast<int>(c.expect & 0xFF), 0xFF}));
        if (c.log) {
            EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
        }
    }
    ::unsetenv("GIFTFX_LOG");
    std::remove(twice.c_str());
}

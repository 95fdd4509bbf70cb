/*
 * Checks how gifts listed in a gifts.xml manifest are parsed, refused and played from animated
 * WebP and Lottie files. The manifest tests call ParseGiftManifest directly and compare the gifts
 * found with the problems reported. The playback tests write a skin into a temporary folder, start
 * a FrameHarness on it with a command text, run until the window hides, and then read back the
 * sampled colours and the harness clock. The skin must be on disk before the harness starts, and
 * the box must be set before the first paint, because only blits that land exactly on it are
 * sampled.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>

#include "effects/file_gift_effect.h"
#include "effects/gift_manifest.h"
#include "kit/animation_decode.h"
#include "tests/support/fixture_animation.h"
#include "tests/support/harness.h"

using namespace testing_support;

namespace {

// Opaque ARGB: with full alpha, cairo's premultiplied pixels equal these values and can be
// compared directly.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
// Three frames of 40 x 20: red 100 ms, green 60 ms, blue 200 ms.
const std::vector<SolidFrame> kThree = {{kRed, 100}, {kGreen, 60}, {kBlue, 200}};

// Ends in a slash because callers append the bare file name.
std::string GiftFolder(const std::string& root) { return root + "/SkinRes/RoomRes/gifteffect/"; }

std::string Manifest(const std::string& entries) { return "<?xml version=\"1.0\"?>\n<gifts>\n" + entries + "</gifts>\n"; }

// Records, for each paint, the colour in the middle of the animation frame drawn at the box.
class FrameHarness : public Harness {
public:
    using Harness::Harness;
    // The base call keeps the draw in the paint log, which BannerAt searches later. A blit is
    // sampled only when its destination equals the box exactly, so a gift whose aspect differs
    // from its box leaves the list empty.
    void OnDraw(const kit::DrawRecord& r) override {
        Harness::OnDraw(r);
        if (r.kind != kit::DrawRecord::Kind::Blit || !r.image || r.dest != box) return;
        const int w = cairo_image_surface_get_width(r.image), hgt = cairo_image_surface_get_height(r.image);
        // Cairo gives the stride in bytes and may pad rows, so the step between rows is stride / 4
        // pixels, not the width. On a 40 x 20 surface with a stride of 160 bytes the middle is
        // pixel 10 x 40 + 20 = 420.
        const int stride = cairo_image_surface_get_stride(r.image) / 4;
        const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(r.image));
        shown.push_back({clock.NowMs(), px[(hgt / 2) * stride + w / 2]});
    }
    struct Shown {
        std::int64_t ms;
        std::uint32_t argb;
    };
    // Where the animation is expected, in stage units. Tests that read the sampled colours set it
    // before Start, to the rectangle FitInBox gives for their gift.
    CDuiRect box;
    std::vector<Shown> shown;
    // The first paint of each new colour: when each frame came on screen.
    std::vector<Shown> Changes() const {
        // Compares with the last colour kept, not with all earlier ones: repaints of one frame
        // collapse, but a colour that returns in the next loop counts again. Red, red, green,
        // blue, red gives four entries.
        std::vector<Shown> out;
        for (const Shown& s : shown)
            if (out.empty() || out.back().argb != s.argb || out.back().ms != s.ms) {
                if (out.empty() || out.back().argb != s.argb) out.push_back(s);
            }
        return out;
    }
    // True if any paint of the run drew the banner at this top. The banner is told apart by its
    // 251 x 44 size and its left edge, 500 - 251 / 2 = 375, which centres it on the 1000-wide
    // stage.
    bool BannerAt(int top) const {
        for (const PaintLog& p : paints)
            for (const kit::DrawRecord& r : p.draws)
                if (r.kind == kit::DrawRecord::Kind::Blit && r.dest.GetWidth() == 251 && r.dest.GetHeight() == 44 &&
                    r.dest.top == top && r.dest.left == 500 - 125)
                    return true;
        return false;
    }
};

// A temporary skin with the banner art, an avatar, the three-frame animation and a manifest made
// of the given entries. The manifest is not checked here, so a test may list files that don't
// exist and see how start-up treats them.
struct GiftSkin {
    explicit GiftSkin(const std::string& entries) : root(TempDir()) {
        WriteFixtureSkin(root, {{"giftsendbg.webp", 251, 44}});
        WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF00FF00);
        // EXPECT and not ASSERT: a fatal assertion returns from its function with a value, which a
        // constructor can't do.
        EXPECT_TRUE(WriteBytes(GiftFolder(root) + "three.webp", EncodeAnimatedWebP(40, 20, kThree)));
        EXPECT_TRUE(WriteText(GiftFolder(root) + "gifts.xml", Manifest(entries)));
    }
    std::string root;
};

// Builds a command text: the gift kind is the first field and the key the last. The avatar field
// names the picture GiftSkin writes into the root.
std::string Text(int kind, int key) {
    return std::to_string(kind) + ";Viewer01;sent a gift;avatar.png;;1;1;1;" + std::to_string(key);
}

}  // namespace

// Feeds one entry at a time to the parser without checking files: nothing is written under /skin/,
// yet a.webp has to be accepted. Each faulty entry must give exactly one problem and no gift. For
// the box, x 900 plus width 200 reaches 1100, past the stage's 1000.
TEST(GiftManifest, EntriesAndTheirFaults) {
    struct Case {
        const char* entry;
        const char* reason;  // null: accepted
    } cases[] = {
        {R"(<gift kind="2000001" file="a.webp"/>)", nullptr},
        {R"(<gift kind="2000001" file="sub/a.json" x="10" y="20" width="300" height="200" loops="3" fps="12" banner="none" avatar="image_0"/>)", nullptr},
        {R"(<gift file="a.webp"/>)", "no kind"},
        {R"(<gift kind="2000001"/>)", "no file"},
        {R"(<gift kind="12x" file="a.webp"/>)", "wrong kind"},
        {R"(<gift kind="-5" file="a.webp"/>)", "wrong kind"},
        {R"(<gift kind="2000001" file="a.gif"/>)", "neither .webp nor .json"},
        {R"(<gift kind="2000001" file="../a.webp"/>)", "wrong file"},
        {R"(<gift kind="2000001" file="/etc/a.webp"/>)", "wrong file"},
        {R"(<gift kind="2000001" file="a.webp" loops="0"/>)", "wrong loops"},
        {R"(<gift kind="2000001" file="a.webp" fps="1000"/>)", "wrong fps"},
        {R"(<gift kind="2000001" file="a.webp" banner="middle"/>)", "wrong banner"},
        {R"(<gift kind="2000001" file="a.webp" x="900" width="200"/>)", "box outside the stage"},
        {R"(<gift kind="2000001" file="a.webp" colour="red"/>)", "unknown field colour"},
        {R"(<gift kind="2000001" file="a.webp" avatar="image_0"/>)", "for Lottie files only"},
        {R"(<gift kind="1000020" file="a.webp"/>)", "built-in"},
        {R"(<present kind="2000001" file="a.webp"/>)", "unknown element"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so the count below belongs to this entry alone.
        std::vector<GiftProblem> problems;
        const GiftManifest m = ParseGiftManifest(Manifest(c.entry), "/skin/", false, problems);
        if (!c.reason) {
            EXPECT_TRUE(problems.empty()) << c.entry << ": " << (problems.empty() ? "" : problems[0].sReason);
            EXPECT_NE(m.Find(2000001), nullptr) << c.entry;
        } else {
            EXPECT_EQ(m.Find(2000001), nullptr) << c.entry;
            // Fatal, because the next line indexes the first problem.
            ASSERT_EQ(problems.size(), 1u) << c.entry;
            // Looks for the reason as a part of the message, so the parser may add details around
            // it.
            EXPECT_NE(problems[0].sReason.find(c.reason), std::string::npos) << c.entry << ": " << problems[0].sReason;
        }
    }
}

// The first entry gives only what is required and shows the defaults; the second sets the optional
// fields; the third repeats the first one's kind and must not replace it.
TEST(GiftManifest, DefaultsAndFields) {
    std::vector<GiftProblem> problems;
    const GiftManifest m = ParseGiftManifest(
        Manifest(R"(<gift kind="2000001" file="a.webp"/>
                    <gift kind="2000002" file="sub\b.json" x="10" y="20" width="300" height="200" loops="3" fps="12" banner="64" avatar="image_0"/>
                    <gift kind="2000001" file="c.webp"/>)"),
        "/skin/", false, problems);
    ASSERT_EQ(m.Gifts().size(), 2u);
    const FileGift* a = m.Find(2000001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sPath, "/skin/a.webp");
    EXPECT_EQ(a->rcBox, CDuiRect(0, 0, 1000, 700));
    EXPECT_EQ(a->nLoops, 1);
    // Without fps a frame lasts 40 ms, which is 25 frames a second.
    EXPECT_EQ(a->DefaultFrameMs(), 40);
    EXPECT_TRUE(a->bBanner);
    EXPECT_EQ(a->nBannerTop, 0);
    const FileGift* b = m.Find(2000002);
    ASSERT_NE(b, nullptr);
    // The manifest wrote sub\b.json: the backslash becomes a slash before the folder is put in
    // front.
    EXPECT_EQ(b->sPath, "/skin/sub/b.json");
    EXPECT_EQ(b->format, kit::AnimationFormat::Lottie);
    // The manifest gives width and height but the rectangle holds right and bottom: 10 + 300 = 310
    // and 20 + 200 = 220.
    EXPECT_EQ(b->rcBox, CDuiRect(10, 20, 310, 220));
    EXPECT_EQ(b->nLoops, 3);
    // 1000 / 12 = 83.3, cut to whole milliseconds.
    EXPECT_EQ(b->DefaultFrameMs(), 83);
    EXPECT_EQ(b->nBannerTop, 64);
    EXPECT_EQ(b->sAvatarAsset, "image_0");
    // The second entry of a kind is refused; the first stays.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].sReason, "kind listed twice");
    EXPECT_EQ(problems[0].sFile, "c.webp");

    // A document cut short, an empty one and one with the wrong root: each yields an empty
    // manifest and a single problem, not one for each missing gift.
    for (const char* broken : {"<gifts><gift kind=\"1\"", "", "<other/>"}) {
        problems.clear();
        EXPECT_TRUE(ParseGiftManifest(broken, "/", false, problems).Gifts().empty());
        EXPECT_EQ(problems.size(), 1u) << broken;
    }
}

// Here the parser also opens the files, so each entry is well formed and only the file behind it
// can be at fault.
TEST(GiftManifest, EachKindOfBadFileIsRefusedWithItsReason) {
    const std::string dir = TempDir() + "/";
    const std::vector<std::uint8_t> good = EncodeAnimatedWebP(40, 20, kThree);
    ASSERT_FALSE(good.empty());
    WriteBytes(dir + "good.webp", good);
    WriteBytes(dir + "truncated.webp", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    WriteText(dir + "junk.webp", "RIFF\x10\0\0\0WEBPjunkjunkjunkjunk");
    WriteBytes(dir + "empty.webp", {});
    WriteBytes(dir + "wide.webp", EncodeAnimatedWebP(80, 2, {{kRed, 50}}));
    WriteBytes(dir + "many.webp", EncodeAnimatedWebP(4, 4, {{kRed, 50}, {kGreen, 50}, {kBlue, 50}, {kRed, 50}}));
    WriteBytes(dir + "long.webp", EncodeAnimatedWebP(4, 4, {{kRed, 900}, {kGreen, 900}}));
    // The name passes the extension check, so the refusal has to come from what the path is.
    std::filesystem::create_directory(dir + "folder.webp");
    // Zeros are no WebP either, but the expected reason is the size, so the size has to be checked
    // before the contents.
    std::vector<std::uint8_t> big(5000, 0);
    WriteBytes(dir + "big.webp", big);

    // Lowered so that tiny files can break them one at a time: 80 pixels wide against 64, 4 frames
    // against 3, 900 + 900 = 1800 ms against 1000, 5000 bytes against 4096. The good file stays
    // inside with 40 x 20, 3 frames and 360 ms.
    kit::AnimationLimits limits;
    limits.maxDimension = 64;
    limits.maxFrames = 3;
    limits.maxPlayMs = 1000;
    limits.maxFileBytes = 4096;
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"good.webp", nullptr},
        {"missing.webp", "can't open"},
        {"truncated.webp", "not a complete WebP file"},
        {"junk.webp", "not a complete WebP file"},
        {"empty.webp", "empty file"},
        {"wide.webp", "canvas over the limits"},
        {"many.webp", "too many frames"},
        {"long.webp", "plays too long"},
        {"folder.webp", "not a regular file"},
        {"big.webp", "file too large"},
    };
    for (const Case& c : cases) {
        std::vector<GiftProblem> problems;
        const std::string entry = std::string(R"(<gift kind="2000001" file=")") + c.file + "\"/>";
        const GiftManifest m = ParseGiftManifest(Manifest(entry), dir, true, problems, ManifestLimits(), limits);
        if (!c.reason) {
            ASSERT_TRUE(problems.empty()) << c.file << ": " << problems[0].sReason;
            ASSERT_NE(m.Find(2000001), nullptr);
            EXPECT_EQ(m.Find(2000001)->nFrames, 3);
            // The sum of the frames' own durations: 100 + 60 + 200.
            EXPECT_EQ(m.Find(2000001)->nPlayMs, 360);
            continue;
        }
        EXPECT_EQ(m.Find(2000001), nullptr) << c.file;
        ASSERT_EQ(problems.size(), 1u) << c.file;
        EXPECT_EQ(problems[0].sReason, c.reason) << c.file;
        // A file problem carries the full path, while the repeated kind in the test above reports
        // the name as the manifest wrote it.
        EXPECT_EQ(problems[0].sFile, dir + c.file);
        EXPECT_EQ(problems[0].nKind, 2000001);
    }
}

TEST(FileGiftEffect, FitsTheBoxKeepingTheAspect) {
    // The smaller ratio wins: 1000 / 100 = 10 and 700 / 100 = 7, so the picture becomes 700 x 700
    // and the 300 left over is split, 150 on each side.
    EXPECT_EQ(CFileGiftEffect::FitInBox(CDuiRect(0, 0, 1000, 700), 100, 100), CDuiRect(150, 0, 850, 700));
    EXPECT_EQ(CFileGiftEffect::FitInBox(CDuiRect(0, 0, 1000, 700), 200, 100), CDuiRect(0, 100, 1000, 600));
    // With equal aspects the box is filled exactly. The playback tests rely on this, as 40 x 20 in
    // a 200 x 100 box lands on the box itself.
    EXPECT_EQ(CFileGiftEffect::FitInBox(CDuiRect(100, 50, 300, 150), 40, 20), CDuiRect(100, 50, 300, 150));
    // The height 10 / 3 is cut to 3, and the top (10 - 3) / 2 is cut to 3, so the odd pixel goes
    // below.
    EXPECT_EQ(CFileGiftEffect::FitInBox(CDuiRect(0, 0, 10, 10), 3, 1), CDuiRect(0, 3, 10, 6));
}

// Times such as 100 and 460 are no multiples of the 40 ms default, so they are met only if the
// file's own durations drive the paints.
TEST(FileGiftEffect, EachFrameForItsOwnDurationLoopedUnderTheBanner) {
    GiftSkin skin(R"(<gift kind="2000001" file="three.webp" x="100" y="50" width="200" height="100" loops="2" banner="30"/>)");
    FrameHarness h(skin.root);
    h.box = CDuiRect(100, 50, 300, 150);
    h.Start(Text(2000001, 1));
    ASSERT_TRUE(h.RunUntilHidden());
    const std::vector<FrameHarness::Shown> changes = h.Changes();
    // The starts add up the durations: 0, 100, 100 + 60 = 160. The second loop adds the full 360
    // ms to each of them.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> expected = {
        {0, kRed}, {100, kGreen}, {160, kBlue}, {360, kRed}, {460, kGreen}, {520, kBlue}};
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].ms, expected[i].first) << i;
        EXPECT_EQ(changes[i].argb, expected[i].second) << i;
    }
    // The last play ends after the last frame's 200 ms; then the window hides as after any effect.
    EXPECT_EQ(h.clock.NowMs(), 720);
    EXPECT_TRUE(h.BannerAt(30));
}

TEST(FileGiftEffect, NoBannerWhenTheManifestSaysNone) {
    GiftSkin skin(R"(<gift kind="2000001" file="three.webp" banner="none"/>)");
    FrameHarness h(skin.root);
    h.Start(Text(2000001, 1));
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(h.clock.NowMs(), 360);
    // Top 0 is where the banner stands when the manifest leaves the attribute out.
    EXPECT_FALSE(h.BannerAt(0));
}

TEST(FileGiftEffect, QueuesBehindAndBeforeBuiltInsAndABrokenKindPlaysNothing) {
    GiftSkin skin(R"(<gift kind="2000001" file="three.webp" x="100" y="50" width="200" height="100"/>
                     <gift kind="2000002" file="missing.webp"/>)");
    FrameHarness h(skin.root);
    h.box = CDuiRect(100, 50, 300, 150);
    h.Start(Text(1000020, 1));  // balloons: 2680 ms
    // Lets the balloons start before the others arrive, so they are playing and not counted among
    // the waiting.
    h.loop.RunPending();
    h.Send(Text(2000001, 2));
    h.Send(Text(2000002, 3));  // refused at start-up: nothing queued
    h.Send(Text(1000020, 4));
    h.loop.RunPending();
    // The file gift and the second balloons; the refused kind took no place.
    EXPECT_EQ(h.OpenWindow().Stage()->WaitingCount(), 2u);
    ASSERT_TRUE(h.RunUntilHidden());
    ASSERT_FALSE(h.shown.empty());
    EXPECT_EQ(h.Changes().front().ms, 2680);
    // The last sample is the paint that brought up blue, 100 + 60 ms into the gift; it isn't
    // painted again during its 200 ms.
    EXPECT_EQ(h.shown.back().ms, 2680 + 160);
    // 5720 ms in all: the three effects follow one another without a gap.
    EXPECT_EQ(h.clock.NowMs(), 2680 + 360 + 2680);
}

namespace {

// A 40 x 20 document at 10 frames a second: red for frames 0 and 1, green for frame 2, and an image
// asset "face" (face.png beside it, 10 x 10) in the middle over both.
std::string LottieDocument(bool withFace) {
    // A solid layer over the whole canvas, shown from frame ip up to but not including op: 0 and 2
    // cover frames 0 and 1.
    auto layer = [](int ind, const char* colour, int ip, int op) {
        return R"({"ty":1,"ind":)" + std::to_string(ind) + R"(,"sc":")" + colour + R"(","sw":40,"sh":20,"ip":)" +
               std::to_string(ip) + R"(,"op":)" + std::to_string(op) +
               R"(,"st":0,"ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},"r":{"a":0,"k":0}}})";
    };
    // The anchor 5,5 is the picture's centre and sits at 20,10, so it covers x 15 to 25 and y 5 to
    // 15, including the sampled middle. The trailing comma belongs to this string so that the
    // layer list stays valid JSON without it.
    const std::string face = R"({"ty":2,"ind":1,"refId":"face","ip":0,"op":3,"st":0,"ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[20,10,0]},"a":{"a":0,"k":[5,5,0]},"s":{"a":0,"k":[100,100,100]},"r":{"a":0,"k":0}}},)";
    // Green frame 2 is a shape layer: rlottie reads a shape's "ty" first, so the document's key order must survive.
    const std::string rect = R"({"ty":4,"ind":3,"ip":2,"op":3,"st":0,"ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},"r":{"a":0,"k":0}},"shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"p":{"a":0,"k":[20,10]},"s":{"a":0,"k":[40,20]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100},"r":1},{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]})";
    // Three frames at 10 a second play for 300 ms. The face layer comes first because Lottie lists
    // the topmost layer first. The asset is listed even when the layer is left out.
    return std::string(R"({"v":"5.5.2","fr":10,"ip":0,"op":3,"w":40,"h":20,"assets":[{"id":"face","w":10,"h":10,"u":"","p":"face.png","e":0}],"layers":[)") +
           (withFace ? face : "") + layer(2, "#ff0000", 0, 2) + "," + rect + "]}";
}

// The base has already written the manifest that names doc.json; the document and its picture only
// need to be there before a harness starts.
struct LottieSkin : GiftSkin {
    explicit LottieSkin(const std::string& entries, bool withFace = true) : GiftSkin(entries) {
        EXPECT_TRUE(WriteText(GiftFolder(root) + "doc.json", LottieDocument(withFace)));
        WriteSolidPng(GiftFolder(root) + "face.png", 10, 10, 0xFF0000FF);
    }
};

}  // namespace

TEST(FileGiftLottie, RendersEachFrameAtItsTimeIntoTheBox) {
    if (!kit::LottieSupported()) GTEST_SKIP() << "no Lottie in this build";
    LottieSkin skin(R"(<gift kind="2000003" file="doc.json" x="100" y="50" width="200" height="100"/>)", false);
    FrameHarness h(skin.root);
    h.box = CDuiRect(100, 50, 300, 150);
    h.Start(Text(2000003, 1));
    ASSERT_TRUE(h.RunUntilHidden());
    const std::vector<FrameHarness::Shown> changes = h.Changes();
    // Two changes from three frames: frames 0 and 1 are both red and collapse, and green comes at
    // 2 x 100 ms.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].ms, 0);
    EXPECT_EQ(changes[0].argb, kRed);
    EXPECT_EQ(changes[1].ms, 200);
    EXPECT_EQ(changes[1].argb, kGreen);
    EXPECT_EQ(h.clock.NowMs(), 300);
    EXPECT_TRUE(h.BannerAt(0));
}

TEST(FileGiftLottie, TheAvatarSlotShowsTheTextsAvatar) {
    if (!kit::LottieSupported()) GTEST_SKIP() << "no Lottie in this build";
    // The same document with and without the avatar field, each on its own skin and harness.
    for (bool avatar : {false, true}) {
        LottieSkin skin(std::string(R"(<gift kind="2000003" file="doc.json" x="100" y="50" width="200" height="100")") +
                        (avatar ? R"( avatar="face"/>)" : "/>"));
        FrameHarness h(skin.root);
        h.box = CDuiRect(100, 50, 300, 150);
        h.Start(Text(2000003, 1));
        ASSERT_TRUE(h.RunUntilHidden());
        ASSERT_FALSE(h.shown.empty());
        // The picture beside the document is blue; the text's avatar is green.
        // rlottie resamples the picture: channels come within a few steps of the source.
        const std::uint32_t px = h.shown.front().argb;
        // Green is bits 8 to 15 and blue bits 0 to 7 of the ARGB value, so 0xFF00FF00 gives g 255
        // and b 0.
        const int g = static_cast<int>((px >> 8) & 0xFF), b = static_cast<int>(px & 0xFF);
        EXPECT_GT(avatar ? g : b, 0xF0) << std::hex << px;
        EXPECT_LT(avatar ? b : g, 0x10) << std::hex << px;
    }
}

// Uses the parser's default limits, so the oversized documents go far past them: a canvas 30000
// wide, and 5000 frames. The two image cases swap the 8 characters of face.png in a good document,
// which leaves the rest intact.
TEST(FileGiftLottie, BadDocumentsAreRefused) {
    if (!kit::LottieSupported()) GTEST_SKIP() << "no Lottie in this build";
    const std::string dir = TempDir() + "/";
    WriteSolidPng(dir + "face.png", 10, 10, 0xFF0000FF);
    const std::string good = LottieDocument(true);
    // Never closed, so it is no valid JSON either; the expected reason requires the depth to be
    // noticed before the missing end.
    std::string deep(200, '[');
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"good.json", good, nullptr},
        {"truncated.json", good.substr(0, good.size() / 2), "not a JSON document"},
        {"deep.json", deep, "nested too deep"},
        {"notlottie.json", R"({"hello":"world"})", "not a Lottie document"},
        {"huge.json", std::string(R"({"v":"5.5.2","fr":10,"ip":0,"op":3,"w":30000,"h":20,"layers":[]})"), "canvas over the limits"},
        {"long.json", std::string(R"({"v":"5.5.2","fr":10,"ip":0,"op":5000,"w":40,"h":20,"layers":[]})"), "too many frames"},
        {"noimage.json", [&] { std::string t = good; t.replace(t.find("face.png"), 8, "gone.png"); return t; }(), "image asset face: can't open"},
        {"escape.json", [&] { std::string t = good; t.replace(t.find("face.png"), 8, "../face.png"); return t; }(), "image asset face outside the folder"},
    };
    for (const Case& c : cases) {
        WriteText(dir + c.name, c.text);
        std::vector<GiftProblem> problems;
        const std::string entry = std::string(R"(<gift kind="2000003" file=")") + c.name + "\"/>";
        const GiftManifest m = ParseGiftManifest(Manifest(entry), dir, true, problems);
        if (!c.reason) {
            ASSERT_TRUE(problems.empty()) << c.name << ": " << problems[0].sReason;
            EXPECT_EQ(m.Find(2000003)->nFrames, 3);
            EXPECT_EQ(m.Find(2000003)->nPlayMs, 300);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_EQ(problems[0].sReason, c.reason) << c.name;
    }
}

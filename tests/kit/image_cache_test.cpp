#include <gtest/gtest.h>

#include <fstream>

#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "tests/support/harness.h"

using namespace kit;
using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WriteSolidPng;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(ImageCache, ResourcePathFirstThenTheNameItselfWithBackslashesAsSeparators) {
    const std::string root = TempDir();
    MakeDirs(root + "/res/SkinRes/x");
    WriteSolidPng(root + "/res/SkinRes/x/a.webp", 3, 2, 0xFF112233);
    WriteSolidPng(root + "/abs.png", 5, 4, 0x80402010);
    ImageCache cache;
    const TImageInfo* a = cache.Add(L"SkinRes\\x\\a.webp", FromUtf8(root + "/res/"), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nWidth, 3);
    EXPECT_EQ(a->nHeight, 2);
    EXPECT_FALSE(a->bAlpha);
    EXPECT_EQ(a->pixels[0], 0xFF112233u);
    // Not under the resource path: the name itself is a path.
    const TImageInfo* b = cache.Add(FromUtf8(root + "/abs.png"), FromUtf8(root + "/res/"), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->bAlpha);
    EXPECT_EQ(cache.Get(FromUtf8(root + "/abs.png")), b);
    // The key is the name as passed: no folding, no normalising.
    EXPECT_EQ(cache.Get(L"SkinRes/x/a.webp"), nullptr);
}

TEST(ImageCache, ACachedNameKeepsItsRecord) {
    const std::string root = TempDir();
    WriteSolidPng(root + "/p.png", 3, 3, 0xFF0000FF);
    ImageCache cache;
    const TImageInfo* first = cache.Add(L"p.png", FromUtf8(root + "/"), 0);
    ASSERT_NE(first, nullptr);
    WriteSolidPng(root + "/p.png", 7, 7, 0xFFFF0000);  // changed on disk: not seen
    const TImageInfo* again = cache.Add(L"p.png", FromUtf8(root + "/"), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.Get(L"p.png")->nWidth, 3);
}

TEST(ImageCache, FilesThatCannotBeLoadedAddNothing) {
    const std::string root = TempDir() + "/";
    WriteBytes(root + "empty.webp", "");
    WriteBytes(root + "eleven.webp", "RIFF1234WEB");
    WriteBytes(root + "junk.webp", "RIFF\x10\0\0\0WEBPVP8 garbage-garbage");
    WriteSolidPng(root + "full.png", 64, 64, 0xFF123456);
    {
        std::ifstream in(root + "full.png", std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        WriteBytes(root + "truncated.png", bytes.substr(0, bytes.size() / 2));
    }
    MakeDirs(root + "dir.webp");
    ImageCache cache;
    for (const char* name : {"missing.webp", "empty.webp", "eleven.webp", "junk.webp", "truncated.png", "dir.webp",
                             "/dev/zero", ""}) {
        EXPECT_EQ(cache.Add(FromUtf8(name), FromUtf8(root), 0), nullptr) << name;
        EXPECT_EQ(cache.Get(FromUtf8(name)), nullptr) << name;
    }
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(ImageCache, ResourcePathGetsItsSeparator) {
    CPaintManagerUI::SetResourcePath(L"/opt/host/bin/..");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath().str(), L"/opt/host/bin/../");
    CPaintManagerUI::SetResourcePath(L"C:\\Host\\bin\\..\\");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath().str(), L"C:\\Host\\bin\\..\\");
    CPaintManagerUI::SetResourcePath(L"");
    const std::wstring inst = CPaintManagerUI::GetInstancePath().str();
    ASSERT_FALSE(inst.empty());
    // The executable's folder, ending in the system's separator.
    EXPECT_TRUE(inst.back() == L'/' || inst.back() == L'\\') << kit::ToUtf8(inst);
}

namespace {

/// The same 16 MiB picture under n distinct names: "big.png", "./big.png", "././big.png", ...
std::wstring Spelling(int n) {
    std::wstring s;
    for (int i = 0; i < n; ++i) s += L"./";
    return s + L"big.png";
}

}  // namespace

TEST(ImageCache, AvatarsStayWithinTheirBudgetAndOnlyThoseNobodyHoldsAreDroppedOldestFirst) {
    const std::string root = TempDir() + "/";
    WriteSolidPng(root + "big.png", 2048, 2048, 0xFF336699);  // 16 MiB decoded
    WriteSolidPng(root + "skin.png", 2048, 2048, 0xFF996633);
    const std::wstring res = FromUtf8(root);
    constexpr int kFit = static_cast<int>(ImageCache::kAvatarBudgetBytes / (16u << 20)) - 1;
    ImageCache cache;
    for (int i = 0; i < kFit; ++i) ASSERT_NE(cache.AddAvatar(Spelling(i), res, 0), nullptr) << i;
    // Every avatar is held: no room, whatever the picture's own size allows.
    EXPECT_EQ(cache.AddAvatar(Spelling(kFit), res, 0), nullptr);
    EXPECT_EQ(cache.AddAvatar(Spelling(kFit + 1), res, 0), nullptr);
    // Skin pictures don't count against the avatars, nor are they refused because of them.
    EXPECT_NE(cache.Add(L"skin.png", res, 0), nullptr);

    cache.ReleaseAvatar(Spelling(1));
    cache.ReleaseAvatar(Spelling(0));
    EXPECT_NE(cache.AddAvatar(Spelling(kFit), res, 0), nullptr);
    EXPECT_EQ(cache.Get(Spelling(1)), nullptr) << "the least recently used one goes first";
    EXPECT_NE(cache.Get(Spelling(0)), nullptr);
    EXPECT_LE(cache.AvatarBytes(), ImageCache::kAvatarBudgetBytes);

    // Holding again keeps a cached avatar; a skin lookup of an avatar's name makes it the skin's.
    EXPECT_NE(cache.AddAvatar(Spelling(0), res, 0), nullptr);
    cache.ReleaseAvatar(Spelling(0));
    const std::size_t before = cache.AvatarBytes();
    EXPECT_EQ(cache.Add(Spelling(0), res, 0), cache.Get(Spelling(0)));
    EXPECT_LT(cache.AvatarBytes(), before);
    cache.ReleaseAvatar(Spelling(2));
    EXPECT_NE(cache.AddAvatar(Spelling(kFit + 1), res, 0), nullptr);
    EXPECT_NE(cache.Get(Spelling(0)), nullptr) << "a skin picture is never dropped";
    EXPECT_NE(cache.Get(Spelling(2)), nullptr) << "nothing is dropped while there is room";
}

// A window moved to a screen of another scale takes or lets go of the double-density art of the
// pictures already loaded, not only of those loaded later.
TEST(ImageCache, DoubleDensityArtFollowsTheScaleForPicturesAlreadyLoaded) {
    const std::string root = TempDir() + "/";
    WriteSolidPng(root + "p.png", 3, 2, 0xFF112233);
    WriteSolidPng(root + "p@2x.png", 6, 4, 0xFF445566);
    WriteSolidPng(root + "q.png", 3, 2, 0xFF112233);
    WriteSolidPng(root + "q@2x.png", 6, 4, 0xFF445566);
    ImageCache cache;
    const TImageInfo* p = cache.Add(L"p.png", FromUtf8(root), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ImageCache::DoubleOf(p->hBitmap), nullptr);
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        cache.SetDoubleDensity(on);
        cairo_surface_t* twice = ImageCache::DoubleOf(p->hBitmap);
        if (!on) {
            EXPECT_EQ(twice, nullptr);
            EXPECT_TRUE(p->doublePixels.empty());
            continue;
        }
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(twice), 6);
        EXPECT_EQ(cairo_image_surface_get_height(twice), 4);
        EXPECT_EQ(p->doublePixels.at(0), 0xFF445566u);
    }
    // Loaded while on: at once.
    const TImageInfo* q = cache.Add(L"q.png", FromUtf8(root), 0);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(ImageCache::DoubleOf(q->hBitmap), nullptr);
}

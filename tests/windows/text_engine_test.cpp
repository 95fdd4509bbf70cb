// The Windows text engine: every character that an installed face has is drawn with that face's glyph
// (CJK, a name outside the basic plane, an emoji), never as the box of a missing glyph nor as two
// halves of a surrogate pair; its boxes agree with the older GDI+ engine's, and a scaled context gets
// text rasterized at its own resolution.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/text_engine.h"
#include "kit/text_to_image.h"
#include "tests/windows/layers_font.h"

namespace {

using kit::CDuiString;
namespace te = kit::text_engine;

// The banner's face list (its skin names the Song face).
const std::string& Families() {
    static const std::string families = kit::CTextToImage::FamilyList(CDuiString(L"宋体"));
    return families;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> argb;  // premultiplied, as cairo keeps it

    int Ink() const {
        int n = 0;
        for (std::size_t i = 3; i < argb.size(); i += 4) n += argb[i] != 0;
        return n;
    }
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && argb == o.argb; }
};

// Under wine the test font with a layered colour glyph is installed in the test prefix, before the
// engine first looks at the system's fonts. (On Windows itself it isn't, and the test that needs it is
// skipped.)
constexpr const wchar_t* kLayersFamily = L"Giftfx Layers";
bool layersInstalled = false;

class LayersFont : public testing::Environment {
public:
    void SetUp() override { layersInstalled = InstallLayersFontUnderWine(); }
};
testing::Environment* const layersFont = testing::AddGlobalTestEnvironment(new LayersFont);

// The line drawn white on a transparent surface of its box's size, times scale.
Picture Render(const std::wstring& text, double scale = 1.0, const std::string& families = Families()) {
    const CDuiString s(text.c_str());
    const te::TextLine line{s, families, 16.0f, 0};
    Picture p;
    int w = 0, h = 0;
    if (!te::Measure(line, &w, &h)) return p;
    p.width = static_cast<int>(w * scale);
    p.height = static_cast<int>(h * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    te::Draw(cr, line, 1, 1, 1, 0, 0);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < p.height; ++y)
        p.argb.insert(p.argb.end(), data + y * stride, data + y * stride + p.width * 4);
    cairo_surface_destroy(surface);
    return p;
}

int Width(const std::wstring& text, bool gdiplus = false) {
    const CDuiString s(text.c_str());
    const te::TextLine line{s, Families(), 16.0f, 0};
    int w = 0, h = 0;
    EXPECT_TRUE(gdiplus ? te::gdiplus::Measure(line, &w, &h) : te::Measure(line, &w, &h));
    return w;
}

// A code point no face has (the last of the private planes): whatever the engine draws for it is
// what a missing glyph looks like.
const std::wstring kMissing = L"\U0010FFFD";

TEST(TextEngineWindows, DrawsGlyphsThatAnInstalledFaceHas) {
    const Picture missing = Render(kMissing);
    struct Case {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"CJK", L"明"},
        {"CJK outside the basic plane (a surrogate pair)", L"\U00020BB7"},
        {"emoji (a surrogate pair, from the emoji face)", L"\U0001F600"},
        {"Latin", L"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = Render(c.text);
        EXPECT_GT(p.Ink(), 10);
        EXPECT_FALSE(p == missing) << "drawn as a missing glyph";
    }
}

TEST(TextEngineWindows, LayeredColourGlyphInItsPalettesColours) {
    if (!layersInstalled) GTEST_SKIP() << "the layered test font is installed under wine only";
    // U+E000 of the test font: a square, red below and blue above, whatever the text's colour.
    const Picture p = Render(L"\uE000", 1.0, kit::ToUtf8(kLayersFamily));
    int top = p.height, bottom = -1, column = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.argb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4 +
                       3] == 255) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                column = x;
            }
    ASSERT_GT(bottom - top, 8) << "no square drawn";
    const auto at = [&](int y) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(column)) * 4;
        return std::vector<int>{p.argb[i + 2], p.argb[i + 1], p.argb[i]};  // red, green, blue
    };
    EXPECT_EQ(at(top + (bottom - top) / 4), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(bottom - (bottom - top) / 4), (std::vector<int>{255, 0, 0}));
}

TEST(TextEngineWindows, SurrogatePairIsOneCharacter) {
    // 𠮷 is one full-width ideograph, as wide as 田; its two halves would be two boxes.
    EXPECT_EQ(Width(L"\U00020BB7"), Width(L"田"));
    EXPECT_EQ(Width(L"\U00020BB7田"), 2 * Width(L"田"));
    // An emoji is one glyph: a second one adds the width of one, and the line around it keeps its
    // letters' widths.
    const int one = Width(L"\U0001F600");
    EXPECT_GT(one, 0);
    EXPECT_NEAR(Width(L"Ann\U0001F600"), Width(L"Ann") + one, 1);
    EXPECT_LT(one, Width(kMissing + kMissing));
}

TEST(TextEngineWindows, BoxesAgreeWithTheGdiplusEngine) {
    // The layout places the banner by these boxes: the new engine keeps them within a pixel or two.
    for (const std::wstring& text : {std::wstring(L"Viewer01"), std::wstring(L"小明"), std::wstring(L"送出了一束气球"),
                                     std::wstring(L"Viewer01 小明 ")}) {
        const CDuiString s(text.c_str());
        const te::TextLine line{s, Families(), 16.0f, 0};
        int w = 0, h = 0, gw = 0, gh = 0;
        ASSERT_TRUE(te::Measure(line, &w, &h));
        ASSERT_TRUE(te::gdiplus::Measure(line, &gw, &gh));
        SCOPED_TRACE(testing::Message() << "DirectWrite " << w << "x" << h << ", GDI+ " << gw << "x" << gh);
        EXPECT_LE(std::abs(w - gw), std::max(2, gw / 20));
        EXPECT_LE(std::abs(h - gh), 2);
    }
}

TEST(TextEngineWindows, ScaledContextGetsTextAtItsResolution) {
    const std::wstring text = L"小明 Ann";
    const Picture one = Render(text), two = Render(text, 2.0);
    ASSERT_GT(one.Ink(), 0);
    // Drawn at twice the resolution, not stretched: two to four times the ink (edges stay a pixel
    // wide), and far fewer half-covered pixels among it than a stretched picture's (four times).
    EXPECT_GT(two.Ink(), 2 * one.Ink());
    EXPECT_LT(two.Ink(), 5 * one.Ink());
    const auto partial = [](const Picture& p) {
        int n = 0;
        for (std::size_t i = 3; i < p.argb.size(); i += 4) n += p.argb[i] != 0 && p.argb[i] != 255;
        return n;
    };
    EXPECT_LT(partial(two), 3 * partial(one)) << partial(two) << " vs " << partial(one);
}

}  // namespace

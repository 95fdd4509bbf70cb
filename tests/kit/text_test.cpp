/*
 * Checks text measuring and drawing, the font family list and wide-string formatting. The drawing
 * tests attach a Recorder to a Canvas to see how many draws are reported and where. The measured
 * size then serves as the reference for both the reported rectangle and the inked pixels.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "kit/dui_string.h"
#include "kit/text_to_image.h"

using namespace kit;

namespace {

struct Recorder : DrawObserver {
    std::vector<DrawRecord> seen;
    void OnDraw(const DrawRecord& r) override { seen.push_back(r); }
};

}  // namespace

TEST(TextToImage, MeasuresLatinAndChineseAndDrawsAtItsCorner) {
    for (const wchar_t* text : {L"Viewer01", L"送出了一个气球"}) {
        CTextToImage t(text, L"宋体", 11.0f, 0x00FFFFFF, 0);
        int w = 0, h = 0;
        ASSERT_TRUE(t.Measure(&w, &h));
        EXPECT_GT(w, 20);
        // 11 points at 96 dpi is about 15 pixels of em; a line box is a little taller.
        EXPECT_GE(h, 14);
        EXPECT_LE(h, 26);

        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 60);
        Canvas canvas(s);
        Recorder rec;
        canvas.SetObserver(&rec);
        t.DrawTextW(0, &canvas, 44, 4);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].dest, CDuiRect(44, 4, 44 + w, 4 + h));
        cairo_surface_flush(s);
        // Something opaque-ish was drawn inside the box and nothing left of it.
        int inked = 0, outside = 0;
        const auto* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x) {
                const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
                const bool in = x >= 44 && x < 44 + w && y >= 4 && y < 4 + h;
                // Non-zero alpha counts as ink, even a faint antialiased edge. A new cairo image
                // surface starts transparent, so no clearing is needed.
                if (px >> 24) (in ? inked : outside)++;
            }
        EXPECT_GT(inked, 30);
        EXPECT_EQ(outside, 0);
        cairo_surface_destroy(s);
    }
}

TEST(TextToImage, EmptyTextDrawsNothing) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    Canvas canvas(s);
    Recorder rec;
    canvas.SetObserver(&rec);
    // No characters, then a font size of zero: neither may report a draw.
    CTextToImage(L"", L"宋体", 11.0f, 0x00FFFFFF, 0).DrawTextW(0, &canvas, 0, 0);
    CTextToImage(L"x", L"宋体", 0.0f, 0x00FFFFFF, 0).DrawTextW(0, &canvas, 0, 0);
    EXPECT_TRUE(rec.seen.empty());
    cairo_surface_destroy(s);
}

TEST(TextToImage, SongFaceKeepsItsNameFirstAndFallsBackToASongStyleFace) {
    // Searching back from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(CTextToImage::FamilyList(L"宋体").rfind("宋体,", 0), 0u);
    EXPECT_NE(CTextToImage::FamilyList(L"宋体").find("Noto Serif CJK SC"), std::string::npos);
}

TEST(DuiString, FormatTakesWideStringsForPercentS) {
    CDuiString s;
    // Standard wide printf reads %s as a narrow string; here it must accept a wide one.
    s.Format(L"%sSkinRes\\x.png", L"/opt/宋/");
    EXPECT_EQ(s.str(), L"/opt/宋/SkinRes\\x.png");
    // %% yields a percent sign, leaving the s after it as plain text. %5s pads c with four spaces,
    // after the one in the format.
    s.Format(L"%d%%s %ls %5s", 129, L"ab", L"c");
    EXPECT_EQ(s.str(), L"129%s ab     c");
}

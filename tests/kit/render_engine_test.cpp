/*
 * Checks blending, stretching, clipping and image drawing by painting onto small in-memory cairo
 * surfaces and reading pixels back. A Surface owns the pixels, a Canvas wraps the destination, and
 * CRenderEngine draws from one to the other. Clip objects act on the canvas while they live, so
 * block scopes decide which draws are clipped. An untouched destination pixel reads 0.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

#include "kit/canvas.h"
#include "kit/render_engine.h"

using namespace kit;

namespace {

// Owns one cairo image surface. Pixels are written straight into its memory, so cairo must be told
// through mark_dirty after writing and flushed before reading.
struct Surface {
    explicit Surface(int w, int h, std::uint32_t fill = 0) : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) At(x, y) = fill;
        cairo_surface_mark_dirty(s);
    }
    ~Surface() { cairo_surface_destroy(s); }
    std::uint32_t& At(int x, int y) {
        // Stride counts bytes and may exceed w * 4, so the row is found on the byte pointer before
        // the cast.
        auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<std::uint32_t*>(row)[x];
    }
    std::uint32_t Get(int x, int y) {
        cairo_surface_flush(s);
        return At(x, y);
    }
    cairo_surface_t* s;
};

int Channel(std::uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// dst = src * A / 255 + dst * (1 - srcAlpha * A / 255^2), per channel.
int Expected(int src, int srcAlpha, int dst, int A) {
    // With src 16, srcAlpha 128, dst 128 and A 128 this is 8.03 + 95.75 + 0.5, cut to 104.
    return static_cast<int>(src * A / 255.0 + dst * (1.0 - srcAlpha * A / (255.0 * 255.0)) + 0.5);
}

}  // namespace

TEST(RenderEngine, BlendArithmeticMatchesTheFormula) {
    const std::uint32_t srcPx = 0x80402010;  // alpha 128, premultiplied colour
    const std::uint32_t dstPx = 0xFF808080;
    for (int A : {255, 128, 0}) {
        Surface src(1, 1, srcPx), dst(1, 1, dstPx);
        Canvas canvas(dst.s);
        CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 1, 1, src.s, 0, 0, 1, 1, A);
        const std::uint32_t got = dst.Get(0, 0);
        for (int shift : {0, 8, 16, 24}) {
            const int want = Expected(Channel(srcPx, shift), 128, Channel(dstPx, shift), A);
            // One step of tolerance leaves room for integer rounding in the blend.
            EXPECT_NEAR(Channel(got, shift), want, 1) << "alpha " << A << " shift " << shift;
        }
    }
}

TEST(RenderEngine, StretchLandsInTheDestinationAndClipLimitsIt) {
    Surface src(2, 2, 0xFFFF0000), dst(40, 40);
    {
        Canvas canvas(dst.s);
        CRenderEngine::DrawAlphaBitBlt(&canvas, 10, 10, 10, 10, src.s, 0, 0, 2, 2, 255);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_EQ(dst.Get(x, y), inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
    Surface dst2(40, 40);
    {
        Canvas canvas(dst2.s);
        // Declared after the canvas, so it is destroyed first, while the canvas still exists. The
        // clip starts at x = 15, which cuts column 12 and keeps 16.
        CRenderClip clip;
        CRenderClip::GenerateClip(&canvas, CDuiRect(15, 0, 40, 40), clip);
        CRenderEngine::DrawAlphaBitBlt(&canvas, 10, 10, 10, 10, src.s, 0, 0, 2, 2, 255);
    }
    EXPECT_EQ(dst2.Get(12, 12), 0u);
    EXPECT_EQ(dst2.Get(16, 12), 0xFFFF0000u);
}

TEST(RenderEngine, SourcePartOutsideThePictureOrEmptyDrawsNothing) {
    Surface src(10, 10, 0xFF00FF00);
    // Source x, y, width, height: one row too tall, starting left of the picture, ending at 6 + 5
    // = 11, no width, negative height. An overhanging part is dropped whole, not trimmed.
    const int parts[][4] = {{0, 0, 10, 11}, {-1, 0, 5, 5}, {6, 6, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, -1}};
    for (const auto& p : parts) {
        Surface dst(20, 20);
        Canvas canvas(dst.s);
        CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 10, 10, src.s, p[0], p[1], p[2], p[3], 255);
        EXPECT_EQ(dst.Get(1, 1), 0u) << p[0] << "," << p[1] << "," << p[2] << "," << p[3];
    }
    Surface dst(20, 20);
    Canvas canvas(dst.s);
    CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 0, 10, src.s, 0, 0, 10, 10, 255);
    EXPECT_EQ(dst.Get(0, 0), 0u);
}

TEST(RenderEngine, PartOfAPictureIsStretchedWithoutItsNeighbours) {
    // Left half red, right half blue: the right half stretched 4x must stay pure blue at its edges.
    Surface src(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src.At(x, y) = x < 2 ? 0xFFFF0000 : 0xFF0000FF;
    cairo_surface_mark_dirty(src.s);
    Surface dst(8, 8);
    Canvas canvas(dst.s);
    // The part starts at column 2, right beside red column 1, where a smoothing filter reaching
    // past the part would mix in red.
    CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 8, 8, src.s, 2, 0, 2, 2, 255);
    EXPECT_EQ(dst.Get(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Get(0, 7), 0xFF0000FFu);
}

TEST(RenderEngine, RoundClipKeepsTheInscribedCircle) {
    Surface src(1, 1, 0xFFFFFFFF), dst(40, 40);
    Canvas canvas(dst.s);
    {
        CRenderClip clip;
        // Rounding of 60 exceeds the 40 pixel box, yet a circle of radius 20 must result. The
        // centre of pixel (3, 3) lies about 23.3 from the middle and is cut; (20, 1) is about 18.5
        // away and stays.
        CRenderClip::GenerateRoundClip(&canvas, CDuiRect(0, 0, 40, 40), CDuiRect(0, 0, 40, 40), 60, 60, clip);
        EXPECT_EQ(canvas.RoundClipDepth(), 1);
        CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 40, 40, src.s, 0, 0, 1, 1, 255);
    }
    EXPECT_EQ(canvas.RoundClipDepth(), 0);
    EXPECT_EQ(dst.Get(0, 0), 0u);
    EXPECT_EQ(dst.Get(3, 3), 0u);
    EXPECT_EQ(dst.Get(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Get(20, 1), 0xFFFFFFFFu);
    // The clip is gone once the object is: a later draw covers the corner.
    CRenderEngine::DrawAlphaBitBlt(&canvas, 0, 0, 40, 40, src.s, 0, 0, 1, 1, 255);
    EXPECT_EQ(dst.Get(0, 0), 0xFFFFFFFFu);
}

TEST(RenderEngine, DrawImageSkipsADestinationOutsideThePaintArea) {
    Surface src(4, 4, 0xFFFFFFFF), dst(20, 20);
    Canvas canvas(dst.s);
    // Destination 0 to 4 misses the paint area 10 to 20. The later 8 to 12 overlaps it, and (8, 8)
    // is painted although outside the area.
    CRenderEngine::DrawImage(&canvas, src.s, CDuiRect(0, 0, 4, 4), CDuiRect(10, 10, 20, 20), CDuiRect(0, 0, 4, 4),
                             CDuiRect(), true, 255);
    EXPECT_EQ(dst.Get(1, 1), 0u);
    CRenderEngine::DrawImage(&canvas, src.s, CDuiRect(8, 8, 12, 12), CDuiRect(10, 10, 20, 20), CDuiRect(0, 0, 4, 4),
                             CDuiRect(), true, 255);
    EXPECT_EQ(dst.Get(8, 8), 0xFFFFFFFFu);  // drawn whole once it meets the paint area
}

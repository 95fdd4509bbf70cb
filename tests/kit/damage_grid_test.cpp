// What the paint manager clears and presents: the tiles a frame's drawing touched.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "kit/canvas.h"
#include "kit/damage_grid.h"
#include "kit/render_engine.h"

using kit::DamageGrid;
using platform::Rect;

namespace {

// Collects the grid's rectangles into a fresh vector. The tests compare whole vectors, so the
// order in which Rects lists them is checked too.
std::vector<Rect> RectsOf(const DamageGrid& g) {
    std::vector<Rect> out;
    g.Rects(out);
    return out;
}

}  // namespace

// Rectangles are left, top, right, bottom with the right and bottom edges exclusive, and a tile is
// 16 pixels wide and high. Rect{5, 5, 20, 40} touches columns 0 to 1 and rows 0 to 2, which gives
// {0, 0, 32, 48}.
TEST(DamageGrid, MarksWholeTilesCutToTheFrame) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> want;
    };
    // Rect{5, 5, 5, 9} has no width, and Rect{100, 0, 120, 10} starts on the exclusive right edge,
    // so neither marks a tile. In the overlapping case row 0 runs from 0 to 64 and row 1 from 16
    // to 64; the differing runs stay two rectangles.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"empty and outside rectangles", {Rect{5, 5, 5, 9}, Rect{-40, -40, -1, -1}, Rect{100, 0, 120, 10}}, {}},
        {"inside one tile", {Rect{17, 17, 18, 18}}, {Rect{16, 16, 32, 32}}},
        {"across tiles", {Rect{5, 5, 20, 40}}, {Rect{0, 0, 32, 48}}},
        {"cut to the frame's edge", {Rect{90, 40, 200, 200}}, {Rect{80, 32, 100, 50}}},
        {"apart, side by side", {Rect{0, 0, 10, 10}, Rect{60, 0, 70, 10}}, {Rect{0, 0, 16, 16}, Rect{48, 0, 80, 16}}},
        {"overlapping: no pixel twice",
         {Rect{0, 0, 40, 10}, Rect{20, 5, 60, 30}},
         {Rect{0, 0, 64, 16}, Rect{16, 16, 64, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamageGrid g;
        // 100 x 50 is no multiple of 16: the grid has 7 columns and 4 rows, with the last column 4
        // pixels wide and the last row 2 high. That is what makes the edge case end at 100 and 50.
        g.Reset(100, 50);
        for (const Rect& r : c.added) g.Add(r);
        EXPECT_EQ(g.Empty(), c.want.empty());
        EXPECT_EQ(RectsOf(g), c.want);
    }
}

TEST(DamageGrid, MergeAddsTheOtherFramesTilesAndClearForgetsThem) {
    DamageGrid last, now;
    last.Reset(2000, 40);  // wider than one word of tiles
    now.Reset(2000, 40);
    last.Add(Rect{0, 0, 16, 16});
    now.Add(Rect{1020, 20, 1060, 30});
    // The result lists the merged tile from row 0 first, although it came in last: the order
    // follows position, not insertion. The other rectangle spans tiles 63 to 66, so its run must
    // stay in one piece across a word boundary.
    now.Merge(last);
    EXPECT_EQ(RectsOf(now), (std::vector<Rect>{Rect{0, 0, 16, 16}, Rect{1008, 16, 1072, 32}}));
    now.Clear();
    EXPECT_TRUE(now.Empty());
    EXPECT_TRUE(RectsOf(now).empty());
}

TEST(DamageGrid, CanvasDrawingMarksWhatItDrawsWithinTheClip) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 64);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    {
        kit::Canvas canvas(target);
        DamageGrid g;
        g.Reset(128, 64);
        canvas.SetDamage(&g);
        kit::CRenderEngine::DrawAlphaBitBlt(&canvas, 40, 40, 8, 8, picture, 0, 0, 8, 8, 0);  // alpha 0: no drawing
        EXPECT_TRUE(g.Empty());
        {
            kit::CRenderClip clip;
            kit::CRenderClip::GenerateClip(&canvas, kit::CDuiRect(0, 0, 20, 64), clip);
            // The picture would cover x 10 to 40, reaching the tile that ends at 48. The clip
            // stops it at 20, so columns 0 and 1 of the top row are marked and nothing further
            // right.
            kit::CRenderEngine::DrawAlphaBitBlt(&canvas, 10, 2, 30, 8, picture, 0, 0, 8, 8, 255);
        }
        EXPECT_EQ(RectsOf(g), (std::vector<Rect>{Rect{0, 0, 32, 16}}));
        canvas.ClearRects(RectsOf(g));
    }
    cairo_surface_destroy(picture);
    cairo_surface_destroy(target);
}

// Runs the same six draws with and without a damage grid attached and compares the surfaces byte
// by byte. The grid may change how a blit is carried out, but not what ends up in the pixels.
TEST(DamageGrid, DrawingOverUndrawnTilesGivesTheSameBytesAsBlending) {
    // A picture with every alpha: transparent, faint, half, opaque texels.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    {
        cairo_surface_flush(picture);
        unsigned char* d = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < 30; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(d + y * stride);
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t a = static_cast<std::uint32_t>((x * 37 + y * 11) % 256);
                // ARGB32 holds premultiplied colour, so no channel may exceed the alpha. The
                // fractions guarantee that: alpha 200 gives 150, 100 and 40.
                row[x] = a << 24 | (a * 3 / 4) << 16 | (a / 2) << 8 | a / 5;
            }
        }
        cairo_surface_mark_dirty(picture);
    }
    // The draws mix unscaled, enlarged (60 x 45) and shrunk (20 x 15) sizes. The shrunk one shares
    // a tile row with the first draw but none of its pixels, so a tile can be touched while the
    // pixels being drawn are still blank.
    struct Draw {
        int x, y, w, h, alpha;
        bool clipped;
    };
    // Over nothing, then partly over what the earlier draws left: each must blend as before.
    const Draw draws[] = {{5, 5, 40, 30, 255, false},   {30, 20, 40, 30, 255, false}, {70, 2, 60, 45, 255, false},
                          {100, 30, 40, 30, 128, false}, {8, 40, 20, 15, 255, true},  {120, 50, 40, 30, 255, true}};
    auto paint = [&](bool withGrid) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 96);
        {
            kit::Canvas canvas(target);
            DamageGrid g;
            g.Reset(160, 96);
            if (withGrid) canvas.SetDamage(&g);
            for (const Draw& d : draws) {
                kit::CRenderClip clip;
                if (d.clipped) kit::CRenderClip::GenerateClip(&canvas, kit::CDuiRect(0, 0, 140, 60), clip);
                kit::CRenderEngine::DrawAlphaBitBlt(&canvas, d.x, d.y, d.w, d.h, picture, 0, 0, 40, 30, d.alpha);
            }
        }
        // Cairo must finish pending drawing before the bytes are read directly, and they are
        // copied out because the data goes away with the surface.
        cairo_surface_flush(target);
        const unsigned char* data = cairo_image_surface_get_data(target);
        std::vector<unsigned char> bytes(data, data + cairo_image_surface_get_stride(target) * 96);
        cairo_surface_destroy(target);
        return bytes;
    };
    EXPECT_EQ(paint(true), paint(false));
    cairo_surface_destroy(picture);
}

// Boxes may cover more than was marked, unlike Rects, so most cases give exact boxes and each case
// is also held to general rules: few boxes, no overlap, nothing marked left out.
TEST(DamageGrid, BoxesCoverEveryMarkedTileWithoutOverlapping) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> want;  // empty: only the rules below are checked
    };
    // Merging weighs the added area. The close pair adds a 16 x 160 strip to 48640 marked pixels
    // and becomes one box, while the far bars, 4800 pixels each, would grow to 120000 and stay
    // apart. A merge can also cause another: the two uprights join into one box, which then
    // crosses the bar.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one blob", {Rect{20, 20, 60, 40}, Rect{40, 30, 90, 70}}, {}},
        {"apart: two boxes", {Rect{0, 0, 16, 16}, Rect{320, 160, 336, 176}},
         {Rect{0, 0, 16, 16}, Rect{320, 160, 336, 176}}},
        {"touching at a corner: one group", {Rect{0, 0, 16, 16}, Rect{16, 16, 32, 32}}, {Rect{0, 0, 32, 32}}},
        {"close: merged, little is added", {Rect{0, 0, 160, 160}, Rect{176, 0, 320, 160}}, {Rect{0, 0, 320, 160}}},
        {"a group within another's box: merged", {Rect{0, 0, 400, 16}, Rect{0, 0, 16, 300}, Rect{200, 150, 216, 166}},
         {Rect{0, 0, 400, 300}}},
        {"bars far apart", {Rect{0, 0, 16, 300}, Rect{384, 0, 400, 300}}, {Rect{0, 0, 16, 300}, Rect{384, 0, 400, 300}}},
        {"in line, a little apart: merged, then with the bar they cross",
         {Rect{0, 64, 400, 80}, Rect{192, 0, 208, 48}, Rect{192, 96, 208, 300}},
         {Rect{0, 0, 400, 300}}},
        {"a ring: its hole is inside its box", {Rect{0, 0, 160, 16}, Rect{0, 144, 160, 160}, Rect{0, 0, 16, 160},
                                                 Rect{144, 0, 160, 160}},
         {Rect{0, 0, 160, 160}}},
        {"across a word of tiles and cut to the frame", {Rect{1000, 290, 1100, 400}}, {Rect{992, 288, 1100, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamageGrid g;
        g.Reset(1100, 300);
        for (const Rect& r : c.added) g.Add(r);
        std::vector<Rect> boxes;
        g.Boxes(boxes);
        if (!c.want.empty()) {
            EXPECT_EQ(boxes, c.want);
        }
        EXPECT_EQ(boxes.empty(), g.Empty());
        EXPECT_LE(boxes.size(), DamageGrid::kMaxBoxes);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_TRUE(platform::IntersectRects(boxes[i], boxes[j]).Empty());
        // Coverage is checked by marking the boxes in a second grid of the same size and asking
        // for each original rectangle. One of those reaches below the frame, to 400 of 300, so All
        // has to judge the part inside.
        DamageGrid covered;
        covered.Reset(1100, 300);
        for (const Rect& b : boxes) covered.Add(b);
        for (const Rect& r : c.added) EXPECT_TRUE(covered.All(r));
    }
    // Many small groups far apart: never more than a few boxes.
    DamageGrid g;
    g.Reset(1000, 700);
    // Gives 11 rows of 16 single-tile groups, 176 in all, with three blank tiles between
    // neighbours, so the limit can be met only by merging distant groups.
    for (int y = 0; y < 700; y += 64)
        for (int x = 0; x < 1000; x += 64) g.Add(Rect{x, y, x + 8, y + 8});
    std::vector<Rect> boxes;
    g.Boxes(boxes);
    EXPECT_LE(boxes.size(), DamageGrid::kMaxBoxes);
}

// A tile's key depends on the drawings folded into it and on their order. Tiles touched by one
// drawing match in both sets; columns 1 and 2 got both drawings in opposite order and therefore
// differ.
TEST(TileKeys, TilesDifferWhereTheDrawingDiffers) {
    kit::TileKeys a, b;
    a.Reset(100, 50);
    b.Reset(100, 50);
    a.Fold(Rect{0, 0, 40, 20}, 1);
    a.Fold(Rect{30, 0, 60, 20}, 2);
    // The same drawings in another order, and one drawing fewer.
    b.Fold(Rect{30, 0, 60, 20}, 2);
    b.Fold(Rect{0, 0, 40, 20}, 1);
    DamageGrid changed;
    changed.Reset(100, 50);
    a.Differences(b, changed);
    EXPECT_EQ(RectsOf(changed), (std::vector<Rect>{Rect{16, 0, 48, 32}}));
    // A drawing that one side lacks makes its tiles differ too: columns 5 and 6, rows 2 and 3, cut
    // to the frame.
    a.Fold(Rect{90, 40, 100, 50}, 3);
    changed.Clear();
    a.Differences(b, changed);
    EXPECT_EQ(RectsOf(changed), (std::vector<Rect>{Rect{16, 0, 48, 32}, Rect{80, 32, 100, 50}}));
    DamageGrid drawn;
    drawn.Reset(100, 50);
    // Marks the tiles within the given area that had anything folded in. The area is the whole
    // frame, yet just columns 0 to 3 of the first two rows come back.
    b.MarkDrawn(Rect{0, 0, 100, 50}, drawn);
    EXPECT_EQ(RectsOf(drawn), (std::vector<Rect>{Rect{0, 0, 64, 32}}));
}

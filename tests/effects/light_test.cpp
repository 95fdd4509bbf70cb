/*
 * Draws light pictures turned about a pivot and checks the outcome in two ways: in the draw
 * records a canvas reports to its observer, and in the pixels left in a cairo image. The usual
 * path is a PNG written to a temporary folder, loaded as a LightImage, drawn through a
 * kit::Graphics onto a Target, then judged with Corners for geometry and At or Pixels for colour.
 * The fixture writes its two-colour picture anew before a test runs. Failed loads, unusable corner
 * points and lookup through the shared resource path are covered as well.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "effects/rotating_light.h"
#include "kit/light_drawing.h"
#include "kit/paint_manager.h"
#include "tests/support/harness.h"

using kit::CDuiPoint;
using kit::DrawRecord;
using kit::LightImage;
using kit::LightStatus;
using kit::PointF;
using namespace testing_support;

namespace {

struct Recorder : kit::DrawObserver {
    void OnDraw(const DrawRecord& r) override { records.push_back(r); }
    std::vector<DrawRecord> records;
};

/// A canvas of its own with what reaches it recorded.
struct Target {
    // The canvas is handed the address of rec, so a Target has to stay where it was built. The
    // body runs after all members are constructed, which is why rec can be passed although it is
    // declared last.
    explicit Target(int w = 200, int h = 150) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        canvas = new kit::Canvas(surface);
        canvas->SetObserver(&rec);
    }
    // The canvas was built over the surface, so it goes first.
    ~Target() {
        delete canvas;
        cairo_surface_destroy(surface);
    }
    // The flush brings pending drawing into memory before it is read directly. The stride is in
    // bytes, so a quarter of it is the pixels per row: at width 200, (25, 17) is index 17 * 200 +
    // 25 = 3425. Nothing checks the range; x and y must lie on the canvas.
    std::uint32_t At(int x, int y) const {
        cairo_surface_flush(surface);
        const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
        return data[y * cairo_image_surface_get_stride(surface) / 4 + x];
    }
    // Returns a copy, so the result can still be compared after the canvas has been drawn on again
    // or destroyed.
    std::vector<std::uint32_t> Pixels() const {
        cairo_surface_flush(surface);
        const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
        const auto n = static_cast<std::size_t>(cairo_image_surface_get_stride(surface) / 4 *
                                                cairo_image_surface_get_height(surface));
        return std::vector<std::uint32_t>(data, data + n);
    }
    cairo_surface_t* surface;
    kit::Canvas* canvas;
    Recorder rec;
};

/// A w x h light whose left half is one colour and right half another (premultiplied ARGB).
std::string WriteTwoColourPng(const std::string& dir, int w, int h, std::uint32_t left, std::uint32_t right) {
    // The file name is fixed, so a second call with the same folder overwrites the first picture.
    const std::string path = dir + "/light.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) data[y * cairo_image_surface_get_stride(s) / 4 + x] = x < w / 2 ? left : right;
    // The pixels were written without cairo's knowledge; it has to be told before it reads them
    // for the PNG.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

std::wstring W(const std::string& s) { return kit::FromUtf8(s); }

/// The three corners of the one parallelogram drawn.
std::vector<CDuiPoint> Corners(const Target& t) {
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. On a
    // wrong count the result is empty, so callers check for three corners before indexing. Their
    // order is upper left, upper right, lower left.
    EXPECT_EQ(t.rec.records.size(), 1u);
    if (t.rec.records.size() != 1) return {};
    const DrawRecord& r = t.rec.records[0];
    EXPECT_EQ(r.kind, DrawRecord::Kind::Image3Points);
    return {{r.points[0], r.points[1]}, {r.points[2], r.points[3]}, {r.points[4], r.points[5]}};
}

// Unequal sides make a mix-up of width and height show, and even ones give whole halves: the
// colours meet at column 30.
constexpr int kW = 60;
constexpr int kH = 40;

class Light : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TempDir();
        path = WriteTwoColourPng(dir, kW, kH, 0xFFFF0000, 0xFF0000FF);
    }
    std::string dir, path;
};

}  // namespace

TEST_F(Light, AngleZeroLandsOnTheOffsetWhateverThePivot) {
    LightImage light(W(path));
    ASSERT_EQ(light.GetLastStatus(), LightStatus::Ok);
    // A corner, the centre and two points outside the picture: with no turn, none of them may
    // shift it.
    for (PointF pivot : {PointF{0, 0}, PointF{30, 20}, PointF{440, 54}, PointF{-7, 300}}) {
        Target t;
        kit::Graphics g(t.canvas);
        DrawRotatedLight(&g, &light, PointF{25, 17}, pivot, 0.0f);
        EXPECT_EQ(Corners(t), (std::vector<CDuiPoint>{{25, 17}, {25 + kW, 17}, {25, 17 + kH}}));
        EXPECT_EQ(t.rec.records[0].image, light.NativeImage());
        // Drawn unturned: exact colours inside, nothing outside.
        EXPECT_EQ(t.At(25, 17), 0xFFFF0000u);
        // The picture covers columns 25 to 84 and rows 17 to 56, so this is its last pixel;
        // columns 24 and 85 below are the first ones outside.
        EXPECT_EQ(t.At(25 + kW - 1, 17 + kH - 1), 0xFF0000FFu);
        EXPECT_EQ(t.At(24, 30), 0u);
        EXPECT_EQ(t.At(25 + kW, 30), 0u);
    }
}

TEST_F(Light, ThePivotStaysOnPivotPlusOffsetAtAnyAngle) {
    LightImage light(W(path));
    const PointF offset{70, 40};
    for (int angle : {0, 15, 30, 90, 160, 200, 280, 359}) {
        // Pivot on the upper-right corner: that corner lands exactly on pivot + offset.
        {
            Target t;
            kit::Graphics g(t.canvas);
            // A turn leaves its pivot in place, so the corner at (60, 0) lands on (130, 40) at
            // every angle, with no rounding to allow for.
            DrawRotatedLight(&g, &light, offset, PointF{kW, 0}, static_cast<float>(angle));
            const auto c = Corners(t);
            ASSERT_EQ(c.size(), 3u);
            EXPECT_EQ(c[1], CDuiPoint(70 + kW, 40)) << angle;
        }
        // Pivot in the middle: the centre of the parallelogram stays within rounding of it.
        {
            Target t;
            kit::Graphics g(t.canvas);
            DrawRotatedLight(&g, &light, offset, PointF{kW / 2, kH / 2}, static_cast<float>(angle));
            const auto c = Corners(t);
            ASSERT_EQ(c.size(), 3u);
            // The upper-right and lower-left corners are the ends of a diagonal, so their midpoint
            // is the centre, expected at (100, 60). Corners are whole numbers, hence the tolerance
            // of 1.
            EXPECT_NEAR((c[1].x + c[2].x) / 2.0, 70 + kW / 2, 1.0) << angle;
            EXPECT_NEAR((c[1].y + c[2].y) / 2.0, 40 + kH / 2, 1.0) << angle;
            // Turned clockwise on screen: the top edge points along (cos a, sin a).
            const double a = angle * 3.14159265358979 / 180.0;
            EXPECT_NEAR(c[1].x - c[0].x, kW * std::cos(a), 1.0) << angle;
            EXPECT_NEAR(c[1].y - c[0].y, kW * std::sin(a), 1.0) << angle;
        }
    }
}

TEST_F(Light, QuarterTurnSendsTheUpperRightCornerWhereExpected) {
    LightImage light(W(path));
    struct Case {
        PointF offset, pivot;
    };
    // The second case lands wholly above the canvas, with y from -381 to -321. Its record is still
    // expected, with the corners unclipped.
    for (const Case& k : {Case{{10, 20}, {5, 7}}, Case{{300, 5}, {440, 54}}, Case{{0, 0}, {30, 200}}}) {
        Target t(1200, 800);
        kit::Graphics g(t.canvas);
        DrawRotatedLight(&g, &light, k.offset, k.pivot, 90.0f);
        const auto c = Corners(t);
        ASSERT_EQ(c.size(), 3u);
        const int px = static_cast<int>(k.pivot.x), py = static_cast<int>(k.pivot.y);
        const int dx = static_cast<int>(k.offset.x), dy = static_cast<int>(k.offset.y);
        // A quarter turn takes (x, y) to (px + py - y, py - px + x) plus the offset. With offset
        // (10, 20) and pivot (5, 7) the upper-right corner (60, 0) goes to (22, 82), the
        // upper-left to (22, 22) and the lower-left to (-18, 22).
        EXPECT_EQ(c[1], CDuiPoint(px + py + dx, kW - px + py + dy));
        EXPECT_EQ(c[0], CDuiPoint(px + py + dx, -px + py + dy));
        EXPECT_EQ(c[2], CDuiPoint(px + py + dx - kH, -px + py + dy));
    }
    // In pixels: a quarter turn about the upper-left corner puts the left (red) half on top and
    // the picture left of the corner.
    Target t;
    kit::Graphics g(t.canvas);
    DrawRotatedLight(&g, &light, PointF{100, 20}, PointF{0, 0}, 90.0f);
    // The turned picture covers columns 60 to 99 and rows 20 to 79. Row 25 is in the red half, row
    // 75 in the blue one, and column 102 lies right of the corner.
    EXPECT_EQ(t.At(100 - kH / 2, 20 + 5), 0xFFFF0000u);
    EXPECT_EQ(t.At(100 - kH / 2, 20 + kW - 5), 0xFF0000FFu);
    EXPECT_EQ(t.At(100 + 2, 20 + 5), 0u);
}

TEST_F(Light, ZeroAnd360DrawTheSamePicture) {
    LightImage light(W(path));
    Target a, b;
    kit::Graphics ga(a.canvas), gb(b.canvas);
    // The pivot is 200 pixels down, so an error in the sine of 360 degrees would be multiplied by
    // that distance before the corners are rounded.
    DrawRotatedLight(&ga, &light, PointF{30, 12}, PointF{30, 200}, 0.0f);
    DrawRotatedLight(&gb, &light, PointF{30, 12}, PointF{30, 200}, 360.0f);
    EXPECT_EQ(Corners(a), Corners(b));
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

TEST_F(Light, TurnedPicturesDrawTheSameWithOrWithoutWideVectors) {
    // Random premultiplied texels, a quarter of them transparent, over a canvas of random pixels.
    std::mt19937 rng(19);
    // Neither side is a multiple of 4 or 8, so code that takes pixels in such groups has some left
    // over.
    constexpr int kPw = 45, kPh = 33;
    cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPw, kPh);
    auto* texels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(pic));
    // One index can run through the whole picture because an ARGB32 row has no padding: 45 pixels
    // take 180 bytes.
    for (int i = 0; i < kPw * kPh; ++i) {
        const auto a = static_cast<std::uint32_t>(rng() % 4 == 0 ? 0 : rng() % 256);
        // A premultiplied colour may not exceed its alpha; the remainder by a + 1 keeps each one
        // in 0 ... a, and a clear texel all zero. The compiler may choose the order of the three
        // rng calls, so the picture can differ between builds, but both passes below draw the same
        // one.
        texels[i] = a << 24 | static_cast<std::uint32_t>(rng() % (a + 1)) << 16 | static_cast<std::uint32_t>(rng() % (a + 1)) << 8 | static_cast<std::uint32_t>(rng() % (a + 1));
    }
    cairo_surface_mark_dirty(pic);
    const std::string file = dir + "/random.png";
    // PNG stores colours without the alpha multiplied in, so faint texels may come back slightly
    // changed. That does no harm: the passes are compared with each other, not with these texels.
    cairo_surface_write_to_png(pic, file.c_str());
    cairo_surface_destroy(pic);
    LightImage light(W(file));
    ASSERT_TRUE(light.NativeImage());

    for (const int angle : {3, 15, 90, 200, 333}) {
        for (const double scale : {1.0, 1.7}) {
            std::vector<std::uint32_t> drawn[2], before;
            // Pass 0 draws with the second argument of Graphics false, pass 1 with it true; all
            // else must be the same in both.
            for (int wide = 0; wide < 2; ++wide) {
                Target t(160, 120);
                // Seeded again in each pass, so both canvases start from identical pixels.
                std::mt19937 fill(7);
                {
                    cairo_surface_flush(t.surface);
                    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(t.surface));
                    for (int i = 0; i < 160 * 120; ++i) {
                        const auto a = static_cast<std::uint32_t>(fill() % 256);
                        px[i] = a << 24 | (a / 2) << 16 | (a / 3) << 8 | static_cast<std::uint32_t>(fill() % (a + 1));
                    }
                    cairo_surface_mark_dirty(t.surface);
                }
                before = t.Pixels();
                kit::Graphics g(t.canvas, wide == 1);
                const double r = angle * 3.14159265358979323846 / 180.0;
                const double c = std::cos(r) * scale, sn = std::sin(r) * scale;
                // Scales and turns a picture point about the upper-left corner, which sits at (80,
                // 50). At 90 degrees and scale 1 the upper-right corner (45, 0) goes to (80, 95)
                // and the lower-left (0, 33) to (47, 50).
                auto at = [&](double x, double y) {
                    return CDuiPoint(static_cast<int>(std::lround(80 + x * c - y * sn)),
                                     static_cast<int>(std::lround(50 + x * sn + y * c)));
                };
                const CDuiPoint pts[3] = {at(0, 0), at(kPw, 0), at(0, kPh)};
                g.DrawImage(&light, pts, 3);
                drawn[wide] = t.Pixels();
            }
            EXPECT_EQ(drawn[0], drawn[1]) << "angle " << angle << ", scale " << scale;
            // Without this, two passes that drew nothing would count as equal.
            EXPECT_NE(drawn[0], before);
        }
    }
}

TEST_F(Light, DrawingIsBoundedByTheCanvasAndItsClip) {
    LightImage light(W(path));
    Target t(100, 100);
    kit::Graphics g(t.canvas);
    // Mostly off the canvas: the part that lies on it is drawn.
    DrawRotatedLight(&g, &light, PointF{-20, 80}, PointF{0, 0}, 0.0f);
    // The light covers columns -20 to 39, red up to column 9 and blue from 10, and rows 80 to 119,
    // of which 80 to 99 are on the canvas.
    EXPECT_EQ(t.At(0, 99), 0xFFFF0000u);
    EXPECT_EQ(t.At(15, 80), 0xFF0000FFu);
    // A clip in force limits it further.
    cairo_t* cr = t.canvas->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 50, 0, 50, 50);
    cairo_clip(cr);
    // Unclipped, this would be red in columns 20 to 49 and blue from 50 to 79. The clip starts at
    // column 50, so just the blue half may appear.
    DrawRotatedLight(&g, &light, PointF{20, 0}, PointF{0, 0}, 0.0f);
    cairo_restore(cr);
    EXPECT_EQ(t.At(49, 10), 0u);
    EXPECT_EQ(t.At(50, 10), 0xFF0000FFu);
    ASSERT_EQ(t.rec.records.size(), 2u);
    EXPECT_EQ(t.rec.records[1].clip, kit::CDuiRect(50, 0, 100, 50));
}

TEST_F(Light, PicturesThatCannotBeLoadedDrawNothing) {
    // Missing, not a picture, over the caps: a null native image with width and height 0.
    const std::string junk = dir + "/junk.png";
    if (FILE* f = std::fopen(junk.c_str(), "wb")) {
        std::fputs("definitely not a png file", f);
        std::fclose(f);
    }
    kit::ImageLimits small;
    // Below both sides of the 60 x 40 picture, so the valid file at path is refused for its size.
    small.maxDimension = 32;
    struct Case {
        std::string file;
        kit::ImageLimits limits;
        LightStatus status;
    };
    for (const Case& k : {Case{dir + "/missing.png", {}, LightStatus::FileNotFound},
                          Case{junk, {}, LightStatus::Undecodable}, Case{path, small, LightStatus::TooLarge}}) {
        LightImage light(W(k.file), k.limits);
        EXPECT_EQ(light.GetLastStatus(), k.status) << k.file;
        EXPECT_EQ(light.NativeImage(), nullptr);
        EXPECT_EQ(light.GetWidth(), 0u);
        EXPECT_EQ(light.GetHeight(), 0u);
        // Asking a failed picture for its image and size leaves this status behind, so the reason
        // for the failure has to be read first, as above.
        EXPECT_EQ(light.GetLastStatus(), LightStatus::InvalidParameter);
        Target t;
        kit::Graphics g(t.canvas);
        DrawRotatedLight(&g, &light, PointF{10, 10}, PointF{5, 5}, 30.0f);
        EXPECT_EQ(g.GetLastStatus(), LightStatus::InvalidParameter);
        EXPECT_TRUE(t.rec.records.empty());
        EXPECT_EQ(t.At(10, 10), 0u);
    }
    // Backslashes in the path count as separators.
    std::string back = path;
    for (char& c : back)
        if (c == '/') c = '\\';
    LightImage light(W(back));
    // A failed load would give 0 here, so the right size shows that the file was found.
    EXPECT_EQ(light.GetWidth(), static_cast<unsigned>(kW));
    EXPECT_EQ(light.GetHeight(), static_cast<unsigned>(kH));
}

TEST_F(Light, FlatOrOutOfRangeParallelogramsDrawNothingAndLeaveTheCanvasUsable) {
    LightImage light(W(path));
    Target t;
    kit::Graphics g(t.canvas);
    // All three points lie on one line, so the parallelogram has no area. The far points below
    // have a top edge 4000000000 long, more than a 32-bit int can hold.
    const CDuiPoint flat[3] = {{10, 10}, {50, 10}, {90, 10}};
    const CDuiPoint far[3] = {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}};
    const CDuiPoint two[2] = {{0, 0}, {10, 0}};
    // A shape that can't be drawn counts as success with nothing painted; a wrong number of points
    // is an error.
    EXPECT_EQ(g.DrawImage(&light, flat, 3), LightStatus::Ok);
    EXPECT_EQ(g.DrawImage(&light, far, 3), LightStatus::Ok);
    EXPECT_EQ(g.DrawImage(&light, two, 2), LightStatus::InvalidParameter);
    EXPECT_EQ(t.Pixels(), std::vector<std::uint32_t>(t.Pixels().size(), 0u));
    // The canvas still draws afterwards.
    const CDuiPoint ok[3] = {{0, 0}, {kW, 0}, {0, kH}};
    EXPECT_EQ(g.DrawImage(&light, ok, 3), LightStatus::Ok);
    // A cairo context that has met an error ignores later drawing, so its status is checked along
    // with a pixel.
    EXPECT_EQ(cairo_status(t.canvas->Cairo()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(t.At(1, 1), 0xFFFF0000u);

    kit::Graphics none(nullptr);
    EXPECT_EQ(none.GetLastStatus(), LightStatus::InvalidParameter);
    EXPECT_EQ(none.DrawImage(&light, ok, 3), LightStatus::InvalidParameter);
}

TEST_F(Light, LoadedFromTheResourcePath) {
    const std::string root = TempDir();
    MakeDirs(root + "/SkinRes/RoomRes/gifteffect");
    WriteTwoColourPng(root + "/SkinRes/RoomRes/gifteffect", kW, kH, 0xFF00FF00, 0xFF00FF00);
    // The helper names its file light.png, so it is renamed to what the lookup asks for.
    std::rename((root + "/SkinRes/RoomRes/gifteffect/light.png").c_str(),
                (root + "/SkinRes/RoomRes/gifteffect/castle_light.png").c_str());
    const kit::CDuiString saved = kit::CPaintManagerUI::GetResourcePath();
    kit::CPaintManagerUI::SetResourcePath(W(root).c_str());
    auto light = LoadLightImage(L"SkinRes\\RoomRes\\gifteffect\\castle_light.png");
    // Put back before the assertions: a failing ASSERT leaves the test at once and would pass the
    // changed path on to later tests.
    kit::CPaintManagerUI::SetResourcePath(saved.GetData());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetLastStatus(), LightStatus::Ok);
    EXPECT_EQ(light->GetWidth(), static_cast<unsigned>(kW));
}

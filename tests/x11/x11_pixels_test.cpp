// Pixel work of the X11 backend that needs no server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11/x11_pixels.h"

using platform::Rect;
using namespace platform::x11;

// Feeds small hand-made buffers to the pixel conversion, the search for changed areas and the mask
// building, and compares the results with worked values or a plain formula. Pixels are 32-bit
// words with alpha in the top byte. Unpremultiply is checked against division first, and a later
// test uses it as the reference for opaque conversion. Rectangles are half-open: right and bottom
// lie one past the last pixel. Source strides count pixels, destination strides count bytes. The
// tests share no state, so they can run in any order.
TEST(X11Pixels, UnpremultiplyStaysWithinOneOfExactDivision) {
    EXPECT_EQ(Unpremultiply(0x00000000u), 0u);
    EXPECT_EQ(Unpremultiply(0x00ffffffu), 0u);  // invalid colour under zero alpha
    EXPECT_EQ(Unpremultiply(0xff123456u), 0xff123456u);
    // Half alpha with red equal to it is full red: 128 * 255 / 128 = 255.
    EXPECT_EQ(Unpremultiply(0x80800000u), 0x80ff0000u);
    for (std::uint32_t a = 1; a < 256; ++a) {
        // A premultiplied channel can't exceed its alpha, so c stops at a.
        for (std::uint32_t c = 0; c <= a; ++c) {
            const std::uint32_t got = Unpremultiply((a << 24) | (c << 16) | (c << 8) | c);
            // Adding a / 2 rounds to nearest: a = 2, c = 1 gives (255 + 1) / 2 = 128 for 127.5.
            const std::uint32_t exact = (c * 255 + a / 2) / a;
            ASSERT_EQ(got >> 24, a);
            const auto red = static_cast<int>((got >> 16) & 0xff);
            ASSERT_LE(std::abs(red - static_cast<int>(exact)), 1) << "a=" << a << " c=" << c;
            // All channels got the same input, so red and blue must agree exactly, even where both
            // are one off.
            ASSERT_EQ(red, static_cast<int>(got & 0xff));
        }
    }
}

namespace {

// The length of want is also the number of bytes per pixel, which tells the test where the guard
// byte sits.
struct ConvertCase {
    const char* name;
    PixelLayout layout;
    ColourMode mode;
    std::uint32_t in;
    std::vector<std::uint8_t> want;  // bytes of one pixel as the server reads them
};

}  // namespace

TEST(X11Pixels, ConvertRectWritesTheServerLayout) {
    // In order: bits per pixel, row padding in bits, the red, green, blue and alpha masks, and
    // whether the most significant byte comes first.
    const PixelLayout argbLsb{32, 32, 0xff0000, 0xff00, 0xff, 0xff000000, false};
    const PixelLayout argbMsb{32, 32, 0xff0000, 0xff00, 0xff, 0xff000000, true};
    const PixelLayout rgb24Packed{24, 32, 0xff0000, 0xff00, 0xff, 0, true};
    const PixelLayout rgb565{16, 32, 0xf800, 0x07e0, 0x001f, 0, false};
    const PixelLayout bgr32{32, 32, 0xff, 0xff00, 0xff0000, 0, false};
    // Opaque mode turns 0x80402010 into 0xff804020, since 0x40 * 255 / 0x80 rounds to 0x80. For
    // 565, 0xffff8000 gives red 31 and green 128 >> 2 = 32, so 0xf800 | 0x0400 = 0xfc00, stored
    // low byte first. A zero alpha mask leaves the spare byte 0, as in the last case.
    const ConvertCase cases[] = {
        {"premultiplied is copied", argbLsb, ColourMode::Premultiplied, 0x80402010u, {0x10, 0x20, 0x40, 0x80}},
        {"opaque mode un-premultiplies and fills alpha", argbLsb, ColourMode::Opaque, 0x80402010u,
         {0x20, 0x40, 0x80, 0xff}},
        {"big-endian server", argbMsb, ColourMode::Premultiplied, 0x80402010u, {0x80, 0x40, 0x20, 0x10}},
        {"24 bits per pixel, big-endian", rgb24Packed, ColourMode::Opaque, 0xff112233u, {0x11, 0x22, 0x33}},
        {"16-bit 565", rgb565, ColourMode::Opaque, 0xffff8000u, {0x00, 0xfc}},
        {"blue and red swapped", bgr32, ColourMode::Opaque, 0xff112233u, {0x11, 0x22, 0x33, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(IsSupported(c.layout));
        // A 3x2 source; only the middle pixel of the second row is converted.
        std::vector<std::uint32_t> src(6, 0xdeadbeefu);
        // Index 4 is row 1, column 1 at stride 3. The filler around it would show up if a
        // neighbour were read.
        src[4] = c.in;
        std::vector<std::uint8_t> dst(8, 0xaa);
        // The rectangle's top left pixel lands at the start of dst, not at its position in the
        // source.
        ConvertRect(src.data(), 3, Rect{1, 1, 2, 2}, c.layout, c.mode, dst.data(), dst.size());
        EXPECT_EQ(std::vector<std::uint8_t>(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(c.want.size())), c.want);
        EXPECT_EQ(dst[c.want.size()], 0xaa) << "wrote past the pixel";
    }
    EXPECT_FALSE(IsSupported(PixelLayout{8, 32, 0xe0, 0x1c, 0x03, 0, false}));
    // The red mask has a gap and also overlaps the blue one.
    EXPECT_FALSE(IsSupported(PixelLayout{32, 32, 0xff00ff, 0xff00, 0xff, 0, false}));  // broken mask
}

TEST(X11Pixels, ConvertRectKeepsRowsApartByTheDestinationStride) {
    const PixelLayout l{24, 32, 0xff0000, 0xff00, 0xff, 0, false};
    EXPECT_EQ(RowBytes(l, 3), 12u);  // 9 bytes padded to 32 bits
    const std::vector<std::uint32_t> src = {0xff010203, 0xff040506, 0xff070809,
                                            0xff0a0b0c, 0xff0d0e0f, 0xff101112};
    std::vector<std::uint8_t> dst(24, 0);
    // The second row starts at byte 12, not 9. Its third pixel begins at 12 + 6 = 18 with blue,
    // which puts red at byte 20.
    ConvertRect(src.data(), 3, Rect{0, 0, 3, 2}, l, ColourMode::Opaque, dst.data(), 12);
    EXPECT_EQ(dst[0], 0x03);
    EXPECT_EQ(dst[8], 0x07);
    EXPECT_EQ(dst[9], 0);  // padding untouched
    EXPECT_EQ(dst[12], 0x0c);
    EXPECT_EQ(dst[20], 0x10);
}

TEST(X11Pixels, ChangedRectFindsTheBoundingBoxOfDifferences) {
    constexpr int kW = 40, kH = 30;
    std::vector<std::uint32_t> a(kW * kH, 0x11111111u);
    // b has a wider stride than a, as a cairo surface of another width would.
    constexpr int kStrideB = 48;
    std::vector<std::uint32_t> b(kStrideB * kH, 0x11111111u);
    const Rect all{0, 0, kW, kH};
    // Equal pixels give an empty rectangle although the strides differ.
    EXPECT_TRUE(ChangedRect(a.data(), kW, b.data(), kStrideB, all).Empty());

    b[5 * kStrideB + 7] = 1;
    Rect r = ChangedRect(a.data(), kW, b.data(), kStrideB, all);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{7, 5, 8, 6}));

    b[20 * kStrideB + 30] = 2;
    b[12 * kStrideB + 2] = 3;
    // No single row decides the box: left comes from row 12, top from row 5, and right and bottom
    // from row 20.
    r = ChangedRect(a.data(), kW, b.data(), kStrideB, all);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{2, 5, 31, 21}));

    // Differences outside the area asked about don't count.
    r = ChangedRect(a.data(), kW, b.data(), kStrideB, Rect{10, 0, kW, 15});
    // Columns 7 and 2 lie left of this area, and row 20 lies below it.
    EXPECT_TRUE(r.Empty());
    r = ChangedRect(a.data(), kW, b.data(), kStrideB, Rect{10, 0, kW, kH});
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{30, 20, 31, 21}));

    // Rows are scanned several pixels at a time from both ends: any column of any width counts.
    for (int width = 1; width <= 21; ++width) {
        for (int col = 0; col < width; ++col) {
            std::vector<std::uint32_t> c(kW * kH, 0x11111111u);
            // This pixel differs only in its low bits and the one in row 9 only in its top bits,
            // so a comparison that drops either end of the word fails.
            c[static_cast<std::size_t>(3 * kW + 5 + col)] = 0x11111112u;
            c[static_cast<std::size_t>(9 * kW + 5 + width - 1 - col)] = 0x01111111u;
            r = ChangedRect(a.data(), kW, c.data(), kW, Rect{5, 0, 5 + width, kH});
            // The two changes sit in mirrored columns: width 21, column 3 gives offsets 3 and 17,
            // so left is 5 + 3 = 8 and right 6 + 17 = 23.
            const int lo = std::min(col, width - 1 - col), hi = std::max(col, width - 1 - col);
            EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{5 + lo, 3, 6 + hi, 10}))
                << "width " << width << ", column " << col;
        }
    }
}

namespace {

// Just the pixel at setColumn reaches the threshold, so wantByte must equal wantBit and the other
// bytes of the row must be 0.
struct MaskCase {
    const char* name;
    BitmapLayout layout;
    int width;
    int setColumn;
    std::size_t wantByte;
    std::uint8_t wantBit;
};

}  // namespace

TEST(X11Pixels, MaskBitsFollowTheServerBitmapFormat) {
    // The layout holds unit bits, padding bits, LSB bit first and MSB byte first. Column 9 is the
    // second bit of byte 1: 0x02 counted from the low end, 0x40 from the high end. When bit and
    // byte order disagree, the bytes of a 32-bit unit are reversed and byte 1 becomes byte 3 - 1 =
    // 2. An 8-bit unit has nothing to reverse.
    const MaskCase cases[] = {
        {"LSB bit, LSB byte", {32, 32, true, false}, 40, 9, 1, 0x02},
        {"MSB bit, MSB byte", {32, 32, false, true}, 40, 9, 1, 0x40},
        {"MSB bit, LSB byte, 32-bit unit", {32, 32, false, false}, 40, 9, 2, 0x40},
        {"LSB bit, MSB byte, 32-bit unit", {32, 32, true, true}, 40, 9, 2, 0x02},
        {"8-bit unit, MSB bit", {8, 8, false, true}, 12, 9, 1, 0x40},
        {"second unit", {32, 32, true, false}, 40, 33, 4, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> row(static_cast<std::size_t>(c.width), 0x7f000000u);  // just below 128
        row[static_cast<std::size_t>(c.setColumn)] = 0x80000000u;
        const std::size_t rowBytes = MaskRowBytes(c.layout, c.width);
        // Starting from all ones proves that clear bits and the row padding are written as 0.
        std::vector<std::uint8_t> mask(rowBytes, 0xff);
        BuildMaskRows(row.data(), c.width, c.width, 0, 1, 128, c.layout, mask.data(), rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            EXPECT_EQ(mask[i], i == c.wantByte ? c.wantBit : 0) << "byte " << i;
        }
    }
}

TEST(X11Pixels, MaskRowsArePaddedAndThresholdIsInclusive) {
    const BitmapLayout l{32, 32, true, false};
    // 1000 bits take 125 bytes, padded to the next multiple of 4.
    EXPECT_EQ(MaskRowBytes(l, 1000), 128u);
    EXPECT_EQ(MaskRowBytes(l, 32), 4u);
    EXPECT_EQ(MaskRowBytes(l, 33), 8u);
    // Two rows of 3 pixels: alphas 0, 1, 255 and 254, 255, 0.
    const std::vector<std::uint32_t> src = {0x00ffffff, 0x01000000, 0xff000000, 0xfe000000, 0xff000000, 0};
    std::vector<std::uint8_t> mask(8, 0xee);
    // At 255 just the fully opaque pixels count: column 2 in the first row (0x04) and column 1 in
    // the second (0x02). 254 stays out.
    BuildMaskRows(src.data(), 3, 3, 0, 2, 255, l, mask.data(), 4);
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{0x04, 0, 0, 0, 0x02, 0, 0, 0}));
    // At 1 any alpha but 0 counts, so the first row sets columns 1 and 2 (0x06) and the second
    // columns 0 and 1 (0x03). The white under zero alpha has no effect.
    BuildMaskRows(src.data(), 3, 3, 0, 2, 1, l, mask.data(), 4);
    EXPECT_EQ(mask, (std::vector<std::uint8_t>{0x06, 0, 0, 0, 0x03, 0, 0, 0}));
}

TEST(X11Pixels, OpaqueConversionUnpremultipliesEveryAlphaAndChannel) {
    // Every (alpha, channel) pair, including channels above alpha, in rows of odd length so that
    // whole groups of pixels and the rest both meet each kind of pixel.
    const PixelLayout argbLsb{32, 32, 0xff0000, 0xff00, 0xff, 0xff000000, false};
    std::vector<std::uint32_t> src;
    // The three channels get different values, so mixed-up channels would show: c = 1 gives red 1,
    // green 254, blue 7.
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) src.push_back(a << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 0xff));
    const int width = 257;
    const int height = static_cast<int>(src.size()) / width;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ConvertRect(src.data(), width, Rect{0, 0, width, height}, argbLsb, ColourMode::Opaque,
                reinterpret_cast<std::uint8_t*>(dst.data()), static_cast<std::size_t>(width) * 4);
    // Pixels with zero alpha un-premultiply to 0 and so must come out as opaque black.
    for (std::size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], Unpremultiply(src[i]) | 0xff000000u) << "pixel " << std::hex << src[i];
}

TEST(X11Pixels, MaskChangedRectBoxesPixelsThatCrossTheThreshold) {
    constexpr int kW = 21, kH = 5;
    struct Case {
        const char* name;
        int x, y;
        std::uint32_t before, after;
        std::uint8_t threshold;
        Rect want;
    };
    // What matters is which side of the threshold alpha is on before and after: 0x10 to 0x7f stays
    // below 128, while 0x7f to 0x80 crosses it. The first and last column check both ends of a
    // row.
    const Case cases[] = {
        {"colour only: the outline stays", 9, 2, 0xff102030u, 0xff405060u, 128, Rect{}},
        {"alpha within one side of the threshold", 9, 2, 0x10000000u, 0x7f000000u, 128, Rect{}},
        {"alpha reaching the threshold", 17, 3, 0x7f000000u, 0x80000000u, 128, Rect{17, 3, 18, 4}},
        {"alpha leaving, first column", 0, 0, 0xff000000u, 0x00000000u, 1, Rect{0, 0, 1, 1}},
        {"last column, threshold 255", 20, 4, 0xfe000000u, 0xff000000u, 255, Rect{20, 4, 21, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The background is the same in both images, so it never crosses, whether its alpha of
        // 0x40 is below the threshold (128) or above it (1).
        std::vector<std::uint32_t> a(kW * kH, 0x40000000u), b(kW * kH, 0x40000000u);
        a[static_cast<std::size_t>(c.y * kW + c.x)] = c.before;
        b[static_cast<std::size_t>(c.y * kW + c.x)] = c.after;
        const Rect got = MaskChangedRect(a.data(), kW, b.data(), kW, Rect{0, 0, kW, kH}, c.threshold);
        // Compared field by field, so a result without crossings must equal a default Rect, not
        // just be empty.
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
    // Two crossings far apart: one box holding both.
    std::vector<std::uint32_t> a(kW * kH, 0), b(kW * kH, 0);
    b[1 * kW + 2] = 0xff000000u;
    b[4 * kW + 19] = 0xff000000u;
    // Pixels (2, 1) and (19, 4) give right 19 + 1 = 20 and bottom 4 + 1 = 5.
    const Rect both = MaskChangedRect(a.data(), kW, b.data(), kW, Rect{0, 0, kW, kH}, 128);
    EXPECT_TRUE(both.left == 2 && both.top == 1 && both.right == 20 && both.bottom == 5);
}

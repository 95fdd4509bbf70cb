/*
 * Builds small WebP, PNG and JPEG files in memory, decodes them and compares the pixels with
 * values worked out separately. Format tests go through DecodeViaFile, which writes a temporary
 * file, reads it back with ReadImageFile and passes the bytes to DecodeImage; tests of bad bytes,
 * limits and memory call DecodeImage directly. Memory is watched in two ways: a replaced operator
 * new records the largest request, and the peak resident size shows what the C libraries take
 * through malloc. The recorded request is shared by the whole binary, so it has to be reset right
 * before the call being measured.
 */
#include "kit/image_decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

// The largest single operator-new request, to show that huge headers are refused before the pixels exist.
namespace {
// Atomic because any thread of the test binary may allocate. It only grows until a test stores 0
// in it.
std::atomic<std::size_t> g_largestAllocation{0};
}

// Replaces the global operator for the whole binary, so vectors and strings are counted as well.
// Memory that libpng, libjpeg or libwebp take with malloc doesn't pass through here.
void* operator new(std::size_t n) {
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    // Raises the maximum without a lock. When another thread gets in between, the failed exchange
    // reloads seen: with n 500 and a rival storing 800, seen becomes 800 and the loop ends without
    // lowering the record.
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like a failure here, while operator new has to
    // return a real pointer even for size 0.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// GCC pairs new expressions with the free() below once inlined; the pairing is right, as operator new uses malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call this sized form instead of the plain one, so both have to be replaced and
// lead to free().
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using kit::DecodedImage;
using kit::ImageLimits;
using kit::ImageStatus;
using Bytes = std::vector<std::uint8_t>;

// Straight colour, not premultiplied, in the byte order the WebP and PNG encoders take.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// Rows run top-down without padding, so px has to hold width * height entries; the encoders below
// rely on that.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> px;
};

// Packs 0xAARRGGBB. The parameters are unsigned 32-bit so that an alpha of 128 or more can be
// shifted by 24 without overflowing a signed int.
std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The premultiply and mask rules, written plainly as the oracle for exhaustive checks.
std::vector<std::uint32_t> Premultiplied(const Picture& pic, std::uint32_t mask, bool* alpha) {
    std::vector<std::uint32_t> out;
    *alpha = false;
    for (const Rgba& c : pic.px) {
        std::uint32_t v = Argb(c.a, c.r, c.g, c.b);
        if (c.a != 255) {
            // Division truncates: 254 at alpha 128 is 32512 / 255 = 127, and 3 at alpha 128 is 384
            // / 255 = 1. Rounding instead would give 2 for the latter.
            v = Argb(c.a, c.r * c.a / 255u, c.g * c.a / 255u, c.b * c.a / 255u);
            *alpha = true;
        }
        // The comparison comes after premultiplying, so a mask has to be given in premultiplied
        // form. Mask 0 has no effect of its own: a value of 0 implies alpha 0, which has already
        // set the flag.
        if (v == mask) {
            v = 0;
            *alpha = true;
        }
        out.push_back(v);
    }
    return out;
}

// Owns one fresh folder for the length of a test and removes it with its contents. The name is
// random so that test processes running side by side don't share files.
class TempDir {
public:
    TempDir() {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto dir = std::filesystem::temp_directory_path() / ("giftfx_decode_" + std::to_string(entropy()));
            // Returns false when the folder already exists, so a name in use is never adopted; the
            // loop draws another, up to 100 times.
            if (std::filesystem::create_directory(dir)) path_ = dir.string();
        }
        if (path_.empty()) ADD_FAILURE() << "no temporary folder";
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    // Returns the path so that a call can stand directly inside a table of cases. The stream
    // closes when the function returns, so the bytes are in the file before the caller opens it.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string p = Path(name);
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

// Fixture encoders (errors here abort the test binary, which is fine for fixtures)

Bytes RgbaBytes(const Picture& pic) {
    Bytes out;
    for (const Rgba& c : pic.px) out.insert(out.end(), {c.r, c.g, c.b, c.a});
    return out;
}

// libwebp allocates the output, so it is copied and then released with WebPFree. By default the
// encoder may alter colours under alpha 0; that doesn't show in the comparisons, because
// premultiplying turns such pixels into 0 anyway.
Bytes EncodeWebPLossless(const Picture& pic) {
    const Bytes rgba = RgbaBytes(pic);
    std::uint8_t* data = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), pic.width, pic.height, pic.width * 4, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// Leaves the alpha out altogether, so the file has no alpha channel and the decoder must report
// none.
Bytes EncodeWebPLossyOpaque(const Picture& pic) {
    Bytes rgb;
    for (const Rgba& c : pic.px) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    std::uint8_t* data = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), pic.width, pic.height, pic.width * 3, 95.0f, &data);
    Bytes out(data, data + size);
    WebPFree(data);
    return out;
}

// Makes a two-frame animation, a valid file that the decoder is expected to refuse because it
// takes still pictures.
Bytes EncodeAnimatedWebP(const Picture& frame) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(frame.width, frame.height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    Bytes rgba = RgbaBytes(frame);
    for (int i = 0; i < 2; ++i) {
        // Flips the top bit of red before each frame, so the first frame has it flipped and the
        // second is the original again. The frames have to differ, as the encoder may fold
        // identical ones into one.
        for (std::size_t k = 0; k < rgba.size(); k += 4) rgba[k] = static_cast<std::uint8_t>(rgba[k] ^ 0x80);
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Lossless coding works on ARGB samples, so the picture has to be switched from the YUV
        // default before the import.
        pic.use_argb = 1;
        pic.width = frame.width;
        pic.height = frame.height;
        WebPPictureImportRGBA(&pic, rgba.data(), frame.width * 4);
        WebPAnimEncoderAdd(enc, &pic, i * 100, &config);
        WebPPictureFree(&pic);
    }
    // A null frame ends the input. Its timestamp, 200 ms, gives the second frame, which started at
    // 100 ms, its duration.
    WebPAnimEncoderAdd(enc, nullptr, 200, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

// Describes a PNG at the level of its chunks, so that colour types and bit depths that Picture
// can't express can be tested. The cases fill it by position, so changing the field order changes
// what they mean.
struct PngFixture {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> trnsAlpha;          // palette alphas
    std::optional<png_color_16> trnsColour;   // colour key of gray/RGB images
    std::vector<Bytes> rows;                  // packed as the file stores them (16-bit big endian)
};

// libpng calls this for each piece it writes; the io pointer is the vector that EncodePng
// registered.
void AppendToVector(png_structp png, png_bytep data, std::size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Passed because a null flush callback would make libpng use its own, which treats the io pointer
// as a FILE.
void FlushNothing(png_structp) {}

Bytes EncodePng(const PngFixture& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 s.colorType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    // tRNS has two forms: a list of alphas for a palette, or one colour key for gray and RGB. The
    // one not used is passed as null.
    if (!s.trnsAlpha.empty() || s.trnsColour) {
        png_set_tRNS(png, info, s.trnsAlpha.empty() ? nullptr : s.trnsAlpha.data(),
                     static_cast<int>(s.trnsAlpha.size()), s.trnsColour ? &*s.trnsColour : nullptr);
    }
    // Writes the chunks that go before the pixels, so the palette and the transparency have to be
    // set by now.
    png_write_info(png, info);
    // png_write_image wants pointers to mutable rows, so the const fixture is copied. For an
    // interlaced header that call also makes the seven Adam7 passes itself.
    std::vector<Bytes> rows = s.rows;
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

PngFixture RgbaPng(const Picture& pic, bool interlaced = false) {
    PngFixture s;
    s.width = pic.width;
    s.height = pic.height;
    s.interlaced = interlaced;
    const Bytes all = RgbaBytes(pic);
    const auto rowBytes = static_cast<std::size_t>(pic.width) * 4;
    for (int y = 0; y < pic.height; ++y) {
        // Cuts row y out of the flat bytes: for a width of 13 a row is 52 bytes, so row 2 starts
        // at 104.
        const auto start = all.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * rowBytes);
        s.rows.emplace_back(start, start + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return s;
}

// samples has to hold width * height * components bytes in the colour space named by space. For
// CMYK they are the stored, inverted values.
struct JpegFixture {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    Bytes samples;  // interleaved, rows top-down
};

Bytes EncodeJpeg(const JpegFixture& s) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows the memory itself using malloc, which is why
    // it is released with free() below.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.space;
    // Chooses the file's colour space from in_color_space, so that has to be set first. It also
    // resets quality and sampling, so those settings have to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i) {  // full-resolution chroma keeps flat colours close
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const auto stride = static_cast<std::size_t>(s.width * s.components);
    while (c.next_scanline < c.image_height) {
        // The library doesn't write to the samples; the cast is needed because its row type isn't
        // const.
        JSAMPROW row = const_cast<JSAMPROW>(s.samples.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

// Deterministic noise, so that compressed data outweighs the headers and a cut lands inside the pixels.
Picture Noise(int w, int h, bool withAlpha) {
    Picture pic{w, h, {}};
    std::uint32_t state = 12345;
    auto next = [&state] {
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very few
        // steps.
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    };
    for (int i = 0; i < w * h; ++i) {
        // The four calls run in the order written, so the noise is the same everywhere. The alpha
        // is drawn even when it isn't used, which keeps the colours equal with and without alpha.
        const std::uint8_t r = next(), g = next(), b = next(), a = next();
        pic.px.push_back({r, g, b, withAlpha ? a : std::uint8_t{255}});
    }
    return pic;
}

Bytes NoiseJpeg(bool progressive) {
    const Picture pic = Noise(64, 64, false);
    JpegFixture s{64, 64, 3, JCS_RGB, progressive, {}};
    for (const Rgba& c : pic.px) s.samples.insert(s.samples.end(), {c.r, c.g, c.b});
    return EncodeJpeg(s);
}

// Goes through a real file: write, ReadImageFile, DecodeImage.
ImageStatus DecodeViaFile(const Bytes& bytes, DecodedImage& out, std::uint32_t mask = 0,
                          const ImageLimits& limits = kit::DefaultImageLimits()) {
    TempDir dir;
    Bytes read;
    // A failed read ends here with its own status, so a caller sees whether reading or decoding
    // refused the picture. The bytes must come back unchanged before they are decoded.
    const ImageStatus st = kit::ReadImageFile(dir.Write("picture", bytes), read, limits);
    if (st != ImageStatus::Ok) return st;
    EXPECT_EQ(read, bytes);
    return kit::DecodeImage(read.data(), read.size(), mask, out, limits);
}

// Splits into alpha, red, green, blue; ExpectNear's channel numbers 0 to 3 follow that order.
std::vector<std::uint32_t> Channels(std::uint32_t v) { return {v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255}; }

// Stops at the first channel that is off, so one bad picture doesn't print thousands of lines.
// ASSERT leaves this helper and not the calling test, which carries on.
void ExpectNear(const std::vector<std::uint32_t>& actual, const std::vector<std::uint32_t>& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const auto a = Channels(actual[i]), e = Channels(expected[i]);
        for (std::size_t c = 0; c < 4; ++c) {
            ASSERT_NEAR(static_cast<int>(a[c]), static_cast<int>(e[c]), tolerance)
                << "pixel " << i << " channel " << c << std::hex << " got 0x" << actual[i] << " want 0x" << expected[i];
        }
    }
}

// Premultiply and mask rules

enum class Lossless { WebP, Png };

// Both formats keep pixels exactly, so one set of expected values serves both and any difference
// comes from the decoding.
Bytes EncodeLossless(Lossless f, const Picture& pic) {
    return f == Lossless::WebP ? EncodeWebPLossless(pic) : EncodePng(RgbaPng(pic));
}
const char* Name(Lossless f) { return f == Lossless::WebP ? "webp" : "png"; }

TEST(PremultiplyRule, EveryChannelAndAlphaValueTruncates) {
    // x is the channel value, y the alpha: all 65536 pairs, three channels each.
    Picture grid{256, 256, {}};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto c = static_cast<std::uint8_t>(x);
            // 255 - x and x ^ 0x5A each run through all 256 values as x does, so all three
            // channels meet every alpha, but with different values in the same pixel. Swapped
            // channels would show as well.
            grid.px.push_back({c, static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>(c ^ 0x5A),
                               static_cast<std::uint8_t>(y)});
        }
    }
    bool wantAlpha = false;
    const auto want = Premultiplied(grid, 0, &wantAlpha);
    for (Lossless f : {Lossless::WebP, Lossless::Png}) {
        SCOPED_TRACE(Name(f));
        DecodedImage img;
        ASSERT_EQ(DecodeViaFile(EncodeLossless(f, grid), img), ImageStatus::Ok);
        EXPECT_EQ(img.width, 256);
        EXPECT_EQ(img.height, 256);
        EXPECT_TRUE(img.alpha);
        EXPECT_EQ(img.pixels, want);
    }
}

// Each case runs in both formats and at both ends of a row, because a loop over groups of four and
// the code for its leftovers could disagree.
TEST(PremultiplyRule, MaskAndAlphaFlag) {
    struct Case {
        const char* name;
        std::vector<Rgba> px;  // one row
        std::uint32_t mask;
        std::vector<std::uint32_t> want;
        bool alpha;
    };
    // Alpha 1 shows the truncation best: 255 * 1 / 255 is 1 while 254 * 1 / 255 is 0, giving
    // 0x01010000. The flag is also set when an opaque pixel is cleared by the mask, but not when
    // the mask matches nothing.
    const Case cases[] = {
        {"opaque copied, no flag", {{10, 20, 30, 255}, {255, 0, 255, 255}}, 0, {0xFF0A141E, 0xFFFF00FF}, false},
        {"alpha 128 truncates", {{254, 3, 128, 128}}, 0, {0x807F0140}, true},
        {"alpha 1", {{255, 254, 128, 1}}, 0, {0x01010000}, true},
        {"alpha 0 clears colour", {{10, 20, 30, 255}, {200, 100, 50, 0}}, 0, {0xFF0A141E, 0}, true},
        {"opaque mask colour cleared", {{10, 20, 30, 255}, {255, 0, 255, 255}}, 0xFFFF00FF, {0xFF0A141E, 0}, true},
        {"mask compared after premultiply", {{254, 3, 128, 128}, {1, 2, 3, 255}}, 0x807F0140, {0, 0xFF010203}, true},
        {"mask missing changes nothing", {{1, 2, 4, 255}}, 0xFF010205, {0xFF010204}, false},
    };
    // Pixels are done four at a time plus a tail: the case's pixels go first (with filler behind) or last.
    const Rgba filler{1, 2, 3, 255};
    for (const Case& c : cases) {
        for (bool first : {true, false}) {
            Picture pic;
            std::vector<std::uint32_t> want;
            if (!first) {
                // Four pixels fill the first group, so the case's pixels start at index 4 and end
                // the row. The filler is opaque and matches none of the masks, so it can't affect
                // the flag.
                pic.px.assign(4, filler);
                want.assign(4, 0xFF010203);
            }
            pic.px.insert(pic.px.end(), c.px.begin(), c.px.end());
            want.insert(want.end(), c.want.begin(), c.want.end());
            if (first) {
                // With five behind, the case's pixels fall in the first group and the row still
                // has a tail: one pixel plus five gives a group of four and two left over.
                pic.px.insert(pic.px.end(), 5, filler);
                want.insert(want.end(), 5, 0xFF010203);
            }
            pic.width = static_cast<int>(pic.px.size());
            pic.height = 1;
            for (Lossless f : {Lossless::WebP, Lossless::Png}) {
                SCOPED_TRACE(std::string(c.name) + " / " + Name(f) + (first ? " / first" : " / last"));
                DecodedImage img;
                ASSERT_EQ(DecodeViaFile(EncodeLossless(f, pic), img, c.mask), ImageStatus::Ok);
                EXPECT_EQ(img.pixels, want);
                EXPECT_EQ(img.alpha, c.alpha);
            }
        }
    }
}

// Formats

TEST(PngLayouts, ExpandToPremultipliedArgb) {
    struct Case {
        const char* name;
        std::function<PngFixture()> make;
        std::vector<std::uint32_t> want;
        bool alpha;
    };
    const Case cases[] = {
        {"palette with tRNS",
         [] {
             // The three pixels use palette entries 0, 1 and 2. Entry 1 is green at alpha 128, so
             // 255 * 128 / 255 = 128 gives 0x80008000; entry 2 has alpha 0 and becomes 0.
             PngFixture s{3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 128, 0}, {},
                       {{0, 1, 2}}};
             return s;
         },
         {0xFFFF0000, 0x80008000, 0}, true},
        {"palette 2-bit, opaque",
         [] {
             // Packed pixels start at the high bits: 00 01 10 11 are the entries 0, 1, 2 and 3.
             PngFixture s{4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {}, {},
                       {{0b00011011}}};
             return s;
         },
         {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}, false},
        {"gray 1-bit",
         [] {
             // A set bit has to expand to 255, not stay 1, so 1011 gives white, black, white,
             // white.
             PngFixture s{8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}, {{0b10110000}}};
             return s;
         },
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, false},
        {"gray 8-bit with colour key",
         [] {
             // The last member of png_color_16 is the gray value, 77. The middle pixel equals it
             // and becomes transparent; the others stay opaque.
             PngFixture s{3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, png_color_16{0, 0, 0, 0, 77}, {{10, 77, 200}}};
             return s;
         },
         {0xFF0A0A0A, 0, 0xFFC8C8C8}, true},
        {"gray+alpha 16-bit",
         [] {  // samples v*257 scale back to v exactly
             // The second pixel is gray 100 at alpha 128 after scaling down, and 100 * 128 / 255
             // truncates to 50, or 0x32.
             PngFixture s{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {}, {}, {}, {{200, 200, 255, 255, 100, 100, 128, 128}}};
             return s;
         },
         {0xFFC8C8C8, 0x80323232}, true},
        {"RGB 16-bit opaque",
         [] {
             PngFixture s{1, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {}, {{1, 1, 2, 2, 3, 3}}};
             return s;
         },
         {0xFF010203}, false},
        {"RGB 8-bit with colour key",
         [] {
             // The key is red 9, green 8, blue 7. The second pixel differs from it by one in blue
             // and has to stay opaque: a key matches exactly or not at all.
             PngFixture s{2, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, png_color_16{0, 9, 8, 7, 0}, {{9, 8, 7, 9, 8, 6}}};
             return s;
         },
         {0, 0xFF090806}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img;
        const PngFixture fixture = c.make();
        ASSERT_EQ(DecodeViaFile(EncodePng(fixture), img), ImageStatus::Ok);
        EXPECT_EQ(img.width, fixture.width);
        EXPECT_EQ(img.height, fixture.height);
        EXPECT_EQ(img.pixels, c.want);
        EXPECT_EQ(img.alpha, c.alpha);
    }
}

TEST(PngLayouts, InterlacedMatchesPlain) {
    const Picture pic = Noise(13, 11, true);  // odd sizes leave some Adam7 passes short or empty
    bool wantAlpha = false;
    // Compares with the computed values and not with a plain PNG's decode, so a mistake common to
    // both layouts would still be seen.
    const auto want = Premultiplied(pic, 0, &wantAlpha);
    DecodedImage img;
    ASSERT_EQ(DecodeViaFile(EncodePng(RgbaPng(pic, true)), img), ImageStatus::Ok);
    EXPECT_EQ(img.pixels, want);
    EXPECT_EQ(img.alpha, wantAlpha);
}

// The lossless header's "alpha is used" bit is only a hint: the decoder returns the stored alpha regardless.
TEST(WebP, AlphaHintClearedStillPremultiplies) {
    const Picture pic{3, 1, {{200, 100, 50, 128}, {10, 20, 30, 0}, {1, 2, 3, 255}}};
    Bytes b = EncodeWebPLossless(pic);
    // Makes sure of the layout the patch depends on. An extended file would have another chunk at
    // offset 12, and byte 24 would mean something else.
    ASSERT_EQ(std::memcmp(b.data() + 12, "VP8L", 4), 0);
    ASSERT_NE(b[24] & 0x10, 0);  // bit 28 of the 32 bits after the 0x2F signature byte at offset 20
    b[24] = static_cast<std::uint8_t>(b[24] & ~0x10);
    DecodedImage img;
    ASSERT_EQ(DecodeViaFile(b, img), ImageStatus::Ok);
    // 200, 100 and 50 at alpha 128 truncate to 100, 50 and 25, or 0x64, 0x32 and 0x19. Were the
    // hint trusted, this pixel would come out opaque.
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0x80643219, 0, 0xFF010203}));
    EXPECT_TRUE(img.alpha);
}

TEST(WebP, LossyOpaqueIsCloseAndHasNoAlpha) {
    // Flat 16x16 blocks: lossy coding keeps them within a few levels.
    const Rgba colours[4] = {{200, 30, 40, 255}, {20, 180, 60, 255}, {30, 40, 220, 255}, {128, 128, 128, 255}};
    Picture pic{32, 32, {}};
    for (int y = 0; y < 32; ++y) {
        // y / 16 picks the upper or lower pair and x / 16 the side, so the pixel at (20, 5) takes
        // colour 1.
        for (int x = 0; x < 32; ++x) pic.px.push_back(colours[(y / 16) * 2 + x / 16]);
    }
    DecodedImage img;
    ASSERT_EQ(DecodeViaFile(EncodeWebPLossyOpaque(pic), img), ImageStatus::Ok);
    EXPECT_FALSE(img.alpha);
    // Chroma is interpolated across block edges, so only pixels two or more away from an edge are compared.
    std::vector<std::uint32_t> got, want;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Skips positions 14, 15, 0 and 1 of each 16. That leaves 2 to 13 and 18 to 29 on both
            // axes, 576 of the 1024 pixels.
            if ((x + 2) % 16 < 4 || (y + 2) % 16 < 4) continue;
            const Rgba c = colours[(y / 16) * 2 + x / 16];
            got.push_back(img.pixels[static_cast<std::size_t>(y * 32 + x)]);
            want.push_back(Argb(255, c.r, c.g, c.b));
        }
    }
    ExpectNear(got, want, 8);
}

TEST(Jpeg, DecodesOpaqueWithinTolerance) {
    // Four flat 8x8 blocks in a 16x16 picture, one colour each.
    struct Case {
        const char* name;
        int components;
        J_COLOR_SPACE space;
        bool progressive;
        std::vector<std::vector<std::uint8_t>> blocks;  // samples as stored
        std::vector<std::uint32_t> want;                // ARGB of each block
    };
    const std::vector<std::vector<std::uint8_t>> rgb = {{200, 30, 40}, {20, 180, 60}, {30, 40, 220}, {128, 128, 128}};
    const std::vector<std::uint32_t> rgbWant = {0xFFC81E28, 0xFF14B43C, 0xFF1E28DC, 0xFF808080};
    // The CMYK sample {255, 0, 255, 255} is full magenta and nothing else, so it decodes to
    // 0xFFFF00FF. {255, 255, 255, 128} is about half black and gives 0xFF808080.
    const Case cases[] = {
        {"baseline RGB", 3, JCS_RGB, false, rgb, rgbWant},
        {"progressive RGB", 3, JCS_RGB, true, rgb, rgbWant},
        {"grayscale", 1, JCS_GRAYSCALE, false, {{0}, {85}, {170}, {255}},
         {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        // Adobe CMYK stores inverted inks: 255 means none.
        {"Adobe CMYK", 4, JCS_CMYK, false, {{255, 0, 255, 255}, {255, 255, 255, 128}, {0, 255, 255, 255}, {255, 255, 255, 255}},
         {0xFFFF00FF, 0xFF808080, 0xFF00FFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFixture fixture{16, 16, c.components, c.space, c.progressive, {}};
        std::vector<std::uint32_t> want;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Each 8x8 square of one colour falls exactly on a JPEG coding block. No block
                // contains an edge, so the loss is small enough for a tolerance of 4.
                const std::size_t block = static_cast<std::size_t>((y / 8) * 2 + x / 8);
                fixture.samples.insert(fixture.samples.end(), c.blocks[block].begin(), c.blocks[block].end());
                want.push_back(c.want[block]);
            }
        }
        DecodedImage img;
        ASSERT_EQ(DecodeViaFile(EncodeJpeg(fixture), img), ImageStatus::Ok);
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 16);
        EXPECT_FALSE(img.alpha);
        ExpectNear(img.pixels, want, 4);
    }
}

// Reading files (POSIX; Windows has its own tests of what it refuses)
#ifndef _WIN32

std::string BindSocket(const TempDir& dir, int* fd) {
    const std::string path = dir.Path("socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array; snprintf stays within it and always ends the string.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    *fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding is what creates the socket file. It stays while the folder exists, and the caller
    // has to close the descriptor.
    if (::bind(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "bind " << path;
    return path;
}

TEST(ReadImageFile, RefusesWhatIsNotASmallRegularFile) {
    TempDir dir;
    int socketFd = -1;
    const std::string socketPath = BindSocket(dir, &socketFd);
    ImageLimits small;
    // A low cap lets 1000 and 1001 byte files test the exact limit, and makes an ordinary proc
    // file too large.
    small.maxFileBytes = 1000;
    struct Case {
        const char* name;
        std::string path;
        ImageLimits limits;
        ImageStatus want;
        std::size_t wantBytes;
    };
    // The files are written while this table is built, so they exist before the loop starts. A
    // file of 11 bytes of junk is still Ok here: reading judges the kind and size of a file, not
    // its content.
    const Case cases[] = {
        {"missing", dir.Path("missing.webp"), {}, ImageStatus::CantOpen, 0},
        {"empty path", "", {}, ImageStatus::CantOpen, 0},
        {"directory", dir.Path(""), {}, ImageStatus::NotRegularFile, 0},
        {"/dev/zero", "/dev/zero", {}, ImageStatus::NotRegularFile, 0},
        {"socket", socketPath, {}, ImageStatus::NotRegularFile, 0},
        {"0 bytes", dir.Write("empty", {}), {}, ImageStatus::Empty, 0},
        {"11 bytes", dir.Write("eleven", Bytes(11, 'x')), {}, ImageStatus::Ok, 11},
        {"exactly the cap", dir.Write("cap", Bytes(1000, 'x')), small, ImageStatus::Ok, 1000},
        {"one over the cap", dir.Write("over", Bytes(1001, 'x')), small, ImageStatus::TooLarge, 0},
        // Reports size 0 yet has content: the read itself must stop at the cap.
        {"proc file over the cap", "/proc/self/maps", small, ImageStatus::TooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with five old bytes, so a refused read has to empty the vector to pass, not just
        // leave it alone.
        Bytes out(5, 0xAA);
        EXPECT_EQ(kit::ReadImageFile(c.path, out, c.limits), c.want);
        EXPECT_EQ(out.size(), c.wantBytes);
    }
    ::close(socketFd);
}

// Files under /proc report size 0, so a reader that trusted the reported size would return nothing
// or call the file empty.
TEST(ReadImageFile, ReadsFileOfUnknownSizeWhole) {
    Bytes out;
    ASSERT_EQ(kit::ReadImageFile("/proc/self/status", out), ImageStatus::Ok);
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("VmRSS"), std::string::npos);  // the last lines arrived too
}

// Opening a FIFO for reading normally waits for a writer, and here none ever comes. The check runs
// in a child process, so the alarm would end that child and not the test run.
TEST(ReadImageFileDeathTest, FifoWithoutWriterDoesNotBlock) {
    TempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open or read would be ended by the alarm and fail the expectation.
    EXPECT_EXIT(
        {
            ::alarm(10);
            Bytes out;
            const ImageStatus st = kit::ReadImageFile(fifo, out);
            std::_Exit(st == ImageStatus::NotRegularFile && out.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#endif

// Bad bytes

Bytes Cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Takes the length because many of these strings contain zero bytes, where strlen would stop.
Bytes Text(const char* s, std::size_t n) { return Bytes(s, s + n); }

// Covers input too short to identify, unknown or wrong signatures, and real files cut at several
// places. Each format is also decoded whole, which shows that the cutting is what makes the others
// fail.
TEST(DecodeImage, RefusesBadAndTruncatedBytes) {
    const Bytes webpLossless = EncodeWebPLossless(Noise(64, 64, true));
    const Bytes webpLossy = EncodeWebPLossyOpaque(Noise(64, 64, false));
    const Bytes png = EncodePng(RgbaPng(Noise(64, 64, true)));
    const Bytes jpeg = NoiseJpeg(false);
    const Bytes progressive = NoiseJpeg(true);
    struct Case {
        std::string name;
        Bytes bytes;
        ImageStatus want;
    };
    // 12 bytes is the border between the two failures. Below that the answer is TooSmall, even for
    // the start of a real WebP; from 12 on the content is looked at and found Undecodable.
    std::vector<Case> cases = {
        {"0 bytes", {}, ImageStatus::TooSmall},
        {"11 bytes", Bytes(11, 0), ImageStatus::TooSmall},
        {"11 bytes of a WebP", Cut(webpLossless, 11), ImageStatus::TooSmall},
        {"12 bytes junk", Text("hello world!", 12), ImageStatus::Undecodable},
        {"RIFF WEBP and nothing", Text("RIFF\4\0\0\0WEBP", 12), ImageStatus::Undecodable},
        {"RIFF but not WEBP", Text("RIFF\0\0\0\0WAVEfmt ", 16), ImageStatus::Undecodable},
        {"PNG signature only", Cut(png, 12), ImageStatus::Undecodable},
        {"JPEG SOI and junk", Text("\xFF\xD8\xFF\xE0junkjunkjunk", 16), ImageStatus::Undecodable},
        {"animated WebP", EncodeAnimatedWebP(Noise(8, 8, true)), ImageStatus::Undecodable},
    };
    const std::pair<const char*, const Bytes*> formats[] = {
        {"lossless WebP", &webpLossless}, {"lossy WebP", &webpLossy}, {"PNG", &png},
        {"baseline JPEG", &jpeg},         {"progressive JPEG", &progressive}};
    for (const auto& [name, bytes] : formats) {
        cases.push_back({std::string(name) + " whole", *bytes, ImageStatus::Ok});
        // A cut at 40 bytes leaves little more than headers, while half and nine tenths end later
        // in the file. Even the last has to fail: a partly decoded picture isn't accepted.
        for (std::size_t cut : {std::size_t{40}, bytes->size() / 2, bytes->size() * 9 / 10}) {
            cases.push_back({std::string(name) + " cut to " + std::to_string(cut), Cut(*bytes, cut),
                             ImageStatus::Undecodable});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img;
        // Values left from an earlier picture: a refused decode must reset the size and empty the
        // pixels, so a caller reusing the object can't show stale data.
        img.width = 7;
        img.pixels.assign(3, 1);
        EXPECT_EQ(kit::DecodeImage(c.bytes.data(), c.bytes.size(), 0, img), c.want);
        if (c.want != ImageStatus::Ok) {
            EXPECT_EQ(img.width, 0);
            EXPECT_EQ(img.height, 0);
            EXPECT_TRUE(img.pixels.empty());
        }
    }
}

// Sizes claimed by headers

void PutBigEndian32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutLittleEndian(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length counts the payload alone, while the checksum covers the type and the payload; hence
// the joined copy.
void PutPngChunk(Bytes& b, const char* type, const Bytes& payload) {
    PutBigEndian32(b, static_cast<std::uint32_t>(payload.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), payload.begin(), payload.end());
    b.insert(b.end(), typed.begin(), typed.end());
    std::uint32_t crc = 0xFFFFFFFFu;  // CRC-32 as PNG defines it, so libpng would accept the header
    for (std::uint8_t byte : typed) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied exactly when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    PutBigEndian32(b, crc ^ 0xFFFFFFFFu);
}

// Holds a valid header and an end chunk but no pixel data, so the size can be refused from the
// header alone.
Bytes PngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBigEndian32(ihdr, w);
    PutBigEndian32(ihdr, h);
    // 8 bits per sample, RGBA, then zeros for the standard compression and filter methods and no
    // interlacing. With the two sizes this makes the 13 bytes an IHDR must have.
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGBA, 0, 0, 0});
    PutPngChunk(b, "IHDR", ihdr);
    PutPngChunk(b, "IEND", {});
    return b;
}

// An extended WebP header (VP8X) carries a 24-bit canvas size; nothing follows it.
Bytes WebPHeaderClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes b = Text("RIFF", 4);
    // The RIFF size counts what follows it: the WEBP tag, the chunk's 8-byte header and its
    // 10-byte payload. That is 22, for a file of 30 bytes.
    PutLittleEndian(b, 4 + 8 + 10, 4);
    b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
    PutLittleEndian(b, 10, 4);
    PutLittleEndian(b, 0, 4);  // flags: no animation, no alpha
    // The format stores sizes minus one, so 60000 is written as 59999.
    PutLittleEndian(b, w - 1, 3);
    PutLittleEndian(b, h - 1, 3);
    return b;
}

// A real JPEG whose frame header is patched to claim another size: the classic "JPEG bomb".
Bytes JpegClaiming(std::uint16_t w, std::uint16_t h) {
    // Grayscale and not progressive, so the frame header is the baseline marker searched for
    // below.
    JpegFixture s{8, 8, 1, JCS_GRAYSCALE, false, Bytes(64, 128)};
    Bytes b = EncodeJpeg(s);
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        // After the marker come two length bytes and one for the precision, so the height is at
        // offsets 5 and 6 and the width at 7 and 8, high byte first. 65000 is stored as 0xFD 0xE8.
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<std::uint8_t>(h >> 8);
            b[i + 6] = static_cast<std::uint8_t>(h);
            b[i + 7] = static_cast<std::uint8_t>(w >> 8);
            b[i + 8] = static_cast<std::uint8_t>(w);
            return b;
        }
    }
    ADD_FAILURE() << "no SOF0 marker";
    return b;
}

TEST(DecodeImage, RefusesHugeHeadersBeforeAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // 8192 x 4096 is 33554432 pixels, or 128 MiB decoded, and checks the pixel count apart from
    // the larger side. A PNG width of 2^31 is beyond what the format allows, yet it must be
    // reported as OverCaps and not as undecodable.
    const Case cases[] = {
        {"WebP 60000 x 60000", WebPHeaderClaiming(60000, 60000)},
        {"WebP 8192 x 4096 (pixel count)", WebPHeaderClaiming(8192, 4096)},
        {"PNG 60000 x 60000", PngHeaderClaiming(60000, 60000)},
        {"PNG 8192 x 4096 (pixel count)", PngHeaderClaiming(8192, 4096)},
        {"PNG 2^31 x 1", PngHeaderClaiming(0x80000000u, 1)},
        {"JPEG 65000 x 65000", JpegClaiming(65000, 65000)},
        {"JPEG 8192 x 4096 (pixel count)", JpegClaiming(8192, 4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage img;
        // Reset here, after the table and its vectors exist, so that the figure covers the decode
        // call and little else.
        g_largestAllocation = 0;
        EXPECT_EQ(kit::DecodeImage(c.bytes.data(), c.bytes.size(), 0, img), ImageStatus::OverCaps);
        EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
        EXPECT_TRUE(img.pixels.empty());
    }
}

// Both limits are inclusive: 40 x 30 passes with a side of 40 and 1200 pixels, and fails with 39
// or with 1199. The 64 x 64 JPEG just passes the roomy case, which allows 64 and 4096.
TEST(DecodeImage, HonoursCustomLimits) {
    const Picture pic = Noise(40, 30, true);
    const Bytes files[] = {EncodeWebPLossless(pic), EncodePng(RgbaPng(pic)), NoiseJpeg(false)};
    struct Case {
        const char* name;
        int maxDimension;
        std::uint64_t maxPixels;
        bool fitsSmall;  // whether the 40 x 30 pictures pass (the 64 x 64 JPEG needs more)
        bool fitsJpeg;
    };
    const Case cases[] = {
        {"width over dimension", 39, 1u << 20, false, false},
        {"exactly at the limits", 40, 1200, true, false},
        {"one pixel too many", 40, 1199, false, false},
        {"roomy", 64, 4096, true, true},
        {"nonsense limit", 0, 1u << 20, false, false},
    };
    for (const Case& c : cases) {
        ImageLimits limits;
        limits.maxDimension = c.maxDimension;
        limits.maxPixels = c.maxPixels;
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " / file " + std::to_string(i));
            // The third file is the JPEG; the first two share the 40 x 30 picture.
            const bool fits = i == 2 ? c.fitsJpeg : c.fitsSmall;
            DecodedImage img;
            EXPECT_EQ(kit::DecodeImage(files[i].data(), files[i].size(), 0, img, limits),
                      fits ? ImageStatus::Ok : ImageStatus::OverCaps);
        }
    }
}

Bytes FromHex(const char* hex) {
    Bytes b;
    // Takes two digits per byte and ends at the terminator, so an odd last digit is dropped.
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return b;
}

#ifndef _WIN32
// The highest resident size so far, in kilobytes on Linux. It never falls, so a difference between
// two calls shows just the growth beyond the earlier peak.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

// Chunks the pixels don't need are skipped unread: neither a length a chunk declares nor a chunk
// that is really there is ever allocated. Before, libpng allocated a text chunk's declared length
// (1.9 GB for the 161-byte avatar below) before reading a byte of it.
TEST(DecodeImage, PngChunksThatThePixelsDontNeedAreNeverAllocated) {
    const Picture pic = Noise(8, 8, true);
    const Bytes plain = EncodePng(RgbaPng(pic));
    DecodedImage want;
    ASSERT_EQ(kit::DecodeImage(plain.data(), plain.size(), 0, want), ImageStatus::Ok);
    // The 8-byte signature plus the IHDR chunk: 4 for the length, 4 for the type, 13 of payload
    // and 4 of checksum. IHDR must come first in a PNG, so this is the earliest place for another
    // chunk.
    constexpr std::size_t kAfterIhdr = 8 + 25;
    const auto withChunk = [&plain](const char* type, std::uint32_t declared, const Bytes& payload) {
        Bytes b(plain.begin(), plain.begin() + kAfterIhdr);
        // Equal lengths give a well-formed chunk with its checksum, which the decoder has to step
        // over and still find the pixels. Any other length swallows the pixel data, so the result
        // is Undecodable.
        if (declared == payload.size()) {
            PutPngChunk(b, type, payload);
        } else {  // a length the file doesn't hold: the rest of the file is read as its data
            PutBigEndian32(b, declared);
            b.insert(b.end(), type, type + 4);
            b.insert(b.end(), payload.begin(), payload.end());
        }
        b.insert(b.end(), plain.begin() + kAfterIhdr, plain.end());
        return b;
    };
    const Bytes big(3u << 20, 'x');  // larger than any one allocation libpng may make
    // A profile name, its terminator and the compression method; what follows is plain filler and
    // not compressed data.
    Bytes iccp = Text("icc\0\0", 5);
    iccp.insert(iccp.end(), big.begin(), big.end());
    struct Case {
        const char* name;
        Bytes bytes;
        ImageStatus want;
    };
    const Case cases[] = {
        {"the 161-byte avatar (gAMA, a cHRM of the wrong length, tEXt claiming 1.9 GB)",
         FromHex(
             "89504e470d0a1a0a0000000d4948445200000008000000080806000000c40fbe8b0000000467414d410000b189504e47"
             "050000004e6348524d00007a26000075300074000467637265612d31355430343a30383a31342b303a30303079ca197f"
             "00000025744500002574455874646174653a6d6f6469663037543034587464617f0000002574455874646174653a0074"
             "455874646174653a3a30383a31342b3082"),
         ImageStatus::Undecodable},
        {"tEXt claiming 2 GB", withChunk("tEXt", 0x7FFFFFF0u, Text("k\0v", 3)), ImageStatus::Undecodable},
        {"zTXt claiming 1 GB", withChunk("zTXt", 1u << 30, Text("k\0\0", 3)), ImageStatus::Undecodable},
        {"iCCP claiming 1 GB", withChunk("iCCP", 1u << 30, Text("icc\0\0", 5)), ImageStatus::Undecodable},
        {"a private chunk claiming 1 GB", withChunk("prVt", 1u << 30, {}), ImageStatus::Undecodable},
        {"a real 3 MiB tEXt", withChunk("tEXt", static_cast<std::uint32_t>(big.size() + 2), [&big] {
             Bytes t = Text("k\0", 2);
             t.insert(t.end(), big.begin(), big.end());
             return t;
         }()),
         ImageStatus::Ok},
        {"a real 3 MiB iCCP (not even a profile)",
         withChunk("iCCP", static_cast<std::uint32_t>(iccp.size()), iccp), ImageStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifndef _WIN32
        // operator new can't see what libpng allocates, so growth of the process is measured
        // instead. The limit is 64 MiB, well below the smallest false claim of 1 GB.
        const long before = PeakRssKb();
#endif
        DecodedImage img;
        ASSERT_EQ(kit::DecodeImage(c.bytes.data(), c.bytes.size(), 0, img), c.want);
        if (c.want == ImageStatus::Ok) {
            // Skipping a chunk must not disturb the picture: the pixels have to equal those of the
            // same PNG without it.
            EXPECT_EQ(img.pixels, want.pixels);
        }
#ifndef _WIN32
        // Each test runs in a process of its own, so the peak before is this test's own few MiB.
        EXPECT_LT(PeakRssKb() - before, 64L * 1024);
#endif
    }
}

// Repeating the last scan of a progressive JPEG makes a file that costs time per scan but little memory.
TEST(Jpeg, ScanCountIsBounded) {
    const Bytes base = NoiseJpeg(true);
    std::size_t lastScan = 0;
    for (std::size_t i = 2; i + 1 < base.size(); ++i) {
        // Each scan starts with the marker FF DA. Compressed data puts a zero after an FF byte, so
        // the pair doesn't turn up inside the pixels, and the last match is the last scan.
        if (base[i] == 0xFF && base[i + 1] == 0xDA) lastScan = i;
    }
    ASSERT_GT(lastScan, 0u);
    ASSERT_EQ(base[base.size() - 2], 0xFF);
    ASSERT_EQ(base[base.size() - 1], 0xD9);
    // Runs from the last scan's marker to just before the end marker FF D9, so copies can be put
    // one after another.
    const Bytes scan(base.begin() + static_cast<std::ptrdiff_t>(lastScan), base.end() - 2);
    // 300 extra scans still decode and 600 are refused, so the bound lies between the two; the
    // test doesn't fix its exact value.
    for (const auto& [copies, want] : {std::pair{300, ImageStatus::Ok}, std::pair{600, ImageStatus::Undecodable}}) {
        SCOPED_TRACE(copies);
        // The end marker is taken off first and put back after the copies, as a decoder would stop
        // at it and never reach them.
        Bytes b(base.begin(), base.end() - 2);
        for (int i = 0; i < copies; ++i) b.insert(b.end(), scan.begin(), scan.end());
        b.insert(b.end(), {0xFF, 0xD9});
        DecodedImage img;
        EXPECT_EQ(kit::DecodeImage(b.data(), b.size(), 0, img), want);
    }
}

}  // namespace

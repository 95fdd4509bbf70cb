#include "kit/image_decode.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

#include "platform/file_read.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Progressive JPEGs can carry thousands of tiny scans that cost time, not memory; real files have a dozen.
constexpr int kMaxJpegScans = 500;

// libpng's largest legitimate allocation is a row of the widest picture at 16-bit RGBA (8192 x 8 bytes),
// or zlib's window; a request beyond this comes from a length in the file, not from the picture.
constexpr std::size_t kPngMaxAllocation = 1u << 20;

// What libjpeg may take before the header has told the picture's size (tables, the marker reader).
constexpr long kJpegHeaderMemory = 4L << 20;

ImageStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, const ImageLimits& limits) {
    if (path.empty() || path.find('\0') != std::string::npos) return ImageStatus::CantOpen;
    switch (platform::ReadRegularFile(path, limits.maxFileBytes, out)) {
        case platform::FileReadStatus::Ok:
            return out.empty() ? ImageStatus::Empty : ImageStatus::Ok;
        case platform::FileReadStatus::CantOpen:
            return ImageStatus::CantOpen;
        case platform::FileReadStatus::NotRegularFile:
            return ImageStatus::NotRegularFile;
        case platform::FileReadStatus::TooLarge:
            return ImageStatus::TooLarge;
        case platform::FileReadStatus::Unreadable:
            break;
    }
    return ImageStatus::Unreadable;
}

ImageStatus CheckDimensions(std::uint64_t width, std::uint64_t height, const ImageLimits& limits) {
    if (width == 0 || height == 0) return ImageStatus::Undecodable;
    if (limits.maxDimension <= 0) return ImageStatus::OverCaps;
    const auto maxDim = static_cast<std::uint64_t>(limits.maxDimension);
    if (width > maxDim || height > maxDim) return ImageStatus::OverCaps;
    // Both are at most INT_MAX here, so the product can't overflow 64 bits.
    const std::uint64_t pixels = width * height;
    if (pixels > limits.maxPixels) return ImageStatus::OverCaps;
    // Decoders take the row stride in bytes as an int; the buffer size must fit size_t.
    if (width > static_cast<std::uint64_t>(INT_MAX / 4)) return ImageStatus::OverCaps;
    if (pixels > std::numeric_limits<std::size_t>::max() / 4 / sizeof(std::uint32_t)) return ImageStatus::OverCaps;
    if (limits.reserve && !limits.reserve(pixels * sizeof(std::uint32_t))) return ImageStatus::CacheFull;
    return ImageStatus::Ok;
}

void AllocatePixels(DecodedImage& out, std::uint64_t width, std::uint64_t height) {
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width * height));
}

std::uint8_t* PixelBytes(DecodedImage& out) { return reinterpret_cast<std::uint8_t*>(out.pixels.data()); }

// Premultiplies in place and clears pixels equal to the mask; returns the alpha flag.
// Blue, red and green are spread into 16-bit fields of one 64-bit word so one multiply scales all three;
// each field holds c*a <= 65025 and (x + 1 + (x >> 8)) >> 8 equals x / 255 exactly over that range.
bool PremultiplyAndMaskScalar(std::uint32_t* px, std::size_t count, std::uint32_t mask) {
    std::uint32_t notOpaque = 0;
    std::uint32_t masked = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = px[i];
        const std::uint32_t a = v >> 24;
        const std::uint64_t spread = (v & 0x00FF00FFu) | (static_cast<std::uint64_t>(v & 0x0000FF00u) << 24);
        std::uint64_t x = spread * a;
        x = ((x + ((x >> 8) & 0x00FF00FF00FFull) + 0x000100010001ull) >> 8) & 0x00FF00FF00FFull;
        const std::uint32_t p =
            (a << 24) | static_cast<std::uint32_t>(x & 0x00FF00FFu) | static_cast<std::uint32_t>((x >> 24) & 0xFF00u);
        const bool hit = p == mask;
        notOpaque |= a ^ 0xFFu;
        masked |= hit ? 1u : 0u;
        px[i] = hit ? 0u : p;
    }
    return (notOpaque | masked) != 0;
}

#if defined(__SSE2__)
// Four pixels at a time, with the same exact division in 16-bit lanes; about twice the scalar speed.
bool PremultiplyAndMask(std::uint32_t* px, std::size_t count, std::uint32_t mask) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i maskPixel = _mm_set1_epi32(static_cast<int>(mask));
    __m128i alphaAnd = _mm_set1_epi32(-1);  // stays 0xFF in the top byte only if every alpha is 255
    __m128i anyHit = zero;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        const __m128i alphaLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xFF), 0xFF);
        const __m128i alphaHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xFF), 0xFF);
        lo = _mm_mullo_epi16(lo, alphaLo);
        hi = _mm_mullo_epi16(hi, alphaHi);
        lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
        // The alpha lanes were scaled too; put the decoded alpha back.
        __m128i p = _mm_or_si128(_mm_andnot_si128(alphaBits, _mm_packus_epi16(lo, hi)), _mm_and_si128(v, alphaBits));
        const __m128i hit = _mm_cmpeq_epi32(p, maskPixel);
        p = _mm_andnot_si128(hit, p);
        alphaAnd = _mm_and_si128(alphaAnd, v);
        anyHit = _mm_or_si128(anyHit, hit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), p);
    }
    const bool allOpaque =
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(alphaAnd, alphaBits), alphaBits)) == 0xFFFF;
    const bool tail = PremultiplyAndMaskScalar(px + i, count - i, mask);
    return tail || !allOpaque || _mm_movemask_epi8(anyHit) != 0;
}
#else
bool PremultiplyAndMask(std::uint32_t* px, std::size_t count, std::uint32_t mask) {
    return PremultiplyAndMaskScalar(px, count, mask);
}
#endif

// Applies the premultiply and mask rules. Formats that decoded no alpha give 255 everywhere, so only the
// mask can change anything, and only if the mask itself is opaque.
void FinishPixels(DecodedImage& out, bool decodedAlpha, std::uint32_t mask) {
    if (decodedAlpha || (mask >> 24) == 0xFFu) {
        out.alpha = PremultiplyAndMask(out.pixels.data(), out.pixels.size(), mask);
    } else {
        out.alpha = false;
    }
}

// WebP

bool IsWebP(const std::uint8_t* d) { return std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0; }

ImageStatus DecodeWebP(const std::uint8_t* data, std::size_t size, std::uint32_t mask, DecodedImage& out,
                       const ImageLimits& limits) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return ImageStatus::Undecodable;
    if (features.has_animation) return ImageStatus::Undecodable;
    if (features.width < 0 || features.height < 0) return ImageStatus::Undecodable;
    const auto w = static_cast<std::uint64_t>(features.width);
    const auto h = static_cast<std::uint64_t>(features.height);
    if (const ImageStatus s = CheckDimensions(w, h, limits); s != ImageStatus::Ok) return s;

    AllocatePixels(out, w, h);
    const std::size_t bytes = out.pixels.size() * sizeof(std::uint32_t);
    const int stride = static_cast<int>(w * 4);
    // Straight into the output: BGRA bytes are the native 0xAARRGGBB on little endian, ARGB bytes on big endian.
    const std::uint8_t* done = kLittleEndian ? WebPDecodeBGRAInto(data, size, PixelBytes(out), bytes, stride)
                                             : WebPDecodeARGBInto(data, size, PixelBytes(out), bytes, stride);
    if (done == nullptr) return ImageStatus::Undecodable;
    // has_alpha is only the file's hint: a lossless stream that says "no alpha" still decodes its alpha values.
    FinishPixels(out, true, mask);
    return ImageStatus::Ok;
}

// PNG
// libpng reports errors by longjmp. Each setjmp lives in a small function with only trivial locals, and the
// frames jumped over are libpng's and the callbacks below, so no destructor is skipped.

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPng(const std::uint8_t* d) { return std::memcmp(d, kPngSignature, sizeof kPngSignature) == 0; }

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void PngReadData(png_structp png, png_bytep dst, std::size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(dst, src->data + src->pos, n);
    src->pos += n;
}

[[noreturn]] void PngOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Every allocation libpng makes goes through here, so no chunk can make it take more than a row needs.
struct PngMemory {
    bool refused = false;
};

png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
    if (size > kPngMaxAllocation) {
        static_cast<PngMemory*>(png_get_mem_ptr(png))->refused = true;
        return nullptr;
    }
    return std::malloc(size);
}

void PngRelease(png_structp, png_voidp p) { std::free(p); }
void PngOnWarning(png_structp, png_const_charp) {}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    bool alpha;
    std::size_t rowBytes;
};

bool PngReadInfo(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    return true;
}

// Every layout becomes 8-bit four-channel pixels in native 0xAARRGGBB order.
bool PngSetTransforms(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->alpha = trns || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!header->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if constexpr (kLittleEndian) {
        png_set_bgr(png);
    } else {
        png_set_swap_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool PngReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // png_read_end is left out on purpose: what follows the image data can't change the pixels.
    png_read_image(png, rows);
    return true;
}

class PngReadHandle {
public:
    explicit PngReadHandle(PngMemory* memory) {
        png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngOnError, PngOnWarning, memory,
                                        PngAllocate, PngRelease);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngReadHandle() {
        if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
    bool ok() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

ImageStatus DecodePng(const std::uint8_t* data, std::size_t size, std::uint32_t mask, DecodedImage& out,
                      const ImageLimits& limits) {
    // The header's size is refused before libpng sees it (libpng's own limits would only say "error").
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const ImageStatus s = CheckDimensions(ReadBigEndian32(data + 16), ReadBigEndian32(data + 20), limits);
        if (s == ImageStatus::OverCaps || s == ImageStatus::CacheFull) return s;
    }

    PngMemory memory;
    PngReadHandle handle(&memory);
    if (!handle.ok()) return ImageStatus::Undecodable;
    png_structp png = handle.png();
    PngSource source{data, size, 0};
    png_set_read_fn(png, &source, PngReadData);
    const auto userMax = static_cast<png_uint_32>(std::max(limits.maxDimension, 1));
    png_set_user_limits(png, userMax, userMax);
    // Only the pixels matter: every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped unread, so no
    // declared length (a text, an ICC profile) is ever allocated.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    const auto failed = [&memory] { return memory.refused ? ImageStatus::OverMemory : ImageStatus::Undecodable; };

    PngHeader header{};
    if (!PngReadInfo(png, handle.info(), &header)) return failed();
    if (const ImageStatus s = CheckDimensions(header.width, header.height, limits); s != ImageStatus::Ok) return s;
    if (!PngSetTransforms(png, handle.info(), &header)) return failed();
    if (header.rowBytes != std::size_t{header.width} * 4) return ImageStatus::Undecodable;

    AllocatePixels(out, header.width, header.height);
    std::vector<png_bytep> rows(header.height);
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = PixelBytes(out) + y * header.rowBytes;
    if (!PngReadRows(png, rows.data())) return failed();
    FinishPixels(out, header.alpha, mask);
    return ImageStatus::Ok;
}

// JPEG
// Same longjmp discipline as PNG. The default error handler would print and exit the process.

bool IsJpeg(const std::uint8_t* d) { return d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

struct JpegErrors {
    jpeg_error_mgr mgr;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    bool truncated;
};

JpegErrors* ErrorsOf(j_common_ptr cinfo) { return reinterpret_cast<JpegErrors*>(cinfo->err); }

[[noreturn]] void JpegOnError(j_common_ptr cinfo) { std::longjmp(ErrorsOf(cinfo)->jump, 1); }

void JpegOnMessage(j_common_ptr cinfo, int level) {
    // The memory source pads a short file with an end marker and only warns; a cut-off picture is refused.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorsOf(cinfo)->truncated = true;
}

void JpegOnOutput(j_common_ptr) {}

struct JpegProgress {
    jpeg_progress_mgr mgr;  // first, as above
    j_decompress_ptr cinfo;
};

void JpegOnProgress(j_common_ptr cinfo) {
    const auto* progress = reinterpret_cast<const JpegProgress*>(cinfo->progress);
    if (progress->cinfo->input_scan_number > kMaxJpegScans) cinfo->err->error_exit(cinfo);
}

// Creation and the memory source only fail when memory runs out.
bool JpegCreate(j_decompress_ptr cinfo, JpegErrors* errors, const std::uint8_t* data, std::size_t size) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    return true;
}

bool JpegReadHeader(j_decompress_ptr cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump)) return false;
    return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

bool JpegStart(j_decompress_ptr cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump)) return false;
    return jpeg_start_decompress(cinfo) != FALSE;
}

bool JpegReadRows(j_decompress_ptr cinfo, JpegErrors* errors, std::uint8_t* base, std::size_t stride) {
    if (setjmp(errors->jump)) return false;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min(kBatch, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = base + (first + i) * stride;
        if (jpeg_read_scanlines(cinfo, rows, count) == 0) return false;
    }
    return true;
}

// Decoded CMYK (4 bytes per pixel, in place) to opaque native ARGB. Adobe files store the inks inverted.
void CmykToArgb(DecodedImage& out, bool adobeInverted) {
    std::uint8_t* bytes = PixelBytes(out);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const std::uint8_t* p = bytes + i * 4;
        std::uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out.pixels[i] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

class JpegDecompressHandle {
public:
    explicit JpegDecompressHandle(jpeg_decompress_struct* cinfo) : cinfo_(cinfo) {}
    ~JpegDecompressHandle() { jpeg_destroy_decompress(cinfo_); }
    JpegDecompressHandle(const JpegDecompressHandle&) = delete;
    JpegDecompressHandle& operator=(const JpegDecompressHandle&) = delete;

private:
    jpeg_decompress_struct* cinfo_;
};

ImageStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, std::uint32_t mask, DecodedImage& out,
                       const ImageLimits& limits) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegOnError;
    errors.mgr.emit_message = JpegOnMessage;
    errors.mgr.output_message = JpegOnOutput;
    JpegDecompressHandle handle(&cinfo);  // destroying a struct that was never created is harmless
    if (!JpegCreate(&cinfo, &errors, data, size)) return ImageStatus::Undecodable;

    JpegProgress progress{};
    progress.mgr.progress_monitor = JpegOnProgress;
    progress.cinfo = &cinfo;
    cinfo.progress = &progress.mgr;
    // No marker is saved (jpeg_save_markers is never called), so comments and APPn segments are skipped
    // unread; until the header is read libjpeg needs only its tables.
    cinfo.mem->max_memory_to_use = kJpegHeaderMemory;
    const auto failed = [&errors] {
        const int code = errors.mgr.msg_code;
        return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? ImageStatus::OverMemory
                                                                           : ImageStatus::Undecodable;
    };

    if (!JpegReadHeader(&cinfo, &errors)) return failed();
    if (const ImageStatus s = CheckDimensions(cinfo.image_width, cinfo.image_height, limits); s != ImageStatus::Ok) {
        return s;
    }
    // Then what this picture can need and no more: whole-image coefficient buffers (progressive and
    // multi-scan files) take 2 bytes per sample of each component, padded to whole MCUs, besides the
    // tables and row buffers. libjpeg refuses beyond it rather than spilling to a temporary file.
    const auto padded = [](std::uint64_t n) { return (n + 31) / 32 * 32 + 32; };
    const std::uint64_t samples = padded(cinfo.image_width) * padded(cinfo.image_height) *
                                  static_cast<std::uint64_t>(std::clamp(cinfo.num_components, 1, 4));
    cinfo.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(samples * 2 + 2 * kJpegHeaderMemory, LONG_MAX));

    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            cinfo.out_color_space = kLittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;  // alpha byte filled with 0xFF
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default:
            return ImageStatus::Undecodable;
    }
    if (!JpegStart(&cinfo, &errors)) return failed();
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4) {
        return ImageStatus::Undecodable;
    }

    AllocatePixels(out, cinfo.output_width, cinfo.output_height);
    if (!JpegReadRows(&cinfo, &errors, PixelBytes(out), std::size_t{cinfo.output_width} * 4)) return failed();
    if (errors.truncated) return ImageStatus::Undecodable;
    if (cmyk) CmykToArgb(out, cinfo.saw_Adobe_marker != FALSE);
    FinishPixels(out, false, mask);
    return ImageStatus::Ok;
}

}  // namespace

const char* ImageStatusText(ImageStatus s) {
    switch (s) {
        case ImageStatus::Ok: return "ok";
        case ImageStatus::CantOpen: return "can't open";
        case ImageStatus::NotRegularFile: return "not a regular file";
        case ImageStatus::Empty: return "empty file";
        case ImageStatus::TooSmall: return "too small to be an image";
        case ImageStatus::TooLarge: return "file too large";
        case ImageStatus::Unreadable: return "read error";
        case ImageStatus::Undecodable: return "not a decodable image";
        case ImageStatus::OverCaps: return "image dimensions over the limits";
        case ImageStatus::CacheFull: return "cache-full";
        case ImageStatus::OverMemory: return "decoder memory over the limits";
    }
    return "unknown image status";
}

const ImageLimits& DefaultImageLimits() {
    static const ImageLimits limits;
    return limits;
}

ImageStatus ReadImageFile(const std::string& path, std::vector<std::uint8_t>& out, const ImageLimits& limits) {
    ImageStatus status = ImageStatus::Unreadable;
    try {
        out.clear();
        status = ReadWholeFile(path, out, limits);
    } catch (...) {  // allocation failure
        status = ImageStatus::Unreadable;
    }
    if (status != ImageStatus::Ok) std::vector<std::uint8_t>().swap(out);
    return status;
}

ImageStatus DecodeImage(const std::uint8_t* data, std::size_t size, std::uint32_t mask, DecodedImage& out,
                        const ImageLimits& limits) {
    out = DecodedImage{};
    if (size <= 11) return ImageStatus::TooSmall;
    if (data == nullptr) return ImageStatus::Undecodable;
    ImageStatus status = ImageStatus::Undecodable;
    try {
        if (IsWebP(data)) {
            status = DecodeWebP(data, size, mask, out, limits);
        } else if (IsPng(data)) {
            status = DecodePng(data, size, mask, out, limits);
        } else if (IsJpeg(data)) {
            status = DecodeJpeg(data, size, mask, out, limits);
        }
    } catch (...) {  // allocation failure
        status = ImageStatus::Undecodable;
    }
    if (status != ImageStatus::Ok) out = DecodedImage{};
    return status;
}

}  // namespace kit

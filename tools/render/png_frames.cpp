/*
 * Writes pixel buffers as PNG files through libpng and keeps the folder that a run's frames go
 * into. PngFrameWriter needs Prepare before the first Add; each Add then writes one complete file.
 * The first failure stays in m_error, blocks later frames and is what Finish reports. WritePng
 * depends on no writer and closes its file on every way out.
 */
#include <dirent.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/render/frame_writers.h"

namespace render {

namespace {

// frame-NNNN.png with four or more digits: the names this writer makes.
bool IsFrameFileName(const char* name) {
    // "frame-0012.png" and "frame-12345.png" match; "frame-12.png" and "frame-0012.png.bak" don't.
    // Prepare deletes whatever matches, so a looser test would cost users their own files.
    if (std::strncmp(name, "frame-", 6) != 0) return false;
    const char* p = name + 6;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    return digits >= 4 && std::strcmp(p, ".png") == 0;
}

// Releases the libpng structures and the file on each early return, including the one reached by a
// jump out of libpng.
struct PngWriteState {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteState() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng requires that an error handler does not return. The message is copied into WritePng's
// pngError first, then the jump lands at its setjmp.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, bool withAlpha,
              std::string& error) {
    PngWriteState st;
    std::string pngError;
    st.file = std::fopen(path.c_str(), "wb");
    if (!st.file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, &OnPngError, &OnPngWarning);
    if (st.png) st.info = png_create_info_struct(st.png);
    if (!st.png || !st.info) {
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    const int channels = withAlpha ? 4 : 3;
    // Allocated before setjmp: a jump skips destructors, so nothing that owns memory may be
    // created between setjmp and the last libpng call.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    // Zero on the direct call; a libpng error comes back here with 1 and pngError filled.
    if (setjmp(png_jmpbuf(st.png))) {
        error = "cannot write " + path + ": " + pngError;
        return false;
    }
    png_init_io(st.png, st.file);
    png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Frames are mostly transparent: fast settings compress them nearly as well and several times faster.
    png_set_compression_level(st.png, 2);
    png_set_filter(st.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(st.png, st.info);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        png_byte* out = row.data();
        for (int x = 0; x < width; ++x) {
            // Shifting gives the order R, G, B, A on any byte order. Premultiplied 0x80800000
            // becomes 0x80FF0000 and is written as FF 00 00 80. Without alpha the top byte is
            // dropped and the colours stay as they are, which suits pixels already drawn over an
            // opaque ground.
            const std::uint32_t p = withAlpha ? Unpremultiply(src[x]) : src[x];
            *out++ = static_cast<png_byte>(p >> 16);
            *out++ = static_cast<png_byte>(p >> 8);
            *out++ = static_cast<png_byte>(p);
            if (withAlpha) *out++ = static_cast<png_byte>(p >> 24);
        }
        png_write_row(st.png, row.data());
    }
    png_write_end(st.png, nullptr);
    // Taken away from st so the destructor won't close it a second time. Closing by hand lets
    // errors show that appear only when buffered data is flushed, as on a full disk.
    std::FILE* f = st.file;
    st.file = nullptr;
    if (std::fflush(f) != 0 || std::ferror(f) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(f);
        return false;
    }
    if (std::fclose(f) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool MakeDirectories(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::u8path(dir);
    // The outcome is judged by the test below, so a folder that already exists is a success.
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec)) {
        // When the path exists but is a plain file, is_directory sets no error code, so ENOTDIR is
        // supplied for the caller's message.
        errno = ec ? ec.default_error_condition().value() : ENOTDIR;
        return false;
    }
    return true;
}

bool PngFrameWriter::Prepare() {
    if (!MakeDirectories(m_dir)) {
        m_error = "cannot make the folder " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    // Frames left from a longer earlier run would pass for frames of this one.
    DIR* d = ::opendir(m_dir.c_str());
    if (!d) {
        m_error = "cannot read the folder " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    // A flag instead of a return, so that the folder is closed after a failure too.
    bool ok = true;
    while (const dirent* e = ::readdir(d)) {
        if (!IsFrameFileName(e->d_name)) continue;
        const std::string path = m_dir + "/" + e->d_name;
        if (::unlink(path.c_str()) != 0) {
            m_error = "cannot remove the old frame " + path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

bool PngFrameWriter::Add(const Frame& frame) {
    // After one failure no more files are written, which keeps the first message from being
    // overwritten.
    if (!m_error.empty()) return false;
    char name[32];
    // Named by tick, not by count: paints at ticks 0 and 3 give frame-0000.png and frame-0003.png.
    // From tick 10000 on the number simply gets longer.
    std::snprintf(name, sizeof name, "frame-%04d.png", frame.tick);
    const std::string path = m_dir + "/" + name;
    if (!WritePng(path, frame.pixels.data(), frame.width, frame.height, true, m_error)) return false;
    ++m_written;
    return true;
}

bool PngFrameWriter::Finish(std::int64_t /*endMs*/) { return m_error.empty(); }

}  // namespace render

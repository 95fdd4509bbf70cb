/*
 * Turns a finished canvas into WebP, PNG or JPEG bytes in memory, and saves bytes to disk as a
 * separate step. The WebP and PNG routes first undo the canvas's premultiplied alpha through a
 * shared conversion, while the JPEG route reads the premultiplied pixels as they are, since
 * flattening onto white is then one addition per channel. Failures come back as false with a
 * message in the error string. Errors inside libpng and libjpeg arrive there by a long jump, so
 * the order of declarations and set-up calls in those two encoders matters.
 */
#include "tools/skingen/image_io.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <fstream>
#include <system_error>

namespace skingen {

// Each canvas pixel is one 32-bit word with alpha in the top byte, then red, green and blue. The
// colour bytes are divided by alpha here, because WebP and PNG expect straight colour.
std::vector<unsigned char> straight_rgba(const Canvas& c) {
  const int w = c.width();
  const int h = c.height();
  std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  size_t i = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* line = c.row(y);
    for (int x = 0; x < w; ++x, i += 4) {
      const uint32_t p = line[x];
      const uint32_t a = p >> 24;
      // A fully transparent pixel has no colour to recover, and the division below would be by
      // zero.
      if (a == 0) {
        out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
        continue;
      }
      const uint32_t pr = (p >> 16) & 0xffu;
      const uint32_t pg = (p >> 8) & 0xffu;
      const uint32_t pb = p & 0xffu;
      // Adding a / 2 before dividing rounds to nearest: with alpha 128 and a stored value of 64,
      // (64 * 255 + 64) / 128 gives 128. The cap at 255 catches a channel stored larger than its
      // alpha, which would otherwise wrap when narrowed to a byte.
      auto un = [a](uint32_t v) { return static_cast<unsigned char>(std::min<uint32_t>(255u, (v * 255u + a / 2) / a)); };
      out[i] = un(pr);
      out[i + 1] = un(pg);
      out[i + 2] = un(pb);
      out[i + 3] = static_cast<unsigned char>(a);
    }
  }
  return out;
}

// The temporary file is the target name plus ".part", so it lies in the same folder and the rename
// need not cross file systems. The folder itself must already exist.
bool write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string& error) {
  std::filesystem::path tmp = path;
  tmp += ".part";
  {
    // The inner block closes the stream before the rename below, so the file is complete under its
    // temporary name first.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      error = "cannot create " + tmp.string();
      return false;
    }
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing here makes a late write error, such as a full disk, visible. The stream's
    // destructor would drop it silently.
    if (!f.flush()) {
      error = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The message is built before the clean-up, because remove() overwrites ec.
    error = "cannot rename to " + path.string() + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

namespace {

// Runs one encode of pixels that are already straight RGBA; the canvas supplies only the size. The
// result is assigned to out only when the encode succeeds.
bool webp_once(const Canvas& c, const std::vector<unsigned char>& rgba, bool lossless, std::vector<unsigned char>& out,
               std::string& error) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    error = "libwebp version mismatch";
    return false;
  }
  config.method = 4;
  config.thread_level = 0;
  if (lossless) {
    config.lossless = 1;
    // In lossless mode libwebp reads quality as compression effort, not as permitted loss, so 60
    // here costs no detail.
    config.quality = 60;
  } else {
    config.quality = 92;
    config.alpha_quality = 100;
    config.alpha_filtering = 2;
    config.use_sharp_yuv = 1;
  }
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) {
    error = "libwebp picture init";
    return false;
  }
  // The import below looks at this flag to choose between ARGB and YUV storage, so it has to be
  // set first.
  pic.use_argb = lossless ? 1 : 0;
  pic.width = c.width();
  pic.height = c.height();
  if (!WebPPictureImportRGBA(&pic, rgba.data(), c.width() * 4)) {
    WebPPictureFree(&pic);
    error = "libwebp import";
    return false;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  const int ok = WebPEncode(&config, &pic);
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  else error = "libwebp encode error " + std::to_string(static_cast<int>(pic.error_code));
  // The writer's buffer belongs to libwebp and was copied into out above, so it is released on
  // success and failure alike.
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&pic);
  return ok != 0;
}

}  // namespace

// Both versions are encoded from one conversion, and the lossless one wins up to one and a half
// times the lossy size. With a lossy result of 1000 bytes, a lossless one of 1500 is kept and one
// of 1501 is not. If either encode fails, out is left as it was.
bool encode_webp(const Canvas& c, std::vector<unsigned char>& out, std::string& error) {
  const std::vector<unsigned char> rgba = straight_rgba(c);
  std::vector<unsigned char> lossless;
  std::vector<unsigned char> lossy;
  if (!webp_once(c, rgba, true, lossless, error)) return false;
  if (!webp_once(c, rgba, false, lossy, error)) return false;
  // Lossless keeps hard edges exact; soft artwork (clouds, glows, sea) compresses far
  // better lossy, where the loss can't be seen.
  out = (lossless.size() <= lossy.size() * 3 / 2) ? std::move(lossless) : std::move(lossy);
  return true;
}

namespace {

// libpng delivers the file in pieces; each is appended to the vector registered as the io pointer
// in encode_png.
void png_append(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void png_noflush(png_structp) {}

}  // namespace

bool encode_png(const Canvas& c, std::vector<unsigned char>& out, std::string& error) {
  std::vector<unsigned char> rgba = straight_rgba(c);
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    error = "libpng init";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Any later libpng error jumps back to this test and takes the clean-up branch. The pixel vector
  // is declared above it, so the jump skips no destructor.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng encode";
    return false;
  }
  png_set_write_fn(png, &out, png_append, png_noflush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.width()), static_cast<png_uint_32>(c.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < c.height(); ++y) {
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(c.width()) * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

namespace {

// The libjpeg manager must stay the first member: jpeg_fail gets a pointer to it and casts that
// back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It must not return, since
// libjpeg cannot continue after an error.
void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

}  // namespace

bool encode_jpeg(const Canvas& c, int quality, std::vector<unsigned char>& out, std::string& error) {
  const int w = c.width();
  const int h = c.height();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    const uint32_t* line = c.row(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = line[x];
      // Over white, a premultiplied channel only needs the uncovered share of 255 added. With
      // alpha 128 and red 64, inv is 127 and the result is 191; a fully transparent pixel becomes
      // 255, pure white.
      const uint32_t inv = 255u - (p >> 24);
      unsigned char* d = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      d[0] = static_cast<unsigned char>(((p >> 16) & 0xffu) + inv);
      d[1] = static_cast<unsigned char>(((p >> 8) & 0xffu) + inv);
      d[2] = static_cast<unsigned char>((p & 0xffu) + inv);
    }
  }
  jpeg_compress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpeg_fail;
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    error = "libjpeg encode";
    return false;
  }
  jpeg_create_compress(&cinfo);
  // With a null pointer and size zero, libjpeg allocates the output with malloc and grows it as
  // needed, which is why it is released with std::free.
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(w) * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing flushes the last bytes and sets mem and mem_size to their final values, so the copy
  // into out has to follow it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(mem, mem + mem_size);
  std::free(mem);
  return true;
}

}  // namespace skingen

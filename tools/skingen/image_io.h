#pragma once
// Writing pictures: WebP (with alpha), PNG and JPEG. Each writer takes a finished
// canvas and a path and returns false with a message when the file can't be made.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/skingen/canvas.h"

namespace skingen {

/// Straight (not premultiplied) RGBA bytes, row by row; fully transparent pixels are 0,0,0,0.
std::vector<unsigned char> straight_rgba(const Canvas& c);

/// Writes `bytes` to `path` through a temporary file and a rename, so that a failed
/// run never leaves half a picture behind.
bool write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes, std::string& error);

/// Encodes lossless and near-lossless-quality lossy and keeps the smaller unless the
/// lossy one saves too little to justify its softer edges.
bool encode_webp(const Canvas& c, std::vector<unsigned char>& out, std::string& error);
bool encode_png(const Canvas& c, std::vector<unsigned char>& out, std::string& error);
/// Flattens onto white (JPEG has no alpha).
bool encode_jpeg(const Canvas& c, int quality, std::vector<unsigned char>& out, std::string& error);

}  // namespace skingen

#pragma once
// The process-wide image cache: decoded, premultiplied pictures by name, kept for the life of the
// process. Files come from outside (the skin folder, avatars of other users): see image_decode.h
// for the caps that keep hostile files harmless.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/canvas.h"

namespace kit {

/// The image record handed out by the cache.
struct TImageInfo {
    HBITMAP hBitmap = nullptr;  ///< premultiplied ARGB32 (bytes blue, green, red, alpha)
    int nX = 0;                 ///< width
    int nY = 0;                 ///< height
    bool bAlpha = false;        ///< some pixel is not opaque, or was cleared as the mask colour
    std::wstring sName;         ///< the key it is cached under
    std::vector<std::uint32_t> pixels;  ///< the bitmap's storage

    TImageInfo() = default;
    ~TImageInfo();
    TImageInfo(const TImageInfo&) = delete;
    TImageInfo& operator=(const TImageInfo&) = delete;
};

class ImageCache {
public:
    /// Reads and decodes the file for name (resource path joined with the name first, then the name
    /// itself as a path; '\' counts as a path separator). A name already cached keeps its record and
    /// the result is that record; a file that can't be read or decoded adds nothing (null).
    const TImageInfo* Add(const std::wstring& name, const std::wstring& resourcePath, std::uint32_t mask);
    const TImageInfo* Get(const std::wstring& name) const;
    /// Drops every picture (tests; a running process never removes any).
    void Clear();
    std::size_t Size() const { return m_images.size(); }
    /// Total bytes of decoded pixels held.
    std::size_t Bytes() const;

    /// Decodes one file into a record without caching it; null when it can't be loaded.
    static std::unique_ptr<TImageInfo> Load(const std::string& path, std::uint32_t mask);
    /// The path to open for a name relative to the resource path.
    static std::string JoinPath(const std::wstring& resourcePath, const std::wstring& name);

private:
    std::map<std::wstring, std::unique_ptr<TImageInfo>> m_images;
};

}  // namespace kit

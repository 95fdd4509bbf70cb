#include "kit/image_cache.h"

#include <algorithm>

#include "kit/dui_string.h"
#include "kit/image_decode.h"
#include "platform/log.h"

namespace kit {

TImageInfo::~TImageInfo() {
    if (hBitmap) cairo_surface_destroy(hBitmap);
}

std::string ImageCache::JoinPath(const std::wstring& resourcePath, const std::wstring& name) {
    std::string path = ToUtf8(resourcePath + name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

namespace {

// Pictures are never dropped, and any text can name another avatar (or the same file by another
// spelling): without a total, a few texts naming a tiny file that decodes to 64 MiB would exhaust
// memory. The skin's own pictures take a small part of this.
constexpr std::size_t kMaxCacheBytes = 256u << 20;

std::unique_ptr<TImageInfo> MakeRecord(DecodedImage&& decoded) {
    auto info = std::make_unique<TImageInfo>();
    info->nX = decoded.width;
    info->nY = decoded.height;
    info->bAlpha = decoded.alpha;
    info->pixels = std::move(decoded.pixels);
    info->hBitmap = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(info->pixels.data()), CAIRO_FORMAT_ARGB32, info->nX, info->nY,
        info->nX * 4);
    if (cairo_surface_status(info->hBitmap) != CAIRO_STATUS_SUCCESS) return nullptr;
    return info;
}

}  // namespace

std::unique_ptr<TImageInfo> ImageCache::Load(const std::string& path, std::uint32_t mask) {
    std::vector<std::uint8_t> bytes;
    if (ReadImageFile(path, bytes) != ImageStatus::Ok) return nullptr;
    DecodedImage decoded;
    const ImageStatus st = DecodeImage(bytes.data(), bytes.size(), mask, decoded);
    if (st != ImageStatus::Ok) {
        platform::Log("image refused path=%s reason=%s", path.c_str(), ImageStatusText(st));
        return nullptr;
    }
    return MakeRecord(std::move(decoded));
}

const TImageInfo* ImageCache::Add(const std::wstring& name, const std::wstring& resourcePath, std::uint32_t mask) {
    if (name.empty()) return nullptr;
    // A cached name keeps its record whatever the file holds now, so reading it again would only
    // cost time: a small file can decode to 64 MiB, and each text names its avatar again.
    if (auto cached = m_images.find(name); cached != m_images.end()) return cached->second.get();
    const std::size_t used = Bytes();
    if (used >= kMaxCacheBytes) {
        platform::Log("image refused name=%s reason=cache full", ToUtf8(name).c_str());
        return nullptr;
    }
    // Resource path first; when that file can't be read, the name itself as a path.
    std::vector<std::uint8_t> bytes;
    std::string path = JoinPath(resourcePath, name);
    ImageStatus st = ReadImageFile(path, bytes);
    if (st != ImageStatus::Ok) {
        path = JoinPath(L"", name);
        bytes.clear();
        st = ReadImageFile(path, bytes);
    }
    if (st != ImageStatus::Ok) return nullptr;

    // A picture that no longer fits is refused from its header, before any pixel is decoded.
    ImageLimits limits = DefaultImageLimits();
    limits.maxPixels = std::min<std::uint64_t>(limits.maxPixels, (kMaxCacheBytes - used) / sizeof(std::uint32_t));
    DecodedImage decoded;
    st = DecodeImage(bytes.data(), bytes.size(), mask, decoded, limits);
    if (st != ImageStatus::Ok) {
        platform::Log("image refused path=%s reason=%s", path.c_str(), ImageStatusText(st));
        return nullptr;
    }
    auto info = MakeRecord(std::move(decoded));
    if (!info) return nullptr;
    info->sName = name;
    TImageInfo* raw = info.get();
    m_images.emplace(name, std::move(info));
    return raw;
}

const TImageInfo* ImageCache::Get(const std::wstring& name) const {
    auto it = m_images.find(name);
    return it == m_images.end() ? nullptr : it->second.get();
}

void ImageCache::Clear() { m_images.clear(); }

std::size_t ImageCache::Bytes() const {
    std::size_t n = 0;
    for (const auto& [k, v] : m_images) n += v->pixels.size() * 4;
    return n;
}

}  // namespace kit

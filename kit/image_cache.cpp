/*
 * Loads pictures into cairo surfaces and caches them by name, for the skin and for avatars named
 * by texts. Add and AddAvatar look in m_images first and call ReadAndDecode on a miss. Skin
 * pictures stay until Clear and count toward no budget. Avatars are counted by holds:
 * ReleaseAvatar turns an unheld one idle, and MakeRoom drops idle ones when a new avatar needs the
 * space. With double density on, a skin picture also carries its @2x surface, attached to the 1x
 * surface as cairo user data.
 */
#include "kit/image_cache.h"

#include <algorithm>

#include "kit/dui_string.h"
#include "kit/image_decode.h"
#include "platform/log.h"

namespace kit {

// Destroying the surface also releases the @2x surface attached to it. The body runs before the
// members are destroyed, so both pixel buffers still exist at that point.
TImageInfo::~TImageInfo() {
    if (hBitmap) cairo_surface_destroy(hBitmap);
}

// Nothing is put between the two parts, so resourcePath has to end in its own separator: "skin\"
// and "a\b.png" give "skin/a/b.png".
std::string ImageCache::JoinPath(const std::wstring& resourcePath, const std::wstring& name) {
    std::string path = ToUtf8(resourcePath + name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

namespace {

std::unique_ptr<TImageInfo> MakeRecord(DecodedImage&& decoded) {
    auto info = std::make_unique<TImageInfo>();
    info->nWidth = decoded.width;
    info->nHeight = decoded.height;
    info->bAlpha = decoded.alpha;
    info->pixels = std::move(decoded.pixels);
    // The surface borrows info->pixels rather than copying it, so that vector must not be resized
    // while the surface lives. The address is taken after the move into the record for the same
    // reason.
    info->hBitmap = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(info->pixels.data()), CAIRO_FORMAT_ARGB32, info->nWidth, info->nHeight,
        info->nWidth * 4);
    // Cairo returns an error surface rather than null; the record's destructor releases it.
    if (cairo_surface_status(info->hBitmap) != CAIRO_STATUS_SUCCESS) return nullptr;
    return info;
}

}  // namespace

namespace {
// Cairo tells user data keys apart by address, so the contents don't matter.
const cairo_user_data_key_t kDoubleKey{};

void DestroySurface(void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

/// Reads the @2x art of a skin picture and attaches it to the record; the 1x art stays alone (and
/// the log says why) when that file is no picture or not exactly twice the size.
void AttachDouble(TImageInfo& info, const std::string& path, std::uint32_t mask) {
    // Set before the attempt, so a missing or refused file isn't read again until double density
    // has been switched off.
    info.doubleTried = true;
    std::vector<std::uint8_t> bytes;
    if (ReadImageFile(path, bytes) != ImageStatus::Ok) return;  // no @2x art: the usual case
    DecodedImage decoded;
    const ImageStatus st = DecodeImage(bytes.data(), bytes.size(), mask, decoded);
    if (st != ImageStatus::Ok) {
        platform::Log("image 2x refused path=%s reason=%s (the 1x art is used)", path.c_str(), ImageStatusText(st));
        return;
    }
    // A 24 x 24 picture needs 48 x 48 art here.
    if (decoded.width != 2 * info.nWidth || decoded.height != 2 * info.nHeight) {
        platform::Log("image 2x refused path=%s reason=wrong-size %dx%d, want %dx%d (the 1x art is used)", path.c_str(),
                      decoded.width, decoded.height, 2 * info.nWidth, 2 * info.nHeight);
        return;
    }
    info.doublePixels = std::move(decoded.pixels);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(info.doublePixels.data()), CAIRO_FORMAT_ARGB32, decoded.width,
        decoded.height, decoded.width * 4);
    // On success hBitmap owns the surface and frees it through DestroySurface. On failure cairo
    // has not taken it, so it is destroyed here, before the pixels it borrows.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(info.hBitmap, &kDoubleKey, surface, DestroySurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        info.doublePixels.clear();
    }
}

}  // namespace

// Bypasses the cache: the caller owns the record, and no budget is charged.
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

std::unique_ptr<TImageInfo> ImageCache::ReadAndDecode(const std::wstring& name, const std::wstring& resourcePath,
                                                      std::uint32_t mask, bool skin, ImageStatus& st) {
    // Resource path first; when that file can't be read, the name itself as a path.
    std::vector<std::uint8_t> bytes;
    std::string path = JoinPath(resourcePath, name);
    st = ReadImageFile(path, bytes);
    if (st != ImageStatus::Ok) {
        path = JoinPath(L"", name);
        bytes.clear();
        st = ReadImageFile(path, bytes);
    }
    if (st != ImageStatus::Ok) return nullptr;

    // An avatar that finds no room is refused from its header, before any pixel is decoded.
    ImageLimits limits = DefaultImageLimits();
    // The callback can drop idle avatars while DecodeImage runs, and they stay dropped even if the
    // decode then fails. It borrows name, which is fine because limits ends with this call.
    if (!skin) limits.reserve = [this, &name](std::uint64_t need) { return MakeRoom(AvatarCost(name, need)); };
    DecodedImage decoded;
    st = DecodeImage(bytes.data(), bytes.size(), mask, decoded, limits);
    if (st != ImageStatus::Ok) {
        platform::Log("image refused path=%s reason=%s%s", path.c_str(), ImageStatusText(st),
                      st == ImageStatus::CacheFull ? " budget=avatars" : "");
        return nullptr;
    }
    auto info = MakeRecord(std::move(decoded));
    if (info) {
        info->sName = name;
        if (skin) {
            // Beside the file that was read, under the name the artist gives it.
            const bool fromResources = path == JoinPath(resourcePath, name);
            info->doublePath = JoinPath(fromResources ? resourcePath : L"", DoubleName(name));
            // Path and mask are kept even while double density is off, so SetDoubleDensity can
            // fetch the art later.
            info->mask = mask;
            if (m_doubleDensity) AttachDouble(*info, info->doublePath, mask);
        }
    } else {
        // The decode had succeeded, so without this the caller would get null along with an Ok
        // status.
        st = ImageStatus::Undecodable;
    }
    return info;
}

// Brings the cached skin pictures in line with the new density; pictures loaded later follow
// m_doubleDensity in ReadAndDecode. Avatars have no doublePath and are passed over.
void ImageCache::SetDoubleDensity(bool on) {
    if (on == m_doubleDensity) return;
    m_doubleDensity = on;
    for (auto& [key, e] : m_images) {
        TImageInfo& info = *e.info;
        if (!e.skin || info.doublePath.empty() || !info.hBitmap) continue;
        if (on) {
            if (!info.doubleTried) AttachDouble(info, info.doublePath, info.mask);
        } else {
            // The surface goes with its user data; its storage after it.
            cairo_surface_set_user_data(info.hBitmap, &kDoubleKey, nullptr, nullptr);
            info.doublePixels.clear();
            info.doublePixels.shrink_to_fit();
            // Lets the next switch to double density read the art again.
            info.doubleTried = false;
        }
    }
}

// The result is borrowed: it lasts until picture is destroyed or double density is switched off.
// Null means there is no @2x art.
cairo_surface_t* ImageCache::DoubleOf(cairo_surface_t* picture) {
    if (!picture) return nullptr;
    return static_cast<cairo_surface_t*>(cairo_surface_get_user_data(picture, &kDoubleKey));
}

std::wstring ImageCache::DoubleName(const std::wstring& name) {
    const std::size_t dot = name.rfind(L'.');
    const std::size_t sep = name.find_last_of(L"/\\");
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return name + L"@2x";
    return name.substr(0, dot) + L"@2x" + name.substr(dot);
}

// Held avatars can't be dropped, so a request that doesn't fit beside them is refused before any
// idle one is lost. With a budget of 100, 60 held, 30 idle and 30 wanted, 60 + 30 fits; the total
// of 120 doesn't, so the idle 30 go and the answer is true.
bool ImageCache::MakeRoom(std::uint64_t bytes) {
    if (m_heldAvatarBytes + bytes > kAvatarBudgetBytes) return false;
    while (m_avatarBytes + bytes > kAvatarBudgetBytes && !m_idle.empty()) {
        const auto victim = m_images.find(m_idle.begin()->second);
        m_idle.erase(m_idle.begin());
        if (victim == m_images.end()) continue;
        platform::Log("image dropped name=%s reason=room-for-another", ToUtf8(victim->first).c_str());
        // The cost has to be taken off while the record still exists, since it is worked out from
        // the record.
        m_avatarBytes -= AvatarCost(victim->first, BytesOf(*victim->second.info));
        m_images.erase(victim);
    }
    return m_avatarBytes + bytes <= kAvatarBudgetBytes;
}

const TImageInfo* ImageCache::Add(const std::wstring& name, const std::wstring& resourcePath, std::uint32_t mask) {
    if (name.empty()) return nullptr;
    // A cached name keeps its record whatever the file holds now, so reading it again would only
    // cost time: a small file can decode to 64 MiB, and each text names its avatar again.
    if (auto cached = m_images.find(name); cached != m_images.end()) {
        Entry& e = cached->second;
        if (!e.skin) {  // a text named it first: from now on the skin needs it
            // Skin pictures are outside the avatar budget, so the cost leaves the total, and also
            // the held sum or the idle list, whichever had it. Later ReleaseAvatar calls for this
            // name do nothing.
            const std::size_t cost = AvatarCost(name, BytesOf(*e.info));
            m_avatarBytes -= cost;
            if (e.holds > 0) {
                m_heldAvatarBytes -= cost;
            } else {
                m_idle.erase(e.lastUse);
            }
            e.skin = true;
        }
        return e.info.get();
    }
    ImageStatus st = ImageStatus::Ok;
    auto info = ReadAndDecode(name, resourcePath, mask, true, st);
    if (!info) return nullptr;
    // The entry is made only after a successful read, so a failure leaves no empty record behind.
    Entry& e = m_images[name];
    e.info = std::move(info);
    e.skin = true;
    return e.info.get();
}

// Each successful call for an avatar takes one hold, to be given back with ReleaseAvatar under the
// same name. Pictures the skin owns are returned without a hold.
const TImageInfo* ImageCache::AddAvatar(const std::wstring& name, const std::wstring& resourcePath,
                                        std::uint32_t mask, ImageStatus* status) {
    ImageStatus st = ImageStatus::Ok;
    if (status == nullptr) status = &st;
    *status = ImageStatus::CantOpen;
    if (name.empty()) return nullptr;
    auto it = m_images.find(name);
    if (it == m_images.end()) {
        auto info = ReadAndDecode(name, resourcePath, mask, false, *status);
        if (!info) return nullptr;
        const std::size_t cost = AvatarCost(name, BytesOf(*info));
        it = m_images.emplace(name, Entry{std::move(info), false, 0, 0}).first;
        m_avatarBytes += cost;
        m_heldAvatarBytes += cost;
        it->second.holds = 1;
        return it->second.info.get();
    }
    *status = ImageStatus::Ok;
    Entry& e = it->second;
    if (!e.skin) {
        // An idle avatar is already in m_avatarBytes, so only the held sum grows when it is taken
        // up again.
        if (e.holds == 0) {
            m_idle.erase(e.lastUse);
            m_heldAvatarBytes += AvatarCost(name, BytesOf(*e.info));
        }
        ++e.holds;
    }
    return e.info.get();
}

// Giving back the last hold keeps the decoded picture but lets MakeRoom drop it, so the caller's
// pointer must not be used afterwards. The rising clock gives each idle entry its own key.
void ImageCache::ReleaseAvatar(const std::wstring& name) {
    auto it = m_images.find(name);
    if (it == m_images.end()) return;
    Entry& e = it->second;
    if (e.skin || e.holds == 0) return;
    if (--e.holds == 0) {
        m_heldAvatarBytes -= AvatarCost(name, BytesOf(*e.info));
        e.lastUse = ++m_useClock;
        m_idle.emplace(e.lastUse, name);
    }
}

// Takes no hold, so an idle avatar found this way can still be dropped by a later load.
const TImageInfo* ImageCache::Get(const std::wstring& name) const {
    auto it = m_images.find(name);
    return it == m_images.end() ? nullptr : it->second.info.get();
}

// Destroys the records, so pointers handed out earlier dangle. The idle list and both sums
// describe those records and have to be reset with them.
void ImageCache::Clear() {
    m_images.clear();
    m_idle.clear();
    m_avatarBytes = 0;
    m_heldAvatarBytes = 0;
}

// Covers skin pictures and avatars, @2x pixels included, so it can exceed the avatar budget.
std::size_t ImageCache::Bytes() const {
    std::size_t n = 0;
    for (const auto& [k, e] : m_images) n += BytesOf(*e.info) + e.info->doublePixels.size() * sizeof(std::uint32_t);
    return n;
}

}  // namespace kit

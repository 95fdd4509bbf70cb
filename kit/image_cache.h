#pragma once
// The process-wide image cache: decoded, premultiplied pictures by name. Files come from outside
// (the skin folder, avatars of other users): see image_decode.h for the caps that keep hostile
// files harmless.
//
// Two kinds of pictures, each with its own budget:
// - the skin's pictures (Add): the fixed names the effects and the banner use. Each is bounded by
//   the per-picture caps and the set of names is fixed, so they are always cached and kept for the
//   life of the process; nothing a text names can take their place.
// - avatars, the pictures texts name (AddAvatar): any text can name another file, or the same file
//   by another spelling, so together they stay within kAvatarBudgetBytes (pixels, name and record).
//   Each user holds its avatar (AddAvatar/ReleaseAvatar); to make room, avatars nobody holds are
//   dropped, least recently used first. When the held ones alone leave no room, the new picture is
//   refused (reason cache-full).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/canvas.h"
#include "kit/image_decode.h"

namespace kit {

/// The image record handed out by the cache.
struct TImageInfo {
    HBITMAP hBitmap = nullptr;  ///< premultiplied ARGB32 (bytes blue, green, red, alpha)
    int nWidth = 0;             ///< pixels
    int nHeight = 0;            ///< pixels
    bool bAlpha = false;        ///< some pixel is not opaque, or was cleared as the mask colour
    std::wstring sName;         ///< the key it is cached under
    std::vector<std::uint32_t> pixels;  ///< the bitmap's storage
    std::vector<std::uint32_t> doublePixels;  ///< the storage of the @2x art attached to hBitmap
    std::string doublePath;     ///< skin pictures: where their @2x art would be
    std::uint32_t mask = 0;     ///< the mask colour it was decoded with
    bool doubleTried = false;   ///< doublePath was read (attached, or refused and logged)

    TImageInfo() = default;
    ~TImageInfo();
    TImageInfo(const TImageInfo&) = delete;
    TImageInfo& operator=(const TImageInfo&) = delete;
};

class ImageCache {
public:
    /// What the avatars may take together.
    static constexpr std::size_t kAvatarBudgetBytes = 96u << 20;

    /// A skin picture. Reads and decodes the file for name (resource path joined with the name
    /// first, then the name itself as a path; '\' counts as a path separator). A name already cached
    /// keeps its record and the result is that record (an avatar of that name becomes a skin
    /// picture, never dropped); a file that can't be read or decoded adds nothing (null).
    const TImageInfo* Add(const std::wstring& name, const std::wstring& resourcePath, std::uint32_t mask);
    /// An avatar: loaded as Add does when absent, within the avatars' budget, and held once more.
    /// A cached skin picture of that name is simply returned. Null when it can't be loaded or finds
    /// no room; then nothing is held, and `status` (if given) says why: only CacheFull may change
    /// by asking again.
    const TImageInfo* AddAvatar(const std::wstring& name, const std::wstring& resourcePath, std::uint32_t mask,
                                ImageStatus* status = nullptr);
    /// Gives up one hold taken by AddAvatar.
    void ReleaseAvatar(const std::wstring& name);
    const TImageInfo* Get(const std::wstring& name) const;
    /// Drops every picture (tests; a running process never removes a skin picture).
    void Clear();
    std::size_t Size() const { return m_images.size(); }
    /// Total bytes of decoded pixels held.
    std::size_t Bytes() const;
    /// What the avatars take, counted against kAvatarBudgetBytes.
    std::size_t AvatarBytes() const { return m_avatarBytes; }

    /// Skin pictures take their double-density art (`name@2x.ext` beside `name.ext`) along when
    /// the skin has it: for windows drawn at a scale of 1.5 or more. Turned on, the pictures
    /// already loaded take theirs too; turned off, they let it go.
    void SetDoubleDensity(bool on);
    bool DoubleDensity() const { return m_doubleDensity; }
    /// The double-density art attached to a picture (twice its width and height), or null.
    static cairo_surface_t* DoubleOf(cairo_surface_t* picture);
    /// `dir/name@2x.ext` for `dir/name.ext`.
    static std::wstring DoubleName(const std::wstring& name);

    /// Decodes one file into a record without caching it; null when it can't be loaded.
    static std::unique_ptr<TImageInfo> Load(const std::string& path, std::uint32_t mask);
    /// The path to open for a name relative to the resource path.
    static std::string JoinPath(const std::wstring& resourcePath, const std::wstring& name);

private:
    struct Entry {
        std::unique_ptr<TImageInfo> info;
        bool skin = false;
        int holds = 0;              ///< avatars: users holding it
        std::uint64_t lastUse = 0;  ///< avatars nobody holds: their key in m_idle
    };
    std::unique_ptr<TImageInfo> ReadAndDecode(const std::wstring& name, const std::wstring& resourcePath,
                                              std::uint32_t mask, bool skin, ImageStatus& status);
    /// Drops avatars nobody holds, least recently used first, until bytes more fit the budget.
    bool MakeRoom(std::uint64_t bytes);
    static std::size_t BytesOf(const TImageInfo& info) { return info.pixels.size() * sizeof(std::uint32_t); }
    /// An avatar's cost against the budget: its pixels, and its name and record, so that a flood of
    /// tiny pictures is bounded too.
    static std::size_t AvatarCost(const std::wstring& name, std::uint64_t pixelBytes) {
        return static_cast<std::size_t>(pixelBytes) + name.size() * sizeof(wchar_t) + 256;
    }

    std::map<std::wstring, Entry> m_images;
    std::map<std::uint64_t, std::wstring> m_idle;  ///< avatars nobody holds, by last use
    std::size_t m_avatarBytes = 0;                 ///< every avatar's cost
    std::size_t m_heldAvatarBytes = 0;             ///< the cost of those held
    std::uint64_t m_useClock = 0;
    bool m_doubleDensity = false;
};

}  // namespace kit

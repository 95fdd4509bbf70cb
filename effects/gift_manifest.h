#pragma once
// Gifts from files: the skin's gifts.xml names gift kinds that play an animation file (animated
// WebP or Lottie) instead of one of the built-in effects. Read once at start-up into a registry;
// an entry or file that is wrong is left out with a log line, and its kind plays nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/animation_decode.h"
#include "kit/geometry.h"

/// One file gift, as the manifest describes it.
struct FileGift {
    int nKind = 0;
    std::string sFile;  ///< as the manifest writes it (for diagnostics)
    std::string sPath;  ///< the file to open (UTF-8)
    kit::AnimationFormat format = kit::AnimationFormat::WebP;
    kit::CDuiRect rcBox{0, 0, 1000, 700};  ///< on the stage; the animation is fitted into it, aspect kept
    int nLoops = 1;
    int nFps = 25;           ///< for frames the file gives no duration
    bool bBanner = true;
    int nBannerTop = 0;      ///< the banner's distance from the stage's top
    std::string sAvatarAsset;  ///< Lottie: the image asset that shows the sender's avatar; empty: none
    int nFrames = 0;         ///< from the file, when it was checked
    std::int64_t nPlayMs = 0;

    int DefaultFrameMs() const { return 1000 / nFps; }
};

/// What was wrong with the manifest, an entry or its file.
struct GiftProblem {
    std::string sFile;   ///< the manifest, or the entry's file
    std::string sReason;
    int nKind = 0;       ///< 0 when not known
};

struct ManifestLimits {
    std::size_t maxManifestBytes = 256u << 10;
    std::size_t maxGifts = 64;
};

class GiftManifest {
public:
    const FileGift* Find(int nKind) const;
    const std::vector<FileGift>& Gifts() const { return m_gifts; }
    void Add(FileGift gift) { m_gifts.push_back(std::move(gift)); }

private:
    std::vector<FileGift> m_gifts;
};

/// The manifest's place in a skin: the gifteffect folder under the resource path.
std::string GiftManifestPath(const std::wstring& resourcePath);

/// Parses manifest text; files are relative to folder. With checkFiles each file is opened and its
/// header checked against the caps (no frame is decoded). Each problem is appended to problems.
GiftManifest ParseGiftManifest(std::string_view text, const std::string& folder, bool checkFiles,
                               std::vector<GiftProblem>& problems,
                               const ManifestLimits& limits = ManifestLimits(),
                               const kit::AnimationLimits& animLimits = kit::DefaultAnimationLimits());

/// Reads the manifest at path, checking every file; a missing manifest is no problem (no file gifts).
/// Every problem is logged as one line ("gift refused file=F reason=R") and appended to problems.
GiftManifest ReadGiftManifest(const std::string& path, std::vector<GiftProblem>* problems = nullptr,
                              const ManifestLimits& limits = ManifestLimits());

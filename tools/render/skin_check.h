#pragma once
// --check: the pictures each effect and the banner load from a skin, with their sizes and faults.
#include <cstdio>
#include <string>
#include <vector>

namespace render {

struct SkinCheckTotals {
    int pictures = 0;
    int missing = 0;
    int undecodable = 0;  ///< present but not a picture the kit can decode (empty, truncated, wrong format)
    int overCaps = 0;     ///< file or dimensions over the kit's limits
    int unreadable = 0;   ///< not a regular file, or a read error
    int Problems() const { return missing + undecodable + overCaps + unreadable; }
};

/// Checks the skin below resourcePath (which ends in '/'), writing one line per picture to out.
SkinCheckTotals CheckSkin(const std::string& resourcePath, std::FILE* out);

/// One effect's own pictures (lights included) and the banner's, as a run would load them.
struct EffectArtwork {
    const char* effect = nullptr;         ///< "castle", ...; null for a kind without an effect
    int pictures = 0;                     ///< the effect's own
    std::vector<std::string> unusable;    ///< its own that can't be loaded: "castle.webp (missing)"
    std::vector<std::string> bannerUnusable;
    bool NoneFound() const { return pictures > 0 && static_cast<int>(unusable.size()) == pictures; }
};
EffectArtwork CheckEffectArtwork(const std::string& resourcePath, int nKind);

}  // namespace render

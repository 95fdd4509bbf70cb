#pragma once
// --check: the pictures each effect and the banner load from a skin, with their sizes and faults.
#include <cstdio>
#include <string>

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

}  // namespace render

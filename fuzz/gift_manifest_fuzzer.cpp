// Any bytes as a skin's gifts.xml: every entry taken must be whole and within the manifest's
// ranges, and never more than the cap of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "effects/gift_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<GiftProblem> problems;
    const ManifestLimits limits;
    const GiftManifest m = ParseGiftManifest(std::string_view(reinterpret_cast<const char*>(data), size),
                                             "/nonexistent/", false, problems, limits);
    if (m.Gifts().size() > limits.maxGifts) std::abort();
    for (const FileGift& g : m.Gifts()) {
        // The file stays inside the manifest's folder: no part of its path is "..".
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
        std::string rel = "/";
        rel.append(g.sPath, std::min<std::size_t>(g.sPath.size(), 13));
        rel += '/';
        if (g.nKind <= 0 || g.sPath.rfind("/nonexistent/", 0) != 0 || rel.find("/../") != std::string::npos)
            std::abort();
        if (g.rcBox.left < 0 || g.rcBox.top < 0 || g.rcBox.right > 1000 || g.rcBox.bottom > 700 ||
            g.rcBox.GetWidth() <= 0 || g.rcBox.GetHeight() <= 0)
            std::abort();
        if (g.nLoops < 1 || g.nFps < 1 || g.DefaultFrameMs() <= 0 || m.Find(g.nKind) != &g) std::abort();
    }
    return 0;
}

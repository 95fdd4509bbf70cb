/*
 * Reads a skin's gift manifest, prints the problems met in reading it, then opens each listed
 * animation and renders its frames in order until one fails. Manifest problems, files that won't
 * open and files with a bad frame all go into one fault count. That count is printed last and
 * returned, so the caller can turn it into an exit status.
 */
#include "tools/render/gift_check.h"

#include <vector>

#include "effects/gift_manifest.h"
#include "kit/animation_decode.h"
#include "kit/dui_string.h"
#include "platform/file_read.h"

namespace render {

int CheckFileGifts(const std::string& resourcePath, std::FILE* out) {
    const std::string path = GiftManifestPath(kit::FromUtf8(resourcePath));
    std::vector<std::uint8_t> probe;
    // Asking for one byte is enough to learn whether the file opens. Only CantOpen means a skin
    // without a manifest; any other status goes on to ReadGiftManifest.
    if (platform::ReadRegularFile(path, 1, probe) == platform::FileReadStatus::CantOpen) {
        std::fprintf(out, "gifts: no %s\n", path.c_str());
        return 0;
    }
    std::vector<GiftProblem> problems;
    const GiftManifest manifest = ReadGiftManifest(path, &problems);
    std::fprintf(out, "gifts %s\n", path.c_str());
    int faults = static_cast<int>(problems.size());
    for (const GiftProblem& p : problems) {
        // Kind 0 marks a problem that belongs to no kind, so no number is printed.
        if (p.nKind)
            std::fprintf(out, "  FAULT kind %d %s: %s\n", p.nKind, p.sFile.c_str(), p.sReason.c_str());
        else
            std::fprintf(out, "  FAULT %s: %s\n", p.sFile.c_str(), p.sReason.c_str());
    }
    for (const FileGift& g : manifest.Gifts()) {
        kit::AnimationOptions options;
        options.defaultFrameMs = g.DefaultFrameMs();
        options.fitWidth = g.rcBox.GetWidth();
        options.fitHeight = g.rcBox.GetHeight();
        std::string reason;
        std::unique_ptr<kit::Animation> anim =
            kit::OpenAnimationFile(g.sPath, g.format, options, kit::DefaultAnimationLimits(), reason);
        if (!anim) {
            std::fprintf(out, "  FAULT kind %d %s: %s\n", g.nKind, g.sFile.c_str(), reason.c_str());
            ++faults;
            continue;
        }
        int bad = -1;
        // Stops at the first frame that fails: a gift with several bad frames is one fault, and
        // bad holds the frame's number from 0.
        for (int n = 0; n < anim->FrameCount() && bad < 0; ++n) {
            if (!anim->Render(n) || !anim->Pixels()) bad = n;
        }
        // Widened before multiplying, so a large picture can't overflow int. At four bytes a
        // pixel, 200 x 140 gives 112000.
        const unsigned long long frameBytes =
            static_cast<unsigned long long>(anim->Width()) * static_cast<unsigned long long>(anim->Height()) * 4ull;
        std::fprintf(out, "  %d %s: %s %d x %d, %d frames, %lld ms, %llu bytes a frame, %d loop%s, box %d,%d %dx%d\n",
                     g.nKind, g.sFile.c_str(), g.format == kit::AnimationFormat::WebP ? "webp" : "lottie",
                     anim->Width(), anim->Height(), anim->FrameCount(), static_cast<long long>(anim->PlayMs()),
                     frameBytes, g.nLoops, g.nLoops == 1 ? "" : "s", g.rcBox.left, g.rcBox.top, g.rcBox.GetWidth(),
                     g.rcBox.GetHeight());
        if (bad >= 0) {
            std::fprintf(out, "  FAULT kind %d %s: frame %d undecodable\n", g.nKind, g.sFile.c_str(), bad);
            ++faults;
        }
    }
    if (faults == 0)
        std::fprintf(out, "all %zu gifts ok\n", manifest.Gifts().size());
    else
        std::fprintf(out, "%d gift faults\n", faults);
    return faults;
}

}  // namespace render

/*
 * Reads and decodes pictures of a skin and sorts each result into a handful of verdicts. CheckSkin
 * walks the list from PictureSets, prints a line for each picture and adds up the totals;
 * CheckEffectArtwork walks the same list without printing and gathers the names of the unusable
 * pictures for one effect and for the banner. Both go through Examine and then Classify, so they
 * judge a given file alike, but CheckEffectArtwork tries a second place when a file is absent.
 * Nothing is kept between calls.
 */
#include "tools/render/skin_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "effects/effect_factory.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"
#include "kit/image_decode.h"

namespace render {

namespace {

// The verdicts other than Ok each have their own counter in SkinCheckTotals, so a new one needs a
// counter, a word in VerdictWord and a place in Problems().
enum class Verdict { Ok, Missing, Undecodable, OverCaps, Unreadable };

// Folds the kit's detailed statuses into verdicts. The switch has no default, so a compiler that
// checks enum switches can point out a status added later.
Verdict Classify(kit::ImageStatus st) {
    switch (st) {
        case kit::ImageStatus::Ok: return Verdict::Ok;
        case kit::ImageStatus::CantOpen: return Verdict::Missing;
        case kit::ImageStatus::Empty:
        case kit::ImageStatus::TooSmall:
        case kit::ImageStatus::Undecodable: return Verdict::Undecodable;
        case kit::ImageStatus::TooLarge:
        case kit::ImageStatus::OverCaps:
        case kit::ImageStatus::OverMemory:
        case kit::ImageStatus::CacheFull: return Verdict::OverCaps;
        case kit::ImageStatus::NotRegularFile:
        case kit::ImageStatus::Unreadable: return Verdict::Unreadable;
    }
    // A status outside the listed ones counts as a problem rather than passing as ok.
    return Verdict::Unreadable;
}

const char* VerdictWord(Verdict v) {
    switch (v) {
        case Verdict::Ok: return "ok";
        case Verdict::Missing: return "MISSING";
        case Verdict::Undecodable: return "UNDECODABLE";
        case Verdict::OverCaps: return "OVER CAPS";
        case Verdict::Unreadable: return "UNREADABLE";
    }
    return "?";
}

// The file name after the picture folder, for a short listing.
std::string ShortName(const wchar_t* name) {
    // A name that does not begin with the folder, or is shorter than it, compares unequal and is
    // listed whole.
    std::wstring s = name;
    const std::wstring folder = EFFECT_PICTURE_FOLDER;
    if (s.compare(0, folder.size(), folder) == 0) s = s.substr(folder.size());
    return kit::ToUtf8(s);
}

// Returns the read status if reading fails, otherwise the decode status; img is worth using only
// when the result is Ok.
kit::ImageStatus Examine(const std::string& resourcePath, const wchar_t* name, kit::DecodedImage& img) {
    // Kit pictures and lights alike are read from the resource path followed by the name.
    const std::string path = kit::ImageCache::JoinPath(kit::FromUtf8(resourcePath), name);
    std::vector<std::uint8_t> bytes;
    kit::ImageStatus st = kit::ReadImageFile(path, bytes);
    if (st == kit::ImageStatus::CantOpen) {
        // Only an absent file is "missing"; one that exists but can't be opened is unreadable.
        struct stat sb {};
        // errno is looked at only when stat fails. A file that exists but may not be opened, or
        // one below a folder that may not be searched (EACCES), becomes Unreadable; ENOENT leaves
        // CantOpen, which Classify turns into Missing.
        if (::stat(path.c_str(), &sb) == 0 || errno != ENOENT) st = kit::ImageStatus::Unreadable;
    }
    if (st == kit::ImageStatus::Ok) st = kit::DecodeImage(bytes.data(), bytes.size(), 0, img);
    return st;
}

// Names are not remembered, so a picture listed in two sets is checked, printed and counted twice.
void CheckOne(const std::string& resourcePath, const wchar_t* name, std::FILE* out, SkinCheckTotals& totals) {
    kit::DecodedImage img;
    const kit::ImageStatus st = Examine(resourcePath, name, img);
    const Verdict v = Classify(st);
    // Counted whatever the verdict, so the pictures that are ok number pictures minus Problems().
    ++totals.pictures;
    switch (v) {
        case Verdict::Ok: break;
        case Verdict::Missing: ++totals.missing; break;
        case Verdict::Undecodable: ++totals.undecodable; break;
        case Verdict::OverCaps: ++totals.overCaps; break;
        case Verdict::Unreadable: ++totals.unreadable; break;
    }
    if (v == Verdict::Ok) {
        std::fprintf(out, "  %-12s %-20s %5d x %d%s\n", VerdictWord(v), ShortName(name).c_str(), img.width, img.height,
                     img.alpha ? "" : "  (opaque)");
    } else if (v == Verdict::Missing) {
        std::fprintf(out, "  %-12s %s\n", VerdictWord(v), ShortName(name).c_str());
    } else {
        // The kit's own text is added because one verdict covers several causes: OVER CAPS may
        // mean a large file, large dimensions or memory.
        std::fprintf(out, "  %-12s %-20s %s\n", VerdictWord(v), ShortName(name).c_str(), kit::ImageStatusText(st));
    }
}

}  // namespace

// With 40 pictures, 2 missing and 1 undecodable, the last line begins "3 of 40 pictures with
// problems". The totals are returned for the caller to act on.
SkinCheckTotals CheckSkin(const std::string& resourcePath, std::FILE* out) {
    SkinCheckTotals totals;
    std::fprintf(out, "skin %s\n", kit::ImageCache::JoinPath(kit::FromUtf8(resourcePath), EFFECT_PICTURE_FOLDER).c_str());
    for (const PictureSet& set : PictureSets()) {
        if (set.nKind != 0)
            std::fprintf(out, "%s (%d)\n", set.name, set.nKind);
        else
            std::fprintf(out, "%s\n", set.name);
        for (const wchar_t* name : set.images) CheckOne(resourcePath, name, out, totals);
        for (const wchar_t* name : set.lights) CheckOne(resourcePath, name, out, totals);
    }
    if (totals.Problems() == 0) {
        std::fprintf(out, "all %d pictures ok\n", totals.pictures);
    } else {
        std::fprintf(out, "%d of %d pictures with problems: %d missing, %d undecodable, %d over caps, %d unreadable\n",
                     totals.Problems(), totals.pictures, totals.missing, totals.undecodable, totals.overCaps,
                     totals.unreadable);
    }
    return totals;
}

// A kind that matches no set leaves effect null and pictures 0, so NoneFound() is false for it.
// Kind 0 does too, since the first branch takes the banner's sets.
EffectArtwork CheckEffectArtwork(const std::string& resourcePath, int nKind) {
    EffectArtwork art;
    const auto note = [&](const wchar_t* name, std::vector<std::string>& into) {
        kit::DecodedImage img;
        kit::ImageStatus st = Examine(resourcePath, name, img);
        // A run falls back to the name relative to the current folder, as the overlay does.
        if (st == kit::ImageStatus::CantOpen) st = Examine("", name, img);
        // Judges the last attempt: a file absent below the resource path but broken in the current
        // folder is noted as undecodable, not missing. One that is present but faulty below the
        // resource path gets no second attempt.
        const Verdict v = Classify(st);
        if (v != Verdict::Ok) into.push_back(ShortName(name) + " (" + VerdictWord(v) + ")");
    };
    for (const PictureSet& set : PictureSets()) {
        if (set.nKind == 0) {
            for (const wchar_t* name : set.images) note(name, art.bannerUnusable);
        } else if (set.nKind == nKind) {
            art.effect = set.name;
            // Counts images and lights together because both are noted in unusable, and
            // NoneFound() compares the two numbers: 3 images and 2 lights give 5, so five notes
            // mean nothing was usable.
            art.pictures = static_cast<int>(set.images.size() + set.lights.size());
            for (const wchar_t* name : set.images) note(name, art.unusable);
            for (const wchar_t* name : set.lights) note(name, art.unusable);
        }
    }
    return art;
}

}  // namespace render

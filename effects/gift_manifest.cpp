/*
 * Turns a skin's gifts.xml into the manifest of file gifts. ReadGiftManifest reads the bytes and
 * works out the folder, ParseGiftManifest walks the elements, and ParseEntry checks the fields of
 * one gift. A refused entry is recorded as a problem and skipped, so the other gifts still
 * register. Problems are collected first, then logged together with the accepted gifts and handed
 * to the caller if asked for.
 */
#include "effects/gift_manifest.h"

#include <charconv>
#include <cstring>

#include <pugixml.hpp>

#include "effects/effect_factory.h"
#include "kit/dui_string.h"
#include "platform/file_read.h"
#include "platform/log.h"

namespace {

// The stage size is both the default box of a gift and the limit its box is checked against.
constexpr int kStageWidth = 1000;
constexpr int kStageHeight = 700;
constexpr int kMaxLoops = 20;
constexpr int kMaxFps = 60;

// A whole decimal integer within [lo, hi]; nothing else (no sign on positive numbers, no spaces, no suffix).
bool ParseInt(const char* text, int lo, int hi, int& out) {
    const std::size_t n = std::strlen(text);
    // Ten characters are enough for 2147483647; a ten-digit number beyond int is caught by
    // from_chars as out of range.
    if (n == 0 || n > 10) return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(text, text + n, v);
    // Comparing end with the text's end refuses "12px", where parsing stops at the p. On failure
    // out is left untouched, so a field keeps its default.
    if (ec != std::errc() || end != text + n || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Only s is folded to lower case, and only for ASCII letters, so suffix must be given in lower
// case: "A.WEBP" matches ".webp".
bool EndsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// A file name relative to the manifest's folder that stays inside it.
bool SafeRelativePath(std::string& file) {
    // Changes the caller's string. It must come before the checks, so that "..\\x" is split at the
    // separator and its ".." part found.
    for (char& c : file) {
        if (c == '\\') c = '/';
    }
    if (file.empty() || file.front() == '/' || file.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the size, and
    // finds an empty part. For "a/b.webp" the start ends at 9, past the size of 8, and the loop
    // stops.
    while (start <= file.size()) {
        // Without a further slash find gives npos; the minimum turns it into the size, which also
        // keeps end + 1 from wrapping to 0.
        const std::size_t end = std::min(file.find('/', start), file.size());
        const std::string part = file.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// One <gift> element into gift; false with the reason when a field is wrong.
bool ParseEntry(const pugi::xml_node& node, const std::string& folder, FileGift& gift, std::string& reason) {
    // Fills gift as it goes, even when it then fails, because the caller reports the file and kind
    // read so far. Checks that involve several fields wait until after the loop, since attributes
    // may come in any order.
    bool haveKind = false;
    bool haveFile = false;
    int x = 0, y = 0, w = kStageWidth, h = kStageHeight;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string name = a.name();
        const char* value = a.value();
        bool ok = true;
        if (name == "kind") {
            // Kinds start at 1, which leaves 0 free for the banner's picture set and for problems
            // without a kind.
            ok = ParseInt(value, 1, 2147483647, gift.nKind);
            haveKind = ok;
        } else if (name == "file") {
            // Kept as written for the problem reports; the normalized copy goes into sPath.
            gift.sFile = value;
            std::string rel = value;
            ok = SafeRelativePath(rel);
            // The format follows from the extension alone. A refused path skips all three branches
            // and is reported by the common check below.
            if (ok && EndsWith(rel, ".webp")) {
                gift.format = kit::AnimationFormat::WebP;
            } else if (ok && EndsWith(rel, ".json")) {
                gift.format = kit::AnimationFormat::Lottie;
            } else if (ok) {
                reason = "file is neither .webp nor .json";
                return false;
            }
            gift.sPath = folder + rel;
            haveFile = ok;
        } else if (name == "x") {
            ok = ParseInt(value, 0, kStageWidth - 1, x);
        } else if (name == "y") {
            ok = ParseInt(value, 0, kStageHeight - 1, y);
        } else if (name == "width") {
            ok = ParseInt(value, 1, kStageWidth, w);
        } else if (name == "height") {
            ok = ParseInt(value, 1, kStageHeight, h);
        } else if (name == "loops") {
            ok = ParseInt(value, 1, kMaxLoops, gift.nLoops);
        } else if (name == "fps") {
            ok = ParseInt(value, 1, kMaxFps, gift.nFps);
        } else if (name == "banner") {
            // "none" turns the banner off, "top" is short for 0, and anything else must be a top
            // edge within the stage.
            if (std::strcmp(value, "none") == 0) {
                gift.bBanner = false;
            } else if (std::strcmp(value, "top") == 0) {
                gift.nBannerTop = 0;
            } else {
                ok = ParseInt(value, 0, kStageHeight - 1, gift.nBannerTop);
            }
        } else if (name == "avatar") {
            gift.sAvatarAsset = value;
            ok = !gift.sAvatarAsset.empty() && gift.sAvatarAsset.size() <= 256;
        } else {
            // A misspelt field refuses the whole gift instead of silently leaving a default in
            // place.
            reason = "unknown field " + name;
            return false;
        }
        if (!ok) {
            // The value is cut to 64 bytes to keep the reason, and so the log line, short.
            reason = "wrong " + name + "=\"" + std::string(value).substr(0, 64) + "\"";
            return false;
        }
    }
    if (!haveKind) {
        reason = "no kind";
        return false;
    }
    if (!haveFile) {
        reason = "no file";
        return false;
    }
    // The defaults count too: x="100" without a width gives 100 + 1000 = 1100 and is refused, so a
    // shifted box needs its own size.
    if (x + w > kStageWidth || y + h > kStageHeight) {
        reason = "box outside the stage";
        return false;
    }
    // Here the format is known even if avatar stood before file in the element.
    if (!gift.sAvatarAsset.empty() && gift.format != kit::AnimationFormat::Lottie) {
        reason = "avatar is for Lottie files only";
        return false;
    }
    gift.rcBox = kit::CDuiRect(x, y, x + w, y + h);
    return true;
}

}  // namespace

// The pointer leads into the manifest's own list, so it must not be kept beyond the manifest;
// CFileGiftEffect copies the gift.
const FileGift* GiftManifest::Find(int nKind) const {
    for (const FileGift& g : m_gifts) {
        if (g.nKind == nKind) return &g;
    }
    return nullptr;
}

std::string GiftManifestPath(const std::wstring& resourcePath) {
    std::wstring root = resourcePath;
    // A separator is added only where one is needed: "res" and "res/" both give
    // "res/SkinRes/RoomRes/gifteffect/gifts.xml".
    if (!root.empty() && root.back() != L'/' && root.back() != L'\\') root += L'/';
    std::string path = kit::ToUtf8(root + EFFECT_PICTURE_FOLDER + L"gifts.xml");
    // ReadGiftManifest looks for the last '/' alone to find the folder, so no backslash may
    // remain.
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// Names are appended to folder as it stands, so it must be empty or end with a slash. With
// checkFiles false no animation is opened, and frame count and playing time stay at their
// defaults.
GiftManifest ParseGiftManifest(std::string_view text, const std::string& folder, bool checkFiles,
                               std::vector<GiftProblem>& problems, const ManifestLimits& limits,
                               const kit::AnimationLimits& animLimits) {
    GiftManifest manifest;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        problems.push_back({"", std::string("does not parse: ") + parsed.description() + " at byte " +
                                    std::to_string(parsed.offset)});
        return manifest;
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "gifts") != 0) {
        problems.push_back({"", "the root element is not <gifts>"});
        return manifest;
    }
    std::size_t entries = 0;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (std::strcmp(node.name(), "gift") != 0) {
            problems.push_back({"", std::string("unknown element <") + node.name() + ">"});
            continue;
        }
        // Refused gifts count as well, so the limit bounds the work done and not just the gifts
        // accepted. The first one over it is reported once and ends the loop.
        if (++entries > limits.maxGifts) {
            problems.push_back({"", "more than " + std::to_string(limits.maxGifts) + " gifts: the rest are ignored"});
            break;
        }
        FileGift gift;
        std::string reason;
        if (!ParseEntry(node, folder, gift, reason)) {
            problems.push_back({gift.sFile, reason, gift.nKind});
            continue;
        }
        // Built-in kinds can't be replaced from a file.
        if (EffectInterval(gift.nKind) != 0) {
            problems.push_back({gift.sFile, "kind is a built-in effect", gift.nKind});
            continue;
        }
        // The first accepted entry keeps the kind. An earlier one that was refused isn't in the
        // manifest and doesn't block a later one.
        if (manifest.Find(gift.nKind)) {
            problems.push_back({gift.sFile, "kind listed twice", gift.nKind});
            continue;
        }
        // Opens the file with the gift's own frame time and box size, so one that can't be opened
        // is refused now and not when it is due to play. The decoder is dropped at the end of the
        // round; the effect opens the file again.
        if (checkFiles) {
            kit::AnimationOptions options;
            options.defaultFrameMs = gift.DefaultFrameMs();
            options.fitWidth = gift.rcBox.GetWidth();
            options.fitHeight = gift.rcBox.GetHeight();
            const std::unique_ptr<kit::Animation> anim =
                kit::OpenAnimationFile(gift.sPath, gift.format, options, animLimits, reason);
            if (!anim) {
                problems.push_back({gift.sPath, reason, gift.nKind});
                continue;
            }
            gift.nFrames = anim->FrameCount();
            gift.nPlayMs = anim->PlayMs();
        }
        manifest.Add(std::move(gift));
    }
    return manifest;
}

GiftManifest ReadGiftManifest(const std::string& path, std::vector<GiftProblem>* problems,
                              const ManifestLimits& limits) {
    std::vector<GiftProblem> found;
    GiftManifest manifest;
    std::vector<std::uint8_t> bytes;
    const platform::FileReadStatus st = platform::ReadRegularFile(path, limits.maxManifestBytes, bytes);
    // Returns before the logging below: a skin without the file is a normal case, not a problem.
    if (st == platform::FileReadStatus::CantOpen) return manifest;  // no file gifts in this skin
    if (st != platform::FileReadStatus::Ok) {
        found.push_back({path, st == platform::FileReadStatus::TooLarge ? "manifest too large"
                               : st == platform::FileReadStatus::NotRegularFile ? "not a regular file"
                                                                                 : "read error"});
    } else {
        const std::size_t slash = path.find_last_of('/');
        // The slash stays on the folder: "a/b/gifts.xml" gives "a/b/", and a bare name gives an
        // empty folder.
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        manifest = ParseGiftManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     folder, true, found, limits);
        for (GiftProblem& p : found) {
            // Problems of the document itself, or of a gift that named no file, are reported under
            // the manifest's path.
            if (p.sFile.empty()) p.sFile = path;
        }
    }
    for (const GiftProblem& p : found) {
        if (p.nKind)
            platform::Log("gift refused file=%s reason=%s kind=%d", p.sFile.c_str(), p.sReason.c_str(), p.nKind);
        else
            platform::Log("gift refused file=%s reason=%s", p.sFile.c_str(), p.sReason.c_str());
    }
    for (const FileGift& g : manifest.Gifts())
        platform::Log("gift registered kind=%d file=%s frames=%d play_ms=%lld", g.nKind, g.sPath.c_str(), g.nFrames,
                      static_cast<long long>(g.nPlayMs));
    // Appended, so problems the caller already holds are kept.
    if (problems) problems->insert(problems->end(), found.begin(), found.end());
    return manifest;
}

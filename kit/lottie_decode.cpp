// Lottie documents through rlottie, one frame rendered at a time into a buffer of the size drawn.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <nlohmann/json.hpp>
#if defined(_WIN32)
// rlottie is linked statically on Windows: its functions are not imported from a DLL.
#define LOT_BUILD
#endif
#include <rlottie.h>

#include "kit/animation_decode.h"
#include "kit/image_decode.h"

namespace kit {
namespace {

// Deeper nesting than any exported document has is refused before a parser sees it.
constexpr int kMaxNesting = 64;

// Counts open brackets over the raw bytes, without building anything, and stops at the first that
// goes past maxDepth. With maxDepth 2, [[1],[2]] passes and [[[ fails at its third byte. Whether
// the brackets pair up is left to the parser.
bool NestingWithin(const std::vector<std::uint8_t>& text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string
            // and a bracket behind it still counts as text.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters; a short last group is filled up with zero bits and padded
// with '='. The single byte 0x4D gives n = 0x4D0000, whose first two six-bit groups are 19 and 16,
// so the result is "TQ==". Empty input gives an empty string.
std::string Base64Encode(const std::vector<std::uint8_t>& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::uint32_t n = (static_cast<std::uint32_t>(in[i]) << 16) |
                                (i + 1 < in.size() ? static_cast<std::uint32_t>(in[i + 1]) << 8 : 0u) |
                                (i + 2 < in.size() ? static_cast<std::uint32_t>(in[i + 2]) : 0u);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

// Appends to out and returns false at the first character outside the alphabet, with the bytes
// before it already appended. Spaces and line breaks are skipped. Decoding ends at the first '='
// or at the end of the text, so the padding may be absent.
bool Base64Decode(const std::string& in, std::vector<std::uint8_t>& out) {
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : in) {
        if (ch == '=') break;
        if (ch == '\n' || ch == '\r' || ch == ' ') continue;
        const char* p = std::strchr(kBase64, ch);
        // strchr also finds the terminating null of kBase64, so a null character in the text would
        // otherwise count as the value 64.
        if (!p || ch == '\0') return false;
        acc = (acc << 6) | static_cast<std::uint32_t>(p - kBase64);
        bits += 6;
        // Once eight bits have gathered, the top eight go out. "TQ" makes 19 * 64 + 16 = 1232 in
        // 12 bits; shifted right by 4 that is 0x4D, and the 4 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The picture scaled to w x h inside the circle (ellipse) inscribed in that box, as PNG bytes.
std::vector<std::uint8_t> CirclePng(const AnimationOptions::Picture& pic, int w, int h) {
    std::vector<std::uint8_t> png;
    cairo_surface_t* src = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pic.pixels)), CAIRO_FORMAT_ARGB32, pic.width,
        pic.height, pic.width * 4);
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(dst);
    // The ellipse is a unit circle drawn under a transform that puts its centre at w/2, h/2 and
    // stretches its radii to w/2 and h/2. cairo_restore brings back the plain transform but keeps
    // the path, so the clip is the ellipse and the picture's own scale starts afresh.
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_clip(cr);
    // A 200 x 100 picture in a 50 x 50 box is scaled by 0.25 across and 0.5 down: it fills the
    // box, and its proportions are not kept.
    cairo_scale(cr, static_cast<double>(w) / pic.width, static_cast<double>(h) / pic.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    if (cairo_surface_status(dst) == CAIRO_STATUS_SUCCESS) cairo_surface_write_to_png_stream(dst, AppendPng, &png);
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    return png;
}

// Accepts a non-empty path with no slash or backslash in front, no colon (as in drive letters and
// URL schemes) and no ".." anywhere, not even inside a name: "img..1.png" is refused too.
bool SafeRelative(const std::string& p) {
    if (p.empty() || p.front() == '/' || p.front() == '\\' || p.find(':') != std::string::npos) return false;
    return p.find("..") == std::string::npos;
}

// Checks every image asset with our own decoder (caps before pixels) and puts the avatar in its slot.
// rlottie decodes the images again when it loads the document.
bool CheckImageAssets(nlohmann::ordered_json& doc, const AnimationOptions& options, const AnimationLimits& limits,
                      std::string& reason) {
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_array()) return true;
    ImageLimits imageLimits;
    imageLimits.maxDimension = limits.maxDimension;
    imageLimits.maxPixels = limits.maxPixels;
    for (nlohmann::ordered_json& asset : *assets) {
        if (!asset.is_object() || asset.contains("layers")) continue;
        auto p = asset.find("p");
        if (p == asset.end() || !p->is_string()) continue;
        const std::string id = asset.value("id", std::string());
        if (!options.replaceAsset.empty() && id == options.replaceAsset && options.replacement.pixels &&
            options.replacement.width > 0 && options.replacement.height > 0) {
            // A missing w or h reads as 0 and becomes 1, and 3000 is cut to 1024, which bounds the
            // PNG put into the document.
            const int w = std::clamp(asset.value("w", 0), 1, 1024);
            const int h = std::clamp(asset.value("h", 0), 1, 1024);
            const std::vector<std::uint8_t> png = CirclePng(options.replacement, w, h);
            if (png.empty()) continue;
            // The picture now travels inside p as a data URI, so the folder in u is emptied and e
            // marks the asset as embedded.
            asset["u"] = "";
            asset["e"] = 1;
            asset["p"] = "data:image/png;base64," + Base64Encode(png);
            continue;
        }
        const std::string path = p->get<std::string>();
        std::vector<std::uint8_t> bytes;
        ImageStatus st = ImageStatus::Ok;
        if (path.rfind("data:", 0) == 0) {
            const std::size_t comma = path.find(',');
            // find returns npos, the largest value, when ";base64" is missing, so one comparison
            // refuses both a missing marker and one that only turns up behind the comma.
            if (comma == std::string::npos || path.find(";base64") > comma ||
                !Base64Decode(path.substr(comma + 1), bytes))
                st = ImageStatus::Undecodable;
        } else {
            const std::string u = asset.value("u", std::string());
            if (!SafeRelative(path) || (!u.empty() && !SafeRelative(u))) {
                reason = "image asset " + id + " outside the folder";
                return false;
            }
            st = ReadImageFile(options.folder + u + path, bytes, imageLimits);
        }
        DecodedImage decoded;
        if (st == ImageStatus::Ok) st = DecodeImage(bytes.data(), bytes.size(), 0, decoded, imageLimits);
        if (st != ImageStatus::Ok) {
            reason = "image asset " + id + ": " + ImageStatusText(st);
            return false;
        }
    }
    return true;
}

// Open has to succeed before a frame is asked for: it sets the frame durations and the buffer's
// size. Render overwrites that one buffer, so a frame's pixels last only until the next Render.
class LottieAnimation final : public Animation {
public:
    bool Open(std::vector<std::uint8_t> bytes, const AnimationOptions& options, const AnimationLimits& limits,
              std::string& reason) {
        if (bytes.size() > limits.maxLottieBytes) {
            reason = "file too large";
            return false;
        }
        if (!NestingWithin(bytes, kMaxNesting)) {
            reason = "nested too deep";
            return false;
        }
        // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
        // ordered_json keeps the members in the order they were read, so the text dumped for
        // rlottie has them in that order too.
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
        // Swapping with an empty vector gives the memory back at once, which clear() need not do.
        std::vector<std::uint8_t>().swap(bytes);
        if (doc.is_discarded() || !doc.is_object()) {
            reason = "not a JSON document";
            return false;
        }
        if (!CheckImageAssets(doc, options, limits, reason)) return false;
        std::string text = doc.dump();
        doc = nlohmann::ordered_json();
        // No cache: a document is loaded once per play and dropped with the effect.
        m_anim = rlottie::Animation::loadFromData(std::move(text), std::string(), options.folder, false);
        if (!m_anim) {
            reason = "not a Lottie document";
            return false;
        }
        std::size_t w = 0, h = 0;
        m_anim->size(w, h);
        if (w == 0 || h == 0) {
            reason = "no size";
            return false;
        }
        if (w > static_cast<std::size_t>(limits.maxDimension) || h > static_cast<std::size_t>(limits.maxDimension) ||
            static_cast<std::uint64_t>(w) * h > limits.maxPixels) {
            reason = "canvas over the limits";
            return false;
        }
        const std::size_t frames = m_anim->totalFrame();
        if (frames == 0) {
            reason = "no frames";
            return false;
        }
        if (frames > static_cast<std::size_t>(limits.maxFrames)) {
            reason = "too many frames";
            return false;
        }
        // Frame n starts at n * 1000 / rate ms, rounded: the durations add up to the document's length.
        const double rate = m_anim->frameRate();
        const bool rateOk = std::isfinite(rate) && rate > 0.0;
        std::int64_t prev = 0;
        // Each duration is the difference of two rounded start times, so rounding errors do not
        // pile up: at 30 frames a second the starts 33, 67 and 100 give 33, 34 and 33 ms. With an
        // unusable rate, defaultFrameMs is the step for each frame.
        for (std::size_t n = 1; n <= frames; ++n) {
            const std::int64_t start = rateOk ? std::llround(static_cast<double>(n) * 1000.0 / rate)
                                              : static_cast<std::int64_t>(n) * options.defaultFrameMs;
            m_frameMs.push_back(detail::ClampFrameMs(static_cast<int>(std::min<std::int64_t>(start - prev, 1 << 30)),
                                                     options.defaultFrameMs));
            prev = start;
        }
        if (PlayMs() > limits.maxPlayMs) {
            reason = "plays too long";
            return false;
        }
        // Rendered at the size it is drawn: the box, with the document fitted and centred in it.
        m_width = options.fitWidth > 0 ? options.fitWidth : static_cast<int>(w);
        m_height = options.fitHeight > 0 ? options.fitHeight : static_cast<int>(h);
        m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0u);
        return true;
    }

    bool Render(int n) override {
        if (n < 0 || n >= FrameCount()) return false;
        std::fill(m_pixels.begin(), m_pixels.end(), 0u);
        rlottie::Surface surface(m_pixels.data(), static_cast<std::size_t>(m_width),
                                 static_cast<std::size_t>(m_height), static_cast<std::size_t>(m_width) * 4);
        m_anim->renderSync(static_cast<std::size_t>(n), surface, true);
        ClampToAlpha();
        m_rendered = true;
        return true;
    }

    // Null until the first successful Render, so the blank buffer made by Open is not taken for a
    // frame.
    std::uint32_t* Pixels() override { return m_rendered ? m_pixels.data() : nullptr; }

    std::size_t HeldBytes() const override { return m_pixels.size() * sizeof(std::uint32_t); }

private:
    // rlottie draws an image layer whose opacity is over 100 % with colour above its alpha, which is
    // no premultiplied pixel at all (cairo would add it up past white). Each channel is capped at the
    // pixel's alpha: a valid pixel is left as it is.
    void ClampToAlpha() {
        for (std::uint32_t& p : m_pixels) {
            // 0x80FF4020 has alpha 0x80, so its red 0xFF comes down to 0x80 and the pixel becomes
            // 0x80804020.
            const std::uint32_t a = p >> 24;
            const std::uint32_t r = std::min((p >> 16) & 0xFFu, a);
            const std::uint32_t g = std::min((p >> 8) & 0xFFu, a);
            const std::uint32_t b = std::min(p & 0xFFu, a);
            p = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }

    std::unique_ptr<rlottie::Animation> m_anim;
    std::vector<std::uint32_t> m_pixels;
    bool m_rendered = false;
};

}  // namespace

bool LottieSupported() { return true; }

// When Open fails, the half-opened object is destroyed here and reason tells why, so the caller
// gets either an opened animation or null.
std::unique_ptr<Animation> detail::OpenLottie(std::vector<std::uint8_t> bytes, const AnimationOptions& options,
                                              const AnimationLimits& limits, std::string& reason) {
    auto anim = std::make_unique<LottieAnimation>();
    if (!anim->Open(std::move(bytes), options, limits, reason)) return nullptr;
    return anim;
}

}  // namespace kit

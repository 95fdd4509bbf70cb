// Windows: DirectWrite lays the line out and rasterizes its glyphs; the coverage is blended into a
// premultiplied 32-bit buffer (cairo's ARGB32), which is then painted like any picture.
//
// The line's face is the first family of the list that the system has. A character it lacks goes to
// the emoji faces (emoji only), then to the rest of the list, then to the system's own fallback chain.
// Colour fonts (layered glyphs) are drawn layer by layer in their palette's colours. Glyphs are
// rasterized at the resolution of the cairo context's device, so text stays sharp when it is scaled.
//
// Where DirectWrite lacks what this needs (before Windows 8.1), GDI+ draws the line instead.
#include <windows.h>

#include <dwrite_2.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kit/text_engine.h"

namespace kit::text_engine {

namespace {

using Microsoft::WRL::ComPtr;

// Points are laid out at 96 dots per inch, as on Linux.
constexpr float kPixelsPerPoint = 96.0f / 72.0f;
// Wider than any line the overlay shows: the layout never wraps.
constexpr float kUnbounded = 1.0e6f;
// A scaled line's buffer stays within this many pixels a side.
constexpr double kMaxSide = 16384.0;

// The colour emoji faces: Windows' own, and the one most Linux systems (and wine on them) have.
constexpr const wchar_t* kEmojiFaces[] = {L"Segoe UI Emoji", L"Noto Color Emoji"};
// Pictographs, their modifiers and the joiners and selectors that bind them into one emoji.
constexpr DWRITE_UNICODE_RANGE kEmojiRanges[] = {
    {0x1F000, 0x1FAFF}, {0x200D, 0x200D}, {0xFE0F, 0xFE0F}, {0xE0020, 0xE007F}};

struct Engine {
    ComPtr<IDWriteFactory2> factory;
    ComPtr<IDWriteFontCollection> fonts;
    ComPtr<IDWriteFontFallback> system;
    std::wstring locale;
};

// Created once; null when this system's DirectWrite lacks what the engine needs.
const Engine* GetEngine() {
    static const Engine* engine = [] {
        static Engine e;
        ComPtr<IUnknown> unknown;
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2), &unknown)) ||
            FAILED(unknown.As(&e.factory)) || FAILED(e.factory->GetSystemFontCollection(&e.fonts, FALSE)) ||
            FAILED(e.factory->GetSystemFontFallback(&e.system)))
            return static_cast<const Engine*>(nullptr);
        wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
        e.locale = GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0 ? locale : L"en-us";
        return static_cast<const Engine*>(&e);
    }();
    return engine;
}

// The names of a family list that the system has, in order; the generic faces stand for the
// system's serif and sans-serif faces.
std::vector<std::wstring> InstalledFamilies(const Engine& e, const std::string& families) {
    std::vector<std::wstring> found;
    std::size_t start = 0;
    while (start < families.size()) {
        std::size_t end = families.find(',', start);
        if (end == std::string::npos) end = families.size();
        const std::string name = families.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        std::wstring wide = name == "serif"        ? L"Times New Roman"
                            : name == "sans-serif" ? L"Microsoft Sans Serif"
                                                   : FromUtf8(name);
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (SUCCEEDED(e.fonts->FindFamilyName(wide.c_str(), &index, &exists)) && exists &&
            std::find(found.begin(), found.end(), wide) == found.end())
            found.push_back(std::move(wide));
    }
    return found;
}

struct Faces {
    std::wstring primary;
    ComPtr<IDWriteFontFallback> fallback;
};

// The faces of a family list, made once per list.
const Faces& FacesFor(const Engine& e, const std::string& families) {
    static std::mutex mutex;
    static std::map<std::string, Faces> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(families);
    if (it != made.end()) return it->second;
    Faces faces;
    std::vector<std::wstring> names = InstalledFamilies(e, families);
    faces.primary = names.empty() ? L"Microsoft Sans Serif" : names.front();
    ComPtr<IDWriteFontFallbackBuilder> builder;
    if (SUCCEEDED(e.factory->CreateFontFallbackBuilder(&builder))) {
        std::vector<const wchar_t*> emoji(std::begin(kEmojiFaces), std::end(kEmojiFaces));
        builder->AddMapping(kEmojiRanges, static_cast<UINT32>(std::size(kEmojiRanges)), emoji.data(),
                            static_cast<UINT32>(emoji.size()), nullptr, nullptr, nullptr, 1.0f);
        if (names.size() > 1) {
            const DWRITE_UNICODE_RANGE all{0, 0x10FFFF};
            std::vector<const wchar_t*> rest;
            for (std::size_t i = 1; i < names.size(); ++i) rest.push_back(names[i].c_str());
            builder->AddMapping(&all, 1, rest.data(), static_cast<UINT32>(rest.size()), nullptr, nullptr, nullptr,
                                1.0f);
        }
        builder->AddMappings(e.system.Get());
        builder->CreateFontFallback(&faces.fallback);
    }
    if (!faces.fallback) faces.fallback = e.system;
    return made.emplace(families, std::move(faces)).first->second;
}

ComPtr<IDWriteTextLayout> Layout(const Engine& e, const TextLine& line) {
    const std::wstring& text = line.text.str();
    if (text.empty() || text.size() > 0x7FFFFFFF || !(line.pointSize > 0)) return nullptr;
    const Faces& faces = FacesFor(e, line.families);
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(e.factory->CreateTextFormat(
            faces.primary.c_str(), e.fonts.Get(), (line.style & 1) ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
            (line.style & 2) ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
            line.pointSize * kPixelsPerPoint, e.locale.c_str(), &format)))
        return nullptr;
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    ComPtr<IDWriteTextFormat1> format1;
    if (SUCCEEDED(format.As(&format1))) format1->SetFontFallback(faces.fallback.Get());
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(e.factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format.Get(), kUnbounded,
                                           kUnbounded, &layout)))
        return nullptr;
    return layout;
}

// The line's box in whole pixels: its advance (trailing spaces included, as in the Linux layout) by
// its line height.
bool BoxOf(IDWriteTextLayout* layout, int* width, int* height) {
    DWRITE_TEXT_METRICS m{};
    if (FAILED(layout->GetMetrics(&m))) return false;
    *width = static_cast<int>(m.widthIncludingTrailingWhitespace);
    *height = static_cast<int>(m.height);
    return *width > 0 && *height > 0;
}

// Receives the layout's glyph runs and blends each into a premultiplied buffer at device resolution.
// A COM interface has no virtual destructor: objects are released through it, never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Rasterizer final : public IDWriteTextRenderer {
public:
    Rasterizer(const Engine& e, unsigned char* pixels, int stride, int width, int height, double scaleX,
               double scaleY, const DWRITE_COLOR_F& color)
        : e_(e), pixels_(pixels), stride_(stride), width_(width), height_(height), color_(color) {
        transform_ = DWRITE_MATRIX{static_cast<FLOAT>(scaleX), 0, 0, static_cast<FLOAT>(scaleY), 0, 0};
    }

    // Lives on the stack for one Draw call: the counts are not kept.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWritePixelSnapping) ||
            riid == __uuidof(IDWriteTextRenderer)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
        *disabled = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override {
        *transform = transform_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixelsPerDip) override {
        *pixelsPerDip = 1.0f;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                           const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                           IUnknown*) override {
        // The baseline on a whole device pixel, as the layout's own renderers snap it.
        y = static_cast<FLOAT>(std::round(y * transform_.m22) / transform_.m22);
        ComPtr<IDWriteColorGlyphRunEnumerator> layers;
        if (e_.factory->TranslateColorGlyphRun(x, y, run, description, mode, &transform_, 0, &layers) == S_OK) {
            BOOL more = FALSE;
            while (SUCCEEDED(layers->MoveNext(&more)) && more) {
                const DWRITE_COLOR_GLYPH_RUN* layer = nullptr;
                if (FAILED(layers->GetCurrentRun(&layer))) break;
                // A layer without a palette entry takes the text's colour.
                const DWRITE_COLOR_F& color = layer->paletteIndex == 0xFFFF ? color_ : layer->runColor;
                Blend(&layer->glyphRun, mode, layer->baselineOriginX, layer->baselineOriginY, color);
            }
            return S_OK;
        }
        Blend(run, mode, x, y, color_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL,
                                               IUnknown*) override {
        return S_OK;
    }

private:
    // Grey-scale coverage of the run, laid over the buffer in the given colour.
    void Blend(const DWRITE_GLYPH_RUN* run, DWRITE_MEASURING_MODE mode, FLOAT x, FLOAT y, const DWRITE_COLOR_F& color) {
        ComPtr<IDWriteGlyphRunAnalysis> analysis;
        if (FAILED(e_.factory->CreateGlyphRunAnalysis(run, &transform_, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, mode,
                                                      DWRITE_GRID_FIT_MODE_DEFAULT, DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE,
                                                      x, y, &analysis)))
            return;
        RECT box{};
        if (FAILED(analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_ALIASED_1x1, &box)) || box.right <= box.left ||
            box.bottom <= box.top)
            return;
        const int w = box.right - box.left, h = box.bottom - box.top;
        coverage_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        if (FAILED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_ALIASED_1x1, &box, coverage_.data(),
                                                static_cast<UINT32>(coverage_.size()))))
            return;
        const auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        const int alpha = channel(color.a);
        // Premultiplied, in memory order: blue, green, red, alpha.
        const int src[4] = {channel(color.b) * alpha / 255, channel(color.g) * alpha / 255,
                            channel(color.r) * alpha / 255, alpha};
        for (int row = std::max(0, -static_cast<int>(box.top)); row < h; ++row) {
            const int dy = box.top + row;
            if (dy >= height_) break;
            for (int col = std::max(0, -static_cast<int>(box.left)); col < w; ++col) {
                const int dx = box.left + col;
                if (dx >= width_) break;
                const int c = coverage_[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                        static_cast<std::size_t>(col)];
                if (c == 0) continue;
                unsigned char* p = pixels_ + static_cast<std::ptrdiff_t>(dy) * stride_ + dx * 4;
                const int a = src[3] * c / 255;  // the coverage's share of the colour's opacity
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<unsigned char>((src[k] * c + p[k] * (255 - a) + 127) / 255);
            }
        }
    }

    const Engine& e_;
    unsigned char* pixels_;
    int stride_, width_, height_;
    DWRITE_COLOR_F color_;
    DWRITE_MATRIX transform_{};
    std::vector<BYTE> coverage_;
};
#pragma GCC diagnostic pop

}  // namespace

bool Measure(const TextLine& line, int* width, int* height) {
    *width = *height = 0;
    const Engine* e = GetEngine();
    if (!e) return gdiplus::Measure(line, width, height);
    const ComPtr<IDWriteTextLayout> layout = Layout(*e, line);
    return layout && BoxOf(layout.Get(), width, height);
}

void Draw(cairo_t* cr, const TextLine& line, double r, double g, double b, int x, int y) {
    const Engine* e = GetEngine();
    if (!e) return gdiplus::Draw(cr, line, r, g, b, x, y);
    const ComPtr<IDWriteTextLayout> layout = Layout(*e, line);
    int w = 0, h = 0;
    if (!layout || !BoxOf(layout.Get(), &w, &h)) return;

    // The device's pixels per unit along each axis, and where the box's corner falls among them. A
    // rotated or skewed context is drawn unscaled and transformed by cairo.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool axisAligned = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    const double scaleX = axisAligned ? std::min(m.xx, kMaxSide / w) : 1.0;
    const double scaleY = axisAligned ? std::min(m.yy, kMaxSide / h) : 1.0;
    double cornerX = x, cornerY = y;
    if (axisAligned) cairo_user_to_device(cr, &cornerX, &cornerY);
    const double pixelX = std::floor(cornerX), pixelY = std::floor(cornerY);
    const int pw = static_cast<int>(std::ceil(w * scaleX + (cornerX - pixelX)));
    const int ph = static_cast<int>(std::ceil(h * scaleY + (cornerY - pixelY)));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const DWRITE_COLOR_F color{static_cast<FLOAT>(r), static_cast<FLOAT>(g), static_cast<FLOAT>(b), 1.0f};
        Rasterizer rasterizer(*e, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), pw,
                              ph, scaleX, scaleY, color);
        // The layout's units are the context's; the origin is the box's corner within the buffer.
        layout->Draw(nullptr, &rasterizer, static_cast<FLOAT>((cornerX - pixelX) / scaleX),
                     static_cast<FLOAT>((cornerY - pixelY) / scaleY));
        cairo_surface_mark_dirty(surface);
        cairo_save(cr);
        if (axisAligned) {
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, surface, pixelX, pixelY);
        } else {
            cairo_set_source_surface(cr, surface, x, y);
        }
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(surface);
}

}  // namespace kit::text_engine

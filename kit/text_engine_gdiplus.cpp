// Windows without DirectWrite: GDI+ draws the line into a premultiplied 32-bit bitmap, which is then painted like any
// picture. Its pixel layout (blue, green, red, alpha in memory) is cairo's ARGB32.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "kit/text_engine.h"

namespace kit::text_engine::gdiplus {

namespace {

// Points are laid out at 96 dots per inch, as on Linux.
constexpr float kPixelsPerPoint = 96.0f / 72.0f;

// GDI+ has to be started before any of its objects is created, so Prepare calls this first. The
// once flag lets concurrent first calls wait for a single startup.
void StartGdiplus() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Left running until the process ends: text can be drawn at any time until then.
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    });
}

// The first family of the list that the system has; the generic faces stand for "serif" and
// "sans-serif".
std::unique_ptr<Gdiplus::FontFamily> PickFamily(const std::string& families) {
    std::size_t start = 0;
    // Names are matched exactly as written between commas; a space after a comma stays part of the
    // name. In ",,serif" the two empty names are skipped, then start moves from 2 to 8, past the
    // end, which would end the loop.
    while (start < families.size()) {
        std::size_t end = families.find(',', start);
        if (end == std::string::npos) end = families.size();
        const std::string name = families.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        // The generic families are shared objects owned by GDI+, so the caller gets a clone it may
        // delete. A generic name ends the search: names after it are not tried.
        if (name == "serif") return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSerif()->Clone());
        if (name == "sans-serif")
            return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSansSerif()->Clone());
        const std::wstring wide = FromUtf8(name);
        auto family = std::make_unique<Gdiplus::FontFamily>(wide.c_str());
        if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
    }
    // Reached when the list is empty or none of its names is available, so the caller still gets a
    // family to build the font from.
    return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSansSerif()->Clone());
}

struct Prepared {
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::unique_ptr<Gdiplus::Font> font;
    std::unique_ptr<Gdiplus::StringFormat> format;
};

// Builds the objects that Measure and Draw both use, so the measured box belongs to the same font
// and format as the drawn text. Nothing is cached: each call builds them anew.
Prepared Prepare(const TextLine& line) {
    StartGdiplus();
    Prepared p;
    p.family = PickFamily(line.families);
    int style = Gdiplus::FontStyleRegular;
    if (line.style & 1) style |= Gdiplus::FontStyleBold;
    if (line.style & 2) style |= Gdiplus::FontStyleItalic;
    // The size is given in pixels, which keeps the device's own resolution out of it: 12 points
    // become 12 * 96 / 72 = 16 pixels.
    p.font = std::make_unique<Gdiplus::Font>(p.family.get(), line.pointSize * kPixelsPerPoint, style,
                                             Gdiplus::UnitPixel);
    // One line, never wrapped, no padding around it; trailing spaces count, as in the Linux layout.
    p.format.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
    // Added to the flags the clone already has, so the typographic format's own settings stay in
    // force.
    p.format->SetFormatFlags(p.format->GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap |
                             Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    return p;
}

bool MeasureWith(const Prepared& p, const TextLine& line, int* width, int* height) {
    // Measuring needs a Graphics but draws nothing, so one pixel is enough. Its pixel format and
    // rendering hint match those in Draw.
    Gdiplus::Bitmap probe(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(&probe);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::RectF box;
    const std::wstring& text = line.text.str();
    if (g.MeasureString(text.c_str(), static_cast<INT>(text.size()), p.font.get(), Gdiplus::PointF(0, 0),
                        p.format.get(), &box) != Gdiplus::Ok)
        return false;
    *width = static_cast<int>(box.Width);
    *height = static_cast<int>(std::max(box.Height, p.font->GetHeight(&g)));
    // Fractions were cut off above: 40.7 by 18.9 gives 40 by 18, and a width below 1 gives 0 and
    // so false.
    return *width > 0 && *height > 0;
}

}  // namespace

bool Measure(const TextLine& line, int* width, int* height) {
    *width = *height = 0;
    // The length is later cast to INT, whose largest value this is.
    if (line.text.str().size() > 0x7FFFFFFF) return false;
    const Prepared p = Prepare(line);
    return MeasureWith(p, line, width, height);
}

void Draw(cairo_t* cr, const TextLine& line, double r, double g, double b, int x, int y) {
    const Prepared p = Prepare(line);
    int w = 0, h = 0;
    // Past this point both sides are at least 1, as the bitmap and the surface need.
    if (!MeasureWith(p, line, &w, &h)) return;
    Gdiplus::Bitmap bitmap(w, h, PixelFormat32bppPARGB);
    {
        // The inner block destroys the Graphics before LockBits, so drawing has finished when the
        // pixels are read.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        const auto channel = [](double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, channel(r), channel(g), channel(b)));
        const std::wstring& text = line.text.str();
        graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), p.font.get(), Gdiplus::PointF(0, 0),
                            p.format.get(), &brush);
    }
    Gdiplus::BitmapData data{};
    Gdiplus::Rect all(0, 0, w, h);
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        unsigned char* dst = cairo_image_surface_get_data(surface);
        const int dstStride = cairo_image_surface_get_stride(surface);
        const auto* src = static_cast<const unsigned char*>(data.Scan0);
        // Copied row by row because the two strides may differ; only the w * 4 bytes of pixels in
        // each row are taken.
        for (int row = 0; row < h; ++row)
            std::copy_n(src + static_cast<std::ptrdiff_t>(row) * data.Stride, static_cast<std::size_t>(w) * 4,
                        dst + static_cast<std::ptrdiff_t>(row) * dstStride);
        cairo_surface_mark_dirty(surface);
        cairo_set_source_surface(cr, surface, x, y);
        cairo_paint(cr);
    }
    // cairo holds its own reference while the surface is the context's source; this drops only the
    // local one.
    cairo_surface_destroy(surface);
    bitmap.UnlockBits(&data);
}

}  // namespace kit::text_engine::gdiplus

#pragma once
// The system's own text drawing behind CTextToImage: pango on Linux, DirectWrite on Windows (GDI+
// where DirectWrite can't be had).
#include <cairo.h>

#include <string>

#include "kit/dui_string.h"

namespace kit::text_engine {

struct TextLine {
    const CDuiString& text;
    const std::string& families;  ///< CTextToImage::FamilyList: comma-separated, best first
    float pointSize;              ///< points at 96 dots per inch
    int style;                    ///< 1 bold, 2 italic
};

/// The line's logical box in whole pixels (truncated); false when nothing would be drawn.
bool Measure(const TextLine& line, int* width, int* height);

/// Draws the line opaque in (r, g, b) with its box's top-left corner at (x, y) on cr, rasterized at the
/// resolution of cr's device (sharp when cr is scaled). The caller has clipped cr to the box.
void Draw(cairo_t* cr, const TextLine& line, double r, double g, double b, int x, int y);

#ifdef _WIN32
/// The same with GDI+: what Windows draws with when DirectWrite or Direct2D can't be created.
namespace gdiplus {
bool Measure(const TextLine& line, int* width, int* height);
void Draw(cairo_t* cr, const TextLine& line, double r, double g, double b, int x, int y);
}  // namespace gdiplus
#endif

}  // namespace kit::text_engine

#pragma once
// A line of text drawn with the system's text engine: measured, then drawn with its top-left corner at (x, y).
#include <cstdint>

#include "kit/canvas.h"
#include "kit/dui_string.h"

namespace kit {

using COLORREF = std::uint32_t;  ///< red in the low byte, then green, then blue

class CTextToImage {
public:
    /// style: 0 regular, 1 bold, 2 italic (combinable).
    CTextToImage(const CDuiString& text, const CDuiString& fontName, float fontSize, COLORREF color, int style);

    /// Measures the text: width and height of its box, truncated to whole pixels.
    bool Measure(int* width, int* height) const;
    /// Draws the text opaque in its colour, anti-aliased, cut to its measured box. An empty text or
    /// a box of zero width or height draws nothing. The window handle is not needed here.
    void DrawTextW(std::uint32_t hWnd, HDC hDC, int x, int y) const;

    /// The font family list used for a face name: a Song-style face for "宋体".
    static std::string FamilyList(const CDuiString& fontName);

private:
    CDuiString m_text;
    CDuiString m_fontName;
    float m_fontSize;
    COLORREF m_color;
    int m_style;
};

}  // namespace kit

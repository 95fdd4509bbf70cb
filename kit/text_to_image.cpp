/*
 * Turns a text, face name, size, colour and style into a measured box and paints it on a canvas.
 * Drawing measures first, tells an observer if there is one, then either records the operation for
 * later replay or paints at once through the text engine. Replay calls the same drawing method on
 * a copy, so both routes give the same picture.
 */
#include "kit/text_to_image.h"

#include <cstring>

#include "kit/damage_grid.h"
#include "kit/text_engine.h"

namespace kit {

CTextToImage::CTextToImage(const CDuiString& text, const CDuiString& fontName, float fontSize, COLORREF color,
                           int style)
    : m_text(text), m_fontName(fontName), m_fontSize(fontSize), m_color(color), m_style(style) {}

std::string CTextToImage::FamilyList(const CDuiString& fontName) {
    const std::string name = ToUtf8(fontName.str());
    // No installed font answers to the Song face's Chinese or Latin name here: keep the name first
    // and fall back to Song-style CJK serif faces, then to whatever covers the glyphs.
    if (name == "宋体" || name == "SimSun") return name + ",SimSun,Noto Serif CJK SC,AR PL UMing CN,serif";
    return name + ",Noto Sans CJK SC,sans-serif";
}

// Both outputs are zeroed first, so they hold defined values even when the call returns false.
bool CTextToImage::Measure(int* width, int* height) const {
    *width = *height = 0;
    if (m_text.IsEmpty() || m_fontSize <= 0) return false;
    const std::string families = FamilyList(m_fontName);
    return text_engine::Measure(text_engine::TextLine{m_text, families, m_fontSize, m_style}, width, height);
}

void CTextToImage::DrawTextW(std::uint32_t /*hWnd*/, HDC hDC, int x, int y) const {
    if (!hDC) return;
    int w = 0, h = 0;
    if (!Measure(&w, &h)) return;
    if (hDC->Observer()) {
        DrawRecord rec;
        rec.kind = DrawRecord::Kind::Text;
        rec.dest = CDuiRect(x, y, x + w, y + h);
        rec.clip = hDC->ClipBox();
        rec.text = m_text.str();
        hDC->Notify(rec);
    }
    if (hDC->Recording()) {
        // The key covers what affects the picture: text, face, size, colour, style and box.
        KeyBuilder key(0x74657874);  // text
        for (wchar_t c : m_text.str()) key.Add(static_cast<std::uint64_t>(c));
        // The zero marks where the text ends; without it, text "ab" with face "c" would feed the
        // same characters as "a" with "bc".
        key.Add(0);
        for (wchar_t c : m_fontName.str()) key.Add(static_cast<std::uint64_t>(c));
        std::uint32_t size = 0;
        // Takes the float's bit pattern, so sizes such as 12.0 and 12.5 give different keys.
        std::memcpy(&size, &m_fontSize, sizeof size);
        key.Add(size).Add(m_color).Add(static_cast<std::uint32_t>(m_style)).Add(platform::Rect{x, y, x + w, y + h});
        // The object is captured by value because the replay may run after this one is gone.
        hDC->Record(CDuiRect(x, y, x + w, y + h), key.Get(), [copy = *this, x, y](Canvas& dc) {
            copy.DrawTextW(0, &dc, x, y);
        }, nullptr, true);
        return;
    }
    hDC->Touch(CDuiRect(x, y, x + w, y + h));
    cairo_t* cr = hDC->Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // The low byte is red: 0x00FF8000 gives r 0, g 128/255 and b 1.
    const double r = (m_color & 0xFF) / 255.0;
    const double g = ((m_color >> 8) & 0xFF) / 255.0;
    const double b = ((m_color >> 16) & 0xFF) / 255.0;
    const std::string families = FamilyList(m_fontName);
    text_engine::Draw(cr, text_engine::TextLine{m_text, families, m_fontSize, m_style}, r, g, b, x, y);
    cairo_restore(cr);
}

}  // namespace kit

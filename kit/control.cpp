/*
 * Implements the control tree: attribute parsing, top-to-bottom layout, painting and repaint
 * requests. Positions flow down through SetPos and painting through DoPaint, with each container
 * cutting the paint rectangle before it passes it to its children, while Invalidate climbs the
 * parent links and hands what is left to the manager. The manager and parent pointers are
 * therefore shared state that SetManager must set first; without a manager, Invalidate and
 * SetVisible send no request and a label draws no text.
 */
#include "kit/control.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "kit/damage_grid.h"
#include "kit/paint_manager.h"
#include "kit/render_engine.h"
#include "kit/text_to_image.h"

namespace kit {

namespace {

// Null reads as 0, and wcstol stops at the first character that is not a digit: "12px" gives 12,
// "abc" gives 0.
int ParseInt(const wchar_t* s) { return static_cast<int>(std::wcstol(s ? s : L"0", nullptr, 10)); }

// The match is exact, so "True" and "1" count as false, as does null.
bool IsTrue(const wchar_t* s) { return s && std::wcscmp(s, L"true") == 0; }

}  // namespace

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

const wchar_t* CControlUI::GetClass() const { return L"ControlUI"; }

// The void* carries the type of the class whose name matched, so the caller must cast it back to
// that class. Derived classes test their own name first and then ask their base.
void* CControlUI::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"Control") == 0) return this;
    return nullptr;
}

std::uint32_t CControlUI::GetControlFlags() const { return 0; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent) {
    m_pManager = pManager;
    m_pParent = pParent;
}

// An inverted rectangle collapses onto its left or top edge, so the stored size is never negative:
// left 10, right 4 becomes left 10, right 10.
void CControlUI::SetPos(const CDuiRect& rc) {
    m_rcItem = rc;
    if (m_rcItem.right < m_rcItem.left) m_rcItem.right = m_rcItem.left;
    if (m_rcItem.bottom < m_rcItem.top) m_rcItem.bottom = m_rcItem.top;
}

// Asks for an update rather than a repaint of this rectangle, because a hidden child gives up its
// place in CVerticalLayoutUI::SetPos and its siblings move. Invalidate would also return at once
// for a control that has just been hidden.
void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    m_bVisible = visible;
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::SetText(const wchar_t* text) {
    m_sText = text;
    Invalidate();
}

void CControlUI::Invalidate() {
    if (!m_bVisible || !m_pManager) return;
    CDuiRect rc = m_rcItem;
    for (CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
        // rc is both source and destination, so it shrinks at each ancestor: 0..100 inside a
        // parent at 0..60 goes on as 0..60.
        if (!IntersectRect(&rc, rc, parent->GetPos())) return;
    }
    if (rc.IsEmpty()) return;
    m_pManager->Invalidate(rc);
}

void CControlUI::DoEvent(TEventUI& /*event*/) {}

void CControlUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (!pstrName || !pstrValue) return;
    const std::wstring name = pstrName;
    if (name == L"name") {
        SetName(pstrValue);
    } else if (name == L"width") {
        SetFixedWidth(ParseInt(pstrValue));
    } else if (name == L"height") {
        SetFixedHeight(ParseInt(pstrValue));
    } else if (name == L"visible") {
        SetVisible(IsTrue(pstrValue));
    } else if (name == L"enabled") {
        SetEnabled(IsTrue(pstrValue));
    } else if (name == L"text") {
        // Sets the member directly, so unlike SetText it requests no repaint.
        m_sText = pstrValue;
    } else if (name == L"bkcolor") {
        // The value is hexadecimal ARGB with an optional leading #. The alpha digits matter:
        // "#FF102030" is opaque, while "#102030" parses with alpha 0.
        const wchar_t* v = pstrValue;
        if (*v == L'#') ++v;
        m_dwBackColor = static_cast<std::uint32_t>(std::wcstoul(v, nullptr, 16));
    }
}

bool CControlUI::DoPaint(HDC hDC, const CDuiRect& rcPaint) {
    // The null destination makes this a pure overlap test. True is returned whether or not
    // anything was painted.
    if (!IntersectRect(nullptr, rcPaint, m_rcItem)) return true;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    return true;
}

// A colour of 0 means no background. While recording, the key must hold every value that decides
// the pixels (here colour and rectangle), or a changed tile would look the same as in the last
// frame. The stored lambda calls this method again at replay and reads the members then, so the
// control must outlive the record and keep these values until it is drawn.
void CControlUI::PaintBkColor(HDC hDC) {
    if (m_dwBackColor == 0 || !hDC) return;
    if (hDC->Recording()) {
        hDC->Record(m_rcItem, KeyBuilder(0x626B636F6C6F72).Add(m_dwBackColor).Add(m_rcItem.ToRect()).Get(),
                    [this](Canvas& dc) { PaintBkColor(&dc); });
        return;
    }
    // Marks the area before drawing, because the damage grid does not see what goes through the
    // cairo context directly.
    hDC->Touch(m_rcItem);
    cairo_t* cr = hDC->Cairo();
    // Cairo takes channels from 0 to 1, not premultiplied: 0x80FF0000 becomes red 1.0 with alpha
    // 128/255, about 0.5.
    const double a = ((m_dwBackColor >> 24) & 0xFF) / 255.0;
    cairo_save(cr);
    cairo_set_source_rgba(cr, ((m_dwBackColor >> 16) & 0xFF) / 255.0, ((m_dwBackColor >> 8) & 0xFF) / 255.0,
                          (m_dwBackColor & 0xFF) / 255.0, a);
    cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, m_rcItem.GetWidth(), m_rcItem.GetHeight());
    cairo_fill(cr);
    cairo_restore(cr);
}

void CControlUI::PaintBkImage(HDC /*hDC*/) {}
void CControlUI::PaintStatusImage(HDC /*hDC*/) {}
void CControlUI::PaintText(HDC /*hDC*/) {}
void CControlUI::PaintBorder(HDC /*hDC*/) {}

CControlUI* CControlUI::FindControlByName(const wchar_t* name) {
    if (name && m_sName.str() == name) return this;
    return nullptr;
}

const wchar_t* CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"Label") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::DoEvent(TEventUI& event) { CControlUI::DoEvent(event); }

// Handles the one attribute that the base does not know and passes every other name on, so a label
// also accepts the common attributes.
void CLabelUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (pstrName && pstrValue && std::wcscmp(pstrName, L"textcolor") == 0) {
        const wchar_t* v = pstrValue;
        if (*v == L'#') ++v;
        m_dwTextColor = static_cast<std::uint32_t>(std::wcstoul(v, nullptr, 16));
        return;
    }
    CControlUI::SetAttribute(pstrName, pstrValue);
}

void CLabelUI::PaintText(HDC hDC) {
    if (m_sText.IsEmpty() || !m_pManager) return;
    const TFontInfo& font = m_pManager->GetDefaultFont();
    const CDuiString face = font.sFontName.IsEmpty() ? CDuiString(L"sans-serif") : font.sFontName;
    // ARGB to a COLORREF (red in the low byte).
    const COLORREF color = ((m_dwTextColor >> 16) & 0xFF) | (m_dwTextColor & 0xFF00) | ((m_dwTextColor & 0xFF) << 16);
    // A font size of 0 or less falls back to 12, which gets here as 12 * 0.75 = 9. The colour has
    // lost its alpha and swapped red with blue: 0xFF112233 arrives as 0x332211.
    CTextToImage text(m_sText, face, static_cast<float>(font.iSize > 0 ? font.iSize : 12) * 0.75f, color, 0);
    // The text is placed by its upper-left corner alone, so the clip is what confines it to the
    // control. The clip object has to stay in scope until the text is drawn.
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, m_rcItem, clip);
    text.DrawTextW(0, hDC, m_rcItem.left, m_rcItem.top);
}

// The container owns its children, so each must come from new and be added once, to one container
// only.
CContainerUI::~CContainerUI() {
    for (CControlUI* c : m_items) delete c;
}

const wchar_t* CContainerUI::GetClass() const { return L"ContainerUI"; }

void* CContainerUI::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"Container") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

// Takes ownership unless the pointer is null. Without a manager the child's parent link stays
// unset until SetManager runs on this container and passes itself down as the parent.
bool CContainerUI::Add(CControlUI* pControl) {
    if (!pControl) return false;
    if (m_pManager) m_pManager->InitControls(pControl, this);
    m_items.push_back(pControl);
    if (m_pManager) m_pManager->NeedUpdate();
    return true;
}

CControlUI* CContainerUI::GetItemAt(int i) const {
    if (i < 0 || i >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(i)];
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent) {
    CControlUI::SetManager(pManager, pParent);
    for (CControlUI* c : m_items) c->SetManager(pManager, this);
}

// The container paints itself first, then its children in the order they were added, so later ones
// lie on top. Children get rcTemp, already cut to this container, which keeps nested controls
// outside it from being painted.
bool CContainerUI::DoPaint(HDC hDC, const CDuiRect& rcPaint) {
    CDuiRect rcTemp;
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) return true;
    CControlUI::DoPaint(hDC, rcPaint);
    for (CControlUI* c : m_items) {
        // Visibility has to be tested here, since CControlUI::DoPaint does not look at it.
        if (!c->IsVisible()) continue;
        if (!IntersectRect(nullptr, rcTemp, c->GetPos())) continue;
        c->DoPaint(hDC, rcTemp);
    }
    return true;
}

// With duplicate names the first match in depth-first order wins, hidden controls included.
CControlUI* CContainerUI::FindControlByName(const wchar_t* name) {
    if (CControlUI* self = CControlUI::FindControlByName(name)) return self;
    for (CControlUI* c : m_items) {
        if (CControlUI* found = c->FindControlByName(name)) return found;
    }
    return nullptr;
}

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(pstrName);
}

// The first pass adds up fixed heights and counts flexible children, the second places them. With
// height 100, one child fixed at 40 and two flexible, each flexible child gets (100 - 40) / 2 =
// 30. Both passes must skip the same hidden children, or the shares would not fit the space.
void CVerticalLayoutUI::SetPos(const CDuiRect& rc) {
    CControlUI::SetPos(rc);
    int fixedTotal = 0;
    int flexible = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        if (c->GetFixedHeight() > 0) {
            fixedTotal += c->GetFixedHeight();
        } else {
            ++flexible;
        }
    }
    const int remaining = m_rcItem.GetHeight() - fixedTotal;
    // The division drops the remainder: 100 shared by three gives 33 each and leaves one unit free
    // at the bottom. When fixed heights use up everything, flexible children get height 0.
    const int share = flexible > 0 && remaining > 0 ? remaining / flexible : 0;
    int y = m_rcItem.top;
    for (CControlUI* c : m_items) {
        if (!c->IsVisible()) continue;
        const int h = c->GetFixedHeight() > 0 ? c->GetFixedHeight() : share;
        const int w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : m_rcItem.GetWidth();
        // SetPos is virtual, so a nested layout arranges its own children from here.
        c->SetPos(CDuiRect(m_rcItem.left, y, m_rcItem.left + w, y + h));
        y += h;
    }
}

}  // namespace kit

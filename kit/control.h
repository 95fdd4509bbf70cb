#pragma once
// Controls: the base control, the label and the vertical layout container.
#include <cstdint>
#include <vector>

#include "kit/canvas.h"
#include "kit/dui_string.h"
#include "kit/geometry.h"
#include "platform/types.h"

namespace kit {

class CPaintManagerUI;
class CControlUI;

using platform::LPARAM;
using platform::WPARAM;

/// Event types delivered to a control's DoEvent.
enum {
    UIEVENT_WINDOWSIZE = 22,
    UIEVENT_SETCURSOR = 23,
    UIEVENT_TIMER = 24,
};

/// Control flags answered by GetControlFlags.
enum {
    UIFLAG_TABSTOP = 0x00000001,
    UIFLAG_SETCURSOR = 0x00000002,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    std::uint32_t dwTimestamp = 0;
    CDuiPoint ptMouse;
    wchar_t chKey = 0;
    std::uint16_t wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual const wchar_t* GetClass() const;
    virtual void* GetInterface(const wchar_t* pstrName);
    virtual std::uint32_t GetControlFlags() const;

    const CDuiString& GetName() const { return m_sName; }
    void SetName(const wchar_t* name) { m_sName = name; }
    CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent);
    CControlUI* GetParent() const { return m_pParent; }

    const CDuiRect& GetPos() const { return m_rcItem; }
    virtual void SetPos(const CDuiRect& rc);
    int GetFixedWidth() const { return m_cxyFixed.x; }
    int GetFixedHeight() const { return m_cxyFixed.y; }
    void SetFixedWidth(int cx) { m_cxyFixed.x = cx; }
    void SetFixedHeight(int cy) { m_cxyFixed.y = cy; }

    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool visible);
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }

    virtual const CDuiString& GetText() const { return m_sText; }
    virtual void SetText(const wchar_t* text);

    /// Marks this control's rectangle, clipped by each ancestor's, for repaint. An empty result marks nothing.
    void Invalidate();

    /// The event entry: hands the event to DoEvent.
    void Event(TEventUI& event) { DoEvent(event); }
    virtual void DoEvent(TEventUI& event);

    virtual void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue);

    /// Paints the background colour, background image, status image, text and border, in that order,
    /// when the control's rectangle meets rcPaint.
    virtual bool DoPaint(HDC hDC, const CDuiRect& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);

    /// Visits this control and its descendants (depth first).
    virtual CControlUI* FindControlByName(const wchar_t* name);

protected:
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiRect m_rcItem;
    CDuiPoint m_cxyFixed;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bKeyboardEnabled = true;
    std::uint32_t m_dwBackColor = 0;
};

class CLabelUI : public CControlUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintText(HDC hDC) override;

protected:
    std::uint32_t m_dwTextColor = 0xFF000000;
};

class CContainerUI : public CControlUI {
public:
    ~CContainerUI() override;
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool Add(CControlUI* pControl);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int i) const;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent) override;
    bool DoPaint(HDC hDC, const CDuiRect& rcPaint) override;
    CControlUI* FindControlByName(const wchar_t* name) override;

protected:
    std::vector<CControlUI*> m_items;  // owned
};

class CVerticalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    /// Stacks the children from the top: fixed heights as given, the rest share what remains.
    void SetPos(const CDuiRect& rc) override;
};

}  // namespace kit

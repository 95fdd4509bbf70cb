#pragma once
// Builds a control tree from a skin layout (XML).
#include <cstddef>
#include <string>

#include "kit/dui_string.h"

namespace kit {

class CControlUI;
class CPaintManagerUI;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    /// Makes the control for a tag the kit does not know; null for none.
    virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;
};

/// A resource compiled into the executable, found by type (any letter case) and number.
struct ResourceEntry {
    const char* type;
    int id;
    const unsigned char* data;
    std::size_t size;
};
void RegisterResource(const ResourceEntry& entry);
const ResourceEntry* FindResource(int id, const char* type);

class CDialogBuilder {
public:
    /// skin: a file path (UILIB_FILE) or a resource number in decimal (UILIB_RESOURCE, type "XML").
    /// Returns the root control, or null when the layout can't be loaded or parsed.
    CControlUI* Create(const CDuiString& skin, int resourceType, IDialogBuilderCallback* pCallback,
                       CPaintManagerUI* pManager, CControlUI* pParent = nullptr);
    /// Builds from layout text (tests, fuzzing).
    CControlUI* CreateFromText(const char* data, std::size_t size, IDialogBuilderCallback* pCallback,
                               CPaintManagerUI* pManager, CControlUI* pParent = nullptr);
    const std::string& GetLastError() const { return m_error; }

private:
    std::string m_error;
};

}  // namespace kit

/*
 * Turns skin layout XML into a tree of controls. Create fetches the layout bytes, from the
 * process-wide list of registered resources or from a file, and hands them to CreateFromText. That
 * parses them, passes window settings and fonts to the paint manager, then lets Parse build the
 * controls. A resource has to be registered before a layout that names it is created. When the
 * layout can't be found or is not valid XML, the result is null and m_error holds the reason.
 */
#include "kit/dialog_builder.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <vector>

#include "kit/control.h"
#include "kit/paint_manager.h"

namespace kit {

namespace {

// A function-local static is built on first use, so RegisterResource works even from the
// initialiser of a global in another source file, whatever order those run in.
std::vector<ResourceEntry>& Resources() {
    static std::vector<ResourceEntry> entries;
    return entries;
}

std::wstring W(const char* utf8) { return FromUtf8(utf8 ? utf8 : ""); }

// Reads two decimal numbers joined by a comma, each 0 to 16384, and writes a and b only when both
// pass. For "800,600" the first strtol stops at the comma and the second starts just after it.
// "800" fails for want of a comma, "800," because the second strtol consumes nothing.
bool ParsePair(const char* s, int* a, int* b) {
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    if (end == s || *end != ',') return false;
    const char* second = end + 1;
    const long y = std::strtol(second, &end, 10);
    if (end == second) return false;
    if (x < 0 || y < 0 || x > 16384 || y > 16384) return false;
    *a = static_cast<int>(x);
    *b = static_cast<int>(y);
    return true;
}

// Null is no error here: Parse then asks the callback for the control.
CControlUI* CreateKnown(const char* tag) {
    if (strcasecmp(tag, "VerticalLayout") == 0) return new CVerticalLayoutUI;
    if (strcasecmp(tag, "Container") == 0) return new CContainerUI;
    if (strcasecmp(tag, "Label") == 0 || strcasecmp(tag, "Text") == 0) return new CLabelUI;
    if (strcasecmp(tag, "Control") == 0) return new CControlUI;
    return nullptr;
}

// Controls nest at most this deep; a deeper layout is refused rather than walked recursively.
constexpr int kMaxDepth = 64;

// Builds controls for the element children of node, not for node itself. With a parent, the
// controls go to parent->Add and the result is null; without one, the first control is returned
// for the caller to own.
CControlUI* Parse(const pugi::xml_node& node, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                  CContainerUI* parent, int depth, std::string* error) {
    if (depth > kMaxDepth) {
        *error = "layout nested too deeply";
        return nullptr;
    }
    CControlUI* first = nullptr;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const char* tag = child.name();
        // These tags hold settings rather than controls, so they must not reach the callback as
        // unknown tags.
        if (strcasecmp(tag, "Font") == 0 || strcasecmp(tag, "Image") == 0 || strcasecmp(tag, "Default") == 0)
            continue;
        CControlUI* control = CreateKnown(tag);
        if (!control && callback) control = callback->CreateControl(W(tag).c_str());
        if (!control) continue;  // a tag nobody knows is skipped
        // Children are built before this control's own attributes are set, and both happen before
        // it joins its parent. The nested result is dropped because the children have already been
        // added to container.
        if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
            Parse(child, callback, manager, container, depth + 1, error);
        }
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
            control->SetAttribute(W(a.name()).c_str(), W(a.value()).c_str());
        }
        if (parent) {
            parent->Add(control);
        } else if (!first) {
            first = control;
        } else {
            delete control;  // one root only
        }
    }
    return first;
}

}  // namespace

void RegisterResource(const ResourceEntry& entry) { Resources().push_back(entry); }

// The first entry registered wins when two share a type and number. The result points into the
// vector, so a later RegisterResource can leave it dangling.
const ResourceEntry* FindResource(int id, const char* type) {
    for (const ResourceEntry& e : Resources()) {
        if (e.id == id && strcasecmp(e.type, type) == 0) return &e;
    }
    return nullptr;
}

CControlUI* CDialogBuilder::Create(const CDuiString& skin, int resourceType, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    // Type 3 takes skin as a resource number; any other type takes it as a file path. Text that is
    // no number gives 0 and looks up resource 0.
    if (resourceType == 3) {
        const int id = static_cast<int>(std::wcstol(skin.GetData(), nullptr, 10));
        const ResourceEntry* res = FindResource(id, "xml");
        if (!res) {
            m_error = "resource XML " + std::to_string(id) + " not found";
            return nullptr;
        }
        return CreateFromText(reinterpret_cast<const char*>(res->data), res->size, pCallback, pManager, pParent);
    }
    const std::string path = ToUtf8(skin.str());
    std::vector<char> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() < (1u << 20)) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    } else {
        m_error = "cannot open " + path;
        return nullptr;
    }
    return CreateFromText(data.data(), data.size(), pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::CreateFromText(const char* data, std::size_t size, IDialogBuilderCallback* pCallback,
                                           CPaintManagerUI* pManager, CControlUI* pParent) {
    pugi::xml_document doc;
    const pugi::xml_parse_result ok = doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!ok) {
        m_error = std::string("layout does not parse: ") + ok.description();
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        m_error = "layout is empty";
        return nullptr;
    }
    // Runs before Parse, so fonts are registered by the time controls receive their attributes.
    // Under any other root name these settings are skipped, but the children are still built.
    if (pManager && strcasecmp(root.name(), "Window") == 0) {
        int cx = 0, cy = 0;
        for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            // A malformed pair matches none of the branches, so the manager keeps the value it
            // had.
            if (strcasecmp(name, "size") == 0 && ParsePair(a.value(), &cx, &cy)) {
                pManager->SetInitSize(cx, cy);
            } else if (strcasecmp(name, "mininfo") == 0 && ParsePair(a.value(), &cx, &cy)) {
                pManager->SetMinInfo(cx, cy);
            } else if (strcasecmp(name, "maxinfo") == 0 && ParsePair(a.value(), &cx, &cy)) {
                pManager->SetMaxInfo(cx, cy);
            } else if (strcasecmp(name, "bktrans") == 0) {
                pManager->SetBackgroundTransparent(std::strcmp(a.value(), "true") == 0);
            }
        }
        for (pugi::xml_node font = root.child("Font"); font; font = font.next_sibling("Font")) {
            const std::wstring face = W(font.attribute("name").value());
            const int fontSize = font.attribute("size").as_int(12);
            const bool bold = std::strcmp(font.attribute("bold").value(), "true") == 0;
            const bool underline = std::strcmp(font.attribute("underline").value(), "true") == 0;
            const bool italic = std::strcmp(font.attribute("italic").value(), "true") == 0;
            pManager->AddFont(face.c_str(), fontSize, bold, underline, italic);
            if (std::strcmp(font.attribute("default").value(), "true") == 0)
                pManager->SetDefaultFont(face.c_str(), fontSize, bold, underline, italic);
        }
    }
    auto* parent = pParent ? static_cast<CContainerUI*>(pParent->GetInterface(L"Container")) : nullptr;
    CControlUI* first = Parse(root, pCallback, pManager, parent, 0, &m_error);
    // Parse returns null by design when it has a parent, so only the parentless case can fail
    // here.
    if (!first && !parent) {
        if (m_error.empty()) m_error = "layout has no control";
        return nullptr;
    }
    return parent ? pParent : first;
}

}  // namespace kit

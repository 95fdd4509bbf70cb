// Any bytes as a skin layout: built with the effect window's own control factory, laid out and
// painted onto a small canvas, then released.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "app/gift_effect_wnd.h"
#include "kit/canvas.h"
#include "kit/control.h"
#include "kit/dialog_builder.h"
#include "kit/paint_manager.h"
#include "stage/gift_effect_ui.h"

namespace {

// The controls the effect window makes for tags the kit does not know.
class Factory : public kit::IDialogBuilderCallback {
public:
    kit::CControlUI* CreateControl(const wchar_t* pstrClass) override {
        if (pstrClass && kit::CDuiString(pstrClass).CompareNoCase(L"GiftEffect") == 0) return new CGiftEffectUI;
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::CPaintManagerUI manager;
    Factory factory;
    kit::CDialogBuilder builder;
    kit::CControlUI* root =
        builder.CreateFromText(reinterpret_cast<const char*>(data), size, &factory, &manager, nullptr);
    if (!root) return 0;
    root->SetPos(CDuiRect(0, 0, 100, 70));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 70);
    {
        kit::Canvas canvas(surface);
        root->DoPaint(&canvas, CDuiRect(0, 0, 100, 70));
    }
    cairo_surface_destroy(surface);
    delete root;
    return 0;
}

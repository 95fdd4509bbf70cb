#include "fuzz/fuzz_stage.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effects/effect_pictures.h"
#include "kit/dui_string.h"
#include "kit/paint_manager.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "resources/resources.h"

namespace fuzz_support {

namespace {

void WriteSolidPng(const std::string& path, int w, int h, std::uint32_t argb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[y * stride + x] = argb;
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

std::string MakeSkin() {
    char tmpl[] = "/tmp/giftfx-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    const std::string root = tmpl;
    std::string dir = root;
    for (const char* part : {"/SkinRes", "/RoomRes", "/gifteffect"}) {
        dir += part;
        ::mkdir(dir.c_str(), 0700);
    }
    // Half-transparent pictures, small enough that a frame stays cheap; an avatar beside them.
    std::uint32_t colour = 0x80402010;
    for (const auto& set : effect_pictures::kPictureSets) {
        for (const auto* list : {&set.images, &set.lights}) {
            for (const wchar_t* name : *list) {
                std::string file = kit::ToUtf8(name);
                for (char& c : file) {
                    if (c == '\\') c = '/';
                }
                WriteSolidPng(root + "/" + file, 24, 18, colour);
                colour += 0x00050301;
            }
        }
    }
    WriteSolidPng(root + "/avatar.png", 16, 16, 0xFF336699);
    return root;
}

}  // namespace

const std::string& SkinRoot() {
    // Never destroyed, so the clean-up at exit still finds it.
    static const std::string* root = [] {
        auto* made = new std::string(MakeSkin());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(SkinRoot(), ec);
        });
        return made;
    }();
    return *root;
}

void UseUtf8Locale() {
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
}

Stage* Stage::s_current = nullptr;

Stage::Stage() {
    static const bool once = [] {
        UseUtf8Locale();
        platform::SetLogEnabled(false);
        RegisterAppResources();
        return true;
    }();
    (void)once;
    kit::CPaintManagerUI::SetPlatform(kit::KitPlatform{&clock, &loop, &backend});
    kit::CPaintManagerUI::SetResourcePath(kit::FromUtf8(SkinRoot()).c_str());
    s_current = this;
    CGiftEffectWnd::SetFinalHook(&Stage::OnFinal);
    m_wnd = new CGiftEffectWnd();
    m_hwnd = m_wnd->Create(0, L"", 0x0000080B, 0x00020080, 0, 0, 0, 0);
    if (!m_hwnd) std::abort();
    m_wnd->ShowWindow(true, true);
    loop.RunPending();
}

Stage::~Stage() {
    if (m_wnd) m_wnd->DestroyWindow();
    loop.RunPending();
    CGiftEffectWnd::SetFinalHook(nullptr);
    kit::CPaintManagerUI::SetPlatform(kit::KitPlatform{});
    kit::CPaintManagerUI::RemoveAllImages();
    s_current = nullptr;
}

void Stage::OnFinal() {
    if (s_current) s_current->m_wnd = nullptr;
}

void Stage::SendCopyData(std::uint32_t wParam, const std::uint8_t* data, std::size_t size) {
    // As the host link delivers it: a private copy with a NUL after the bytes.
    std::vector<std::uint8_t> copy(size + 1, 0);
    if (size > 0) std::memcpy(copy.data(), data, size);
    platform::COPYDATASTRUCT cds;
    cds.dwData = 0;
    cds.cbData = static_cast<std::uint32_t>(size);
    cds.lpData = copy.data();
    loop.SendMessage(m_hwnd, platform::WM_COPYDATA, wParam, reinterpret_cast<platform::LPARAM>(&cds));
}

void Stage::Run(int frames) {
    loop.RunPending();
    for (int i = 0; i < frames && m_wnd; ++i) {
        clock.AdvanceMs(40);
        loop.RunPending();
    }
}

}  // namespace fuzz_support

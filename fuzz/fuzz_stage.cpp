#include "fuzz/fuzz_stage.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effects/effect_factory.h"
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
    for (const PictureSet& set : PictureSets()) {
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

Stage::Stage() {
    static const bool once = [] {
        UseUtf8Locale();
        platform::SetLogEnabled(false);
        RegisterAppResources();
        return true;
    }();
    (void)once;
    StartupOptions options;
    options.resourcePath = kit::FromUtf8(SkinRoot());
    options.publish = false;
    m_run = std::make_unique<EffectWindowRun>(kit::KitPlatform{&clock, &loop, &backend}, options);
    if (!m_run->Shown()) std::abort();
    loop.RunPending();
}

Stage::~Stage() {
    m_run->Close();
    loop.RunPending();
    m_run.reset();
    kit::CPaintManagerUI::RemoveAllImages();
}

void Stage::SendCopyData(std::uint32_t wParam, const std::uint8_t* data, std::size_t size) {
    // As the host link delivers it: a private copy with a NUL after the bytes.
    std::vector<std::uint8_t> copy(size + 1, 0);
    if (size > 0) std::memcpy(copy.data(), data, size);
    platform::COPYDATASTRUCT cds;
    cds.dwData = 0;
    cds.cbData = static_cast<std::uint32_t>(size);
    cds.lpData = copy.data();
    loop.SendMessage(Hwnd(), platform::WM_COPYDATA, wParam, reinterpret_cast<platform::LPARAM>(&cds));
}

void Stage::Run(int frames) {
    loop.RunPending();
    for (int i = 0; i < frames && Window(); ++i) {
        clock.AdvanceMs(40);
        loop.RunPending();
    }
}

}  // namespace fuzz_support

#include "tests/support/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/host_link.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "platform/messages.h"
#include "resources/resources.h"

namespace testing_support {

Harness::Harness(const std::string& root) {
    // A name that is not under the resource path is tried as a path of its own, relative to the
    // current folder: work from the fixture's folder so that nothing outside it stands in.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) m_cwd = cwd;
    if (chdir(root.c_str()) != 0) m_cwd.clear();
    RegisterAppResources();
    kit::CPaintManagerUI::RemoveAllImages();
    m_root = kit::FromUtf8(root);
    loop.SetDispatchObserver([this](platform::WindowId, std::uint32_t msg, platform::WPARAM, platform::LPARAM) {
        if (msg == platform::WM_PAINT) {
            PaintLog p;
            p.tick = ticks;
            p.ms = clock.NowMs();
            paints.push_back(p);
        }
    });
    backend.SetFrameSink([this](platform::WindowId, const platform::FrameView& f, const platform::Rect&) {
        if (!keepFrames) return;
        std::vector<std::uint32_t> px(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
        for (int y = 0; y < f.height; ++y)
            std::memcpy(px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width),
                        f.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.stride),
                        static_cast<std::size_t>(f.width) * 4);
        frames.push_back(std::move(px));
    });
}

Harness::~Harness() {
    m_run.reset();
    loop.SetDispatchObserver(nullptr);
    kit::CPaintManagerUI::RemoveAllImages();
    if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0) m_cwd.clear();
}

void Harness::Start(const std::string& commandLine) {
    StartupOptions options;
    options.firstText = kit::FromUtf8(commandLine);
    options.resourcePath = m_root;
    options.publish = false;
    options.frameTickSeam = [this] { ++ticks; };
    m_run = std::make_unique<EffectWindowRun>(kit::KitPlatform{&clock, &loop, &backend}, options);
    m_hwnd = m_run->Hwnd();
    // Set before the first paint, which the loop delivers.
    if (CGiftEffectWnd* wnd = m_run->Window()) wnd->GetPaintManager().SetDrawObserverSeam(this);
}

void Harness::Send(const std::string& text) { SendCopyData(loop, m_hwnd, 0, 0, text.c_str(), text.size() + 1); }

void Harness::SendClear() { loop.SendMessage(m_hwnd, platform::WM_COPYDATA, 1, 0); }

CGiftEffectWnd& Harness::OpenWindow() const {
    CGiftEffectWnd* wnd = Window();
    if (!wnd) {
        std::fputs("harness: the effect window is closed where the test expects it open\n", stderr);
        std::abort();
    }
    return *wnd;
}

bool Harness::Visible() const { return m_hwnd && backend.IsVisible(m_hwnd); }

bool Harness::RunUntilHidden() {
    // Let the first paint and any queued texts happen first.
    loop.RunPending();
    return loop.RunUntil([this] { return Closed() || !Visible(); }) && !Closed();
}

int Harness::RunToExit() { return loop.Run(); }

void Harness::OnDraw(const kit::DrawRecord& record) {
    if (paints.empty()) paints.push_back(PaintLog{});
    paints.back().draws.push_back(record);
}

const kit::TImageInfo* Harness::Image(const std::wstring& name) const {
    return kit::CPaintManagerUI::GetImageCache().Get(name);
}

std::vector<kit::DrawRecord> Harness::BlitsOf(const PaintLog& p, const std::wstring& name) const {
    std::vector<kit::DrawRecord> out;
    const kit::TImageInfo* info = Image(name);
    if (!info) return out;
    for (const kit::DrawRecord& r : p.draws) {
        if (r.image == info->hBitmap) out.push_back(r);
    }
    return out;
}

namespace {

// Every folder TempDir made is removed when the test process ends, however its test ended.
// (Children forked by tests leave with _exit and so never run this.)
struct TempFolders {
    std::vector<std::string> paths;
    ~TempFolders() {
        for (const std::string& path : paths) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

}  // namespace

std::string TempDir() {
    static TempFolders made;
    char tmpl[] = "/tmp/giftfx-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) return "/tmp";
    made.paths.emplace_back(d);
    return d;
}

}  // namespace testing_support

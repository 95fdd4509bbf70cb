/*
 * Runs a real effect window against the virtual clock and the headless backend, and logs what it
 * paints. The constructor hooks the loop and the backend, Start creates the window and hooks its
 * paint manager, and from then on each WM_PAINT opens a log that OnDraw fills. The current folder
 * and the picture cache are shared by the whole process, so two harnesses alive at once would
 * disturb each other.
 */
#include "tests/support/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/host_link.h"
#include "kit/dui_string.h"
#include "kit/image_cache.h"
#include "kit/paint_manager.h"
#include "platform/messages.h"
#include "resources/resources.h"

namespace testing_support {

Harness::Harness(const std::string& root,
                 std::function<std::unique_ptr<CEffectBase>(int, CPaintManagerUI*, CControlUI*)> extraEffects)
    : m_extraEffects(std::move(extraEffects)) {
    // A name that is not under the resource path is tried as a path of its own, relative to the
    // current folder: work from the fixture's folder so that nothing outside it stands in.
    std::error_code ec;
    m_cwd = std::filesystem::current_path(ec);
    std::filesystem::current_path(std::filesystem::u8path(root), ec);
    // An empty m_cwd tells the destructor that the folder was never changed and there is nothing
    // to restore.
    if (ec) m_cwd.clear();
    RegisterAppResources();
    // The cache outlives a harness, so pictures loaded from another root could otherwise answer to
    // the same names here.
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
        // Rows are packed to the frame's width, without the stride's padding: pixel (x, y) of a
        // kept frame is at y * width + x.
        std::vector<std::uint32_t> px(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
        for (int y = 0; y < f.height; ++y)
            std::memcpy(px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width),
                        f.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.stride),
                        static_cast<std::size_t>(f.width) * 4);
        frames.push_back(std::move(px));
    });
}

Harness::~Harness() {
    // The run holds pointers to the clock, loop and backend and draws into this observer, so it
    // ends first, before the hooks and the cached pictures go.
    m_run.reset();
    loop.SetDispatchObserver(nullptr);
    kit::CPaintManagerUI::RemoveAllImages();
    std::error_code ec;
    if (!m_cwd.empty()) std::filesystem::current_path(m_cwd, ec);
}

void Harness::Start(const std::string& commandLine, bool redrawWholeFrames) {
    StartupOptions options;
    options.stage = stage;
    options.firstText = kit::FromUtf8(commandLine);
    options.resourcePath = m_root;
    options.publish = false;
    // This and extraEffects replace whatever the test put in those two fields of stage; its other
    // fields pass through unchanged.
    options.stage.onFrameTick = [this] { ++ticks; };
    options.stage.extraEffects = m_extraEffects;
    options.redrawWholeFrames = redrawWholeFrames;
    m_run = std::make_unique<EffectWindowRun>(kit::KitPlatform{&clock, &loop, &backend}, options);
    m_hwnd = m_run->Hwnd();
    // Set before the first paint, which the loop delivers.
    if (CGiftEffectWnd* wnd = m_run->Window()) wnd->GetPaintManager().SetDrawObserverSeam(this);
}

std::optional<platform::HostReply> Harness::Send(const std::string& text, platform::HostAnswer answer) {
    // Before Start there is no run, and the reply is the same as from a window that is closing.
    if (!m_run) return platform::HostReply::Closing;
    return m_run->Deliver(platform::HostMessage::Text(text.c_str(), text.size() + 1), std::move(answer));
}

std::optional<platform::HostReply> Harness::SendAnsweredOnArrival(const std::string& text) {
    if (!m_run) return platform::HostReply::Closing;
    platform::HostMessage message = platform::HostMessage::Text(text.c_str(), text.size() + 1);
    message.bAnswerOnArrival = true;
    return m_run->Deliver(std::move(message));
}

void Harness::SendClear() {
    if (m_run) m_run->Deliver(platform::HostMessage::Clear());
}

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
    // The wait also ends when the window closes, so Closed() is asked again: only a window that is
    // hidden but still open gives true.
    return loop.RunUntil([this] { return Closed() || !Visible(); }) && !Closed();
}

int Harness::RunToExit() { return loop.Run(); }

void Harness::OnDraw(const kit::DrawRecord& record) {
    // A draw that comes before any logged paint gets a log of its own, with tick 0 and time 0.
    if (paints.empty()) paints.push_back(PaintLog{});
    paints.back().draws.push_back(record);
}

const kit::TImageInfo* Harness::Image(const std::wstring& name) const {
    return kit::CPaintManagerUI::GetImageCache().Get(name);
}

std::vector<kit::DrawRecord> Harness::BlitsOf(const PaintLog& p, const std::wstring& name) const {
    std::vector<kit::DrawRecord> out;
    // Blits carry a bitmap handle, not a name, so the name is resolved through the cache as it is
    // now. An empty result can mean that the picture isn't cached as well as that it wasn't drawn.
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
    std::vector<std::filesystem::path> paths;
    ~TempFolders() {
        for (const std::filesystem::path& path : paths) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

}  // namespace

std::string TempDir() {
    // Built on the first call and destroyed at normal process exit, which is when the folders go.
    static TempFolders made;
    // A fresh folder under the system's temporary folder (/tmp, or %TEMP% on Windows).
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "giftfx-test-%08x", static_cast<unsigned>(entropy()));
        const std::filesystem::path dir = (ec ? std::filesystem::path(".") : base) / name;
        std::error_code failed;
        // create_directory gives false without an error when the folder already exists, so a name
        // in use leads to another draw and an old folder is never handed out as fresh.
        if (std::filesystem::create_directory(dir, failed) && !failed) {
            made.paths.push_back(dir);
            const std::u8string u8 = dir.generic_u8string();
            return std::string(u8.begin(), u8.end());
        }
    }
    // After 100 failed tries the current folder stands in. It is not added to made, so it isn't
    // deleted at exit.
    return ".";
}

}  // namespace testing_support

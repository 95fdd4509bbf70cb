#include "app/startup.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/host_link.h"
#include "platform/locale_text.h"
#include "platform/shared_memory.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/termination.h"

namespace {

// The window style sets no bit of the high word: an overlapped window, not yet visible. The kit
// clears the caption and sizes the window from the skin layout during creation.
constexpr std::uint32_t EFFECT_WND_STYLE = 0x0000080B;
// WS_EX_STATICEDGE | WS_EX_TOOLWINDOW: the tool window keeps the overlay off the taskbar.
constexpr std::uint32_t EFFECT_WND_EX_STYLE = 0x00020000 | 0x00000080;

}  // namespace

namespace {

// Another instance holds the lock. Its text must not be lost: hand it on as a host text, or, while
// the running instance is going away (it answers closing, or nobody listens), wait for the lock
// and become the instance. True when this process became the instance.
bool HandOnOrTakeOver(const std::wstring& sCommandLine, std::uint32_t published) {
    const std::string bytes = platform::WideToLocale(sCommandLine);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::uint32_t answer = 0;
        std::string error;
        const platform::HandOnResult r = platform::HandTextOn(bytes, &answer, &error);
        if (r == platform::HandOnResult::Answered) {
            const char* words = platform::HostReplyText(answer);
            platform::Log("another instance runs; text handed on, answered %u", answer);
            if (answer != static_cast<std::uint32_t>(platform::HostReply::Accepted))
                std::fprintf(stderr, "giftfx: the running instance answered: %s\n", words ? words : "?");
            return false;
        }
        if (r == platform::HandOnResult::Failed) platform::Log("hand-on failed: %s", error.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (platform::RegisterInstance(published)) {
            platform::Log("took over from an instance that was going away");
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "giftfx: another instance runs and could not be handed the text\n");
            return false;
        }
    }
}

}  // namespace

std::wstring CommandLineTail(int argc, char** argv) {
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    std::string tail;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1) tail += ' ';
        tail += args[i];
    }
    return platform::ArgumentToWide(tail);
}

EffectWindowRun::EffectWindowRun(const kit::KitPlatform& platform, const StartupOptions& options) {
    // The resource path must be set before the window is created: the kit builds its controls then.
    kit::CPaintManagerUI::SetPlatform(platform);
    kit::CPaintManagerUI::SetInstance(nullptr);
    if (options.resourcePath.empty())
        kit::CPaintManagerUI::SetResourcePath((kit::CPaintManagerUI::GetInstancePath() + L"..").GetData());
    else
        kit::CPaintManagerUI::SetResourcePath(options.resourcePath.c_str());

    StageOptions stage = options.stage;
    // The skin's gifts from files are read once, before the first text is played.
    if (!stage.fileGifts) {
        stage.fileGifts = std::make_shared<const GiftManifest>(
            ReadGiftManifest(GiftManifestPath(kit::CPaintManagerUI::GetResourcePath().GetData())));
    }
    auto* pFrame = new CGiftEffectWnd(options.firstText, std::move(stage));
    const kit::HWND hWnd = pFrame->Create(0, L"", EFFECT_WND_STYLE, EFFECT_WND_EX_STYLE, 0, 0, 0, 0);
    if (!hWnd) {
        std::fprintf(stderr, "giftfx: the effect window could not be created\n");
        delete pFrame;
        m_nExitCode = 2;
        return;
    }
    m_hWnd = hWnd;
    pFrame->GetPaintManager().SetRedrawWhole(options.redrawWholeFrames);
    if (options.publish) {
        // The host is given the backend's own number for the window (a real HWND on Windows).
        m_nPublished = platform.backend ? platform.backend->NativeHandle(hWnd) : hWnd;
        if (!platform::RegisterInstance(m_nPublished) &&
            !HandOnOrTakeOver(options.firstText.value_or(std::wstring()), m_nPublished)) {
            pFrame->DestroyWindow();  // discards the window and its object
            return;
        }
        m_bRegistered = true;
        if (platform.loop && platform.backend) {
            m_hostLink = platform::HostLink::Start(
                *platform.loop, *platform.backend, m_nPublished,
                [this](platform::HostMessage message, platform::HostAnswer answer) {
                    return Deliver(std::move(message), std::move(answer));
                },
                [this] { return Status(); });
        }
        // From the moment the window decides to close, a new instance can take over at once.
        pFrame->SetClosingHandler([this] { Withdraw(); });
        platform::InstallTerminationHandler(*platform.loop, [hWnd](int sig) {
            platform::Log("signal %d: closing", sig);
            kit::PostMessage(hWnd, platform::WM_CLOSE, 0, 0);
        });
    }
    pFrame->ShowWindow(true, true);
    m_bShown = true;
}

EffectWindowRun::~EffectWindowRun() {
    Close();
    StopHostLink();
    kit::CPaintManagerUI::SetPlatform(kit::KitPlatform{});
}

CGiftEffectWnd* EffectWindowRun::Window() const {
    // The kit forgets the handle when the window is destroyed, before the window deletes itself.
    return m_hWnd ? static_cast<CGiftEffectWnd*>(kit::CWindowWnd::FromHandle(m_hWnd)) : nullptr;
}

void EffectWindowRun::Close() {
    if (CGiftEffectWnd* pFrame = Window()) pFrame->DestroyWindow();
}

std::optional<platform::HostReply> EffectWindowRun::Deliver(platform::HostMessage message, platform::HostAnswer answer) {
    // The window is gone, or going: nothing sent now can be played by this instance.
    CGiftEffectWnd* pFrame = Window();
    if (!pFrame) return platform::HostReply::Closing;
    return pFrame->OnHostMessage(std::move(message), std::move(answer));
}

platform::HostStatus EffectWindowRun::Status() const {
    const CGiftEffectWnd* pFrame = Window();
    return pFrame ? pFrame->Status() : platform::HostStatus{};
}

void EffectWindowRun::Withdraw() {
    if (m_hostLink) m_hostLink->CloseDoor();
    if (m_bRegistered) platform::UnregisterInstance(m_nPublished);
    m_bRegistered = false;
}

void EffectWindowRun::StopHostLink() { m_hostLink.reset(); }

int EffectWindowRun::RunMessageLoop() {
    if (!m_bShown) return m_nExitCode;
    const int code = kit::CPaintManagerUI::MessageLoop();
    StopHostLink();
    platform::Log("exit code=%d", code < 0 ? 0 : code);
    return 0;
}

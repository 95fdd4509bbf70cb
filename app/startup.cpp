#include "app/startup.h"

#include <cstdio>

#include "app/gift_effect_wnd.h"
#include "app/host_link.h"
#include "app/locale_text.h"
#include "app/shared_memory.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/posix/termination.h"

std::wstring CommandLineTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return LocaleToWide(tail.data(), tail.size(), false);
}

int GiftEffectMain(const std::wstring& sCommandLine, const StartupOptions& options) {
    const kit::CDuiString sCommand(sCommandLine);
    kit::CPaintManagerUI::SetInstance(nullptr);
    kit::CPaintManagerUI::SetResourcePath((kit::CPaintManagerUI::GetInstancePath() + L"..").GetData());

    auto* pFrame = new CGiftEffectWnd();
    pFrame->m_queCommands.push_back(sCommand);
    platform::Log("received source=cmdline chars=%zu", sCommandLine.size());

    const kit::HWND hWnd = pFrame->Create(0, L"", 0x0000080B, 0x00020080, 0, 0, 0, 0);
    if (!hWnd) {
        std::fprintf(stderr, "giftfx: the effect window could not be created\n");
        delete pFrame;
        return 2;
    }
    if (options.publish && !RegisterInstance(hWnd)) {
        platform::Log("another instance runs; exiting");
        pFrame->DestroyWindow();  // discards the window and its object
        return 0;
    }
    platform::EventLoop& loop = *kit::CPaintManagerUI::GetPlatform().loop;
    if (options.publish) {
        StartHostLink(loop, hWnd);
        platform::InstallTerminationHandler(loop, [hWnd](int sig) {
            platform::Log("signal %d: closing", sig);
            kit::PostMessage(hWnd, platform::WM_CLOSE, 0, 0);
        });
    }
    pFrame->ShowWindow(true, true);
    const int code = kit::CPaintManagerUI::MessageLoop();
    if (options.publish) StopHostLink();
    platform::Log("exit code=%d", code < 0 ? 0 : code);
    return 0;
}

#include "app/gift_effect_wnd.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "app/gift_command.h"
#include "app/locale_text.h"
#include "platform/log.h"

CGiftEffectWnd::~CGiftEffectWnd() = default;

const wchar_t* CGiftEffectWnd::GetWindowClassName() const { return L"CGiftEffectWnd"; }

void CGiftEffectWnd::InitWindow() { CenterWindow(); }

CDuiString CGiftEffectWnd::GetSkinFolder() { return CDuiString(L""); }

CDuiString CGiftEffectWnd::GetSkinFile() {
    CDuiString s;
    s.Format(L"%d", 129);
    return s;
}

kit::UILIB_RESOURCETYPE CGiftEffectWnd::GetResourceType() const { return kit::UILIB_RESOURCE; }

kit::CControlUI* CGiftEffectWnd::CreateControl(const wchar_t* pstrClass) {
    if (pstrClass && CDuiString(pstrClass).CompareNoCase(L"GiftEffect") == 0) return new CGiftEffectUI;
    return WindowImplBase::CreateControl(pstrClass);
}

void CGiftEffectWnd::Notify(kit::TNotifyUI& msg) {
    if (msg.sType.CompareNoCase(L"windowinit") != 0) return;
    m_pEffectUI = FindStage();
    if (!m_pEffectUI || m_queCommands.empty()) return;
    const bool rejected = ProcessGiftCommand(m_queCommands.front());
    m_queCommands.pop_front();
    // The first command can't be played: the process ends.
    if (rejected) PostMessage(platform::WM_CLOSE, 0, 0);
}

CGiftEffectUI* CGiftEffectWnd::FindStage() {
    kit::CControlUI* pControl = m_PaintManager.FindControl(L"effectlab");
    return pControl ? static_cast<CGiftEffectUI*>(pControl->GetInterface(L"GiftEffectUI")) : nullptr;
}

void CGiftEffectWnd::BringToFront() {
    const HWND hForeWnd = kit::GetForegroundWindow();
    const std::uint32_t dwForeID = kit::GetWindowThreadProcessId(hForeWnd, nullptr);
    const std::uint32_t dwCurID = kit::GetCurrentThreadId();
    kit::AttachThreadInput(dwCurID, dwForeID, true);
    kit::ShowWindow(m_hWnd, kit::SW_SHOWNORMAL);
    kit::SetWindowPos(m_hWnd, kit::HWND_TOPMOST, 0, 0, 0, 0, kit::SWP_NOMOVE | kit::SWP_NOSIZE);
    kit::SetForegroundWindow(m_hWnd);
    kit::AttachThreadInput(dwCurID, dwForeID, false);
}

bool CGiftEffectWnd::ProcessGiftCommand(const CDuiString& sCommand) {
    BringToFront();
    const ParsedGiftCommand parsed = ParseGiftCommand(sCommand.str());
    if (!parsed.enoughFields) {
        platform::Log("rejected reason=too-few-fields");
        return true;
    }
    const GiftRequest& request = parsed.request;
    if (!m_pEffectUI) {
        platform::Log("rejected reason=no-stage");
        return true;
    }
    for (const GiftRequest& r : m_vecRequests) {
        if (r.m_nKey2 == request.m_nKey2 && r.m_nKey3 == request.m_nKey3 && r.m_nKey1 == request.m_nKey1) {
            platform::Log("rejected reason=duplicate-key key=%d,%d,%d", request.m_nKey1, request.m_nKey2,
                          request.m_nKey3);
            return true;
        }
    }
    m_vecRequests.push_back(request);
    platform::Log("accepted kind=%d key=%d,%d,%d variant=%d", parsed.nKind, request.m_nKey1, request.m_nKey2,
                  request.m_nKey3, request.m_nVariant);
    m_pEffectUI->AddEffect(parsed.nKind, request);
    return false;
}

void CGiftEffectWnd::OnCopyData(WPARAM wParam, LPARAM lParam) {
    if (wParam == 1) {
        platform::Log("received clear");
        if (m_pEffectUI) {
            m_pEffectUI->ClearEffects();
            ArmIdleTimer();
        }
        return;
    }
    const auto* pCopyData = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
    if (!pCopyData || pCopyData->cbData == 0 || !pCopyData->lpData) return;
    const char* bytes = static_cast<const char*>(pCopyData->lpData);
    const void* nul = std::memchr(bytes, 0, pCopyData->cbData);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : pCopyData->cbData;
    // A byte that can't be converted becomes U+FFFD; the rest of the text stays.
    m_queCommands.emplace_back(LocaleToWide(bytes, len, false));
    PostMessage(WM_GIFT_COMMAND, 0, 0);
}

void CGiftEffectWnd::ArmIdleTimer() {
    if (!m_pEffectUI || m_pEffectUI->m_bPlaying || m_bIdleTimer) return;
    kit::SetTimer(m_hWnd, IDT_IDLE_EXIT, IDLE_EXIT_PERIOD_MS, nullptr);
    m_bIdleTimer = true;
    m_nIdleTicks = 0;
    platform::Log("idle armed");
}

void CGiftEffectWnd::OnGiftCommand() {
    if (m_queCommands.empty()) return;
    const bool rejected = ProcessGiftCommand(m_queCommands.front());
    if (!rejected && m_bIdleTimer) {
        kit::KillTimer(m_hWnd, IDT_IDLE_EXIT);
        m_bIdleTimer = false;
        platform::Log("idle stopped");
    }
    m_queCommands.pop_front();
}

LRESULT CGiftEffectWnd::HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == platform::WM_NCLBUTTONDBLCLK) return 0;
    if (uMsg == platform::WM_TIMER && wParam == IDT_IDLE_EXIT) {
        if (m_nIdleTicks == 10) {
            platform::Log("idle closing");
            PostMessage(platform::WM_CLOSE, 0, 0);
            m_bIdleTimer = false;
            m_nIdleTicks = 0;
        } else {
            ++m_nIdleTicks;
        }
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CGiftEffectWnd::HandleCustomMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
        case WM_EFFECT_FINISHED:
            if (m_pEffectUI) m_pEffectUI->OnEffectFinished();
            ArmIdleTimer();
            break;
        case platform::WM_COPYDATA:
            OnCopyData(wParam, lParam);
            return 0;
        case WM_GIFT_COMMAND:
            OnGiftCommand();
            break;
        default:
            break;
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CGiftEffectWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
    kit::PostQuitMessage(0);
}

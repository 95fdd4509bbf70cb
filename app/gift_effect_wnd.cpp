#include "app/gift_effect_wnd.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "app/gift_command.h"
#include "app/locale_text.h"
#include "platform/log.h"

using platform::HostReply;

void (*CGiftEffectWnd::s_replyHook)(std::uint64_t, HostReply) = nullptr;
std::function<void()> CGiftEffectWnd::s_closingHook;

CGiftEffectWnd::~CGiftEffectWnd() {
    // Texts never processed: their senders learn that this instance is gone.
    while (!m_queCommands.empty()) PopFront(HostReply::Closing);
}

void CGiftEffectWnd::PopFront(HostReply reply) {
    const std::uint64_t nTicket = m_queCommands.front().nTicket;
    m_queCommands.pop_front();
    if (nTicket != 0 && s_replyHook) s_replyHook(nTicket, reply);
}

void CGiftEffectWnd::EnterClosing() {
    if (m_bClosing) return;
    m_bClosing = true;
    if (s_closingHook) s_closingHook();
}

void CGiftEffectWnd::BeginClosing() {
    if (m_bClosing) return;
    EnterClosing();
    PostMessage(platform::WM_CLOSE, 0, 0);
}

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
    const HostReply reply = ProcessCommand(m_queCommands.front().sText);
    PopFront(reply);
    // The first command can't be played: the process ends.
    if (reply != HostReply::Accepted) BeginClosing();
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
    return ProcessCommand(sCommand) != HostReply::Accepted;
}

HostReply CGiftEffectWnd::ProcessCommand(const CDuiString& sCommand) {
    BringToFront();
    const ParsedGiftCommand parsed = ParseGiftCommand(sCommand.str());
    if (!parsed.enoughFields) {
        platform::Log("rejected reason=too-few-fields");
        return HostReply::RejectedTooFewFields;
    }
    const GiftRequest& request = parsed.request;
    if (!m_pEffectUI) {
        platform::Log("rejected reason=no-stage");
        return HostReply::RejectedNotReady;
    }
    for (const GiftRequest& r : m_vecRequests) {
        if (r.m_nKey2 == request.m_nKey2 && r.m_nKey3 == request.m_nKey3 && r.m_nKey1 == request.m_nKey1) {
            platform::Log("rejected reason=duplicate-key key=%d,%d,%d", request.m_nKey1, request.m_nKey2,
                          request.m_nKey3);
            return HostReply::RejectedDuplicateKey;
        }
    }
    m_vecRequests.push_back(request);
    platform::Log("accepted kind=%d key=%d,%d,%d variant=%d", parsed.nKind, request.m_nKey1, request.m_nKey2,
                  request.m_nKey3, request.m_nVariant);
    m_pEffectUI->AddEffect(parsed.nKind, request);
    return HostReply::Accepted;
}

LRESULT CGiftEffectWnd::OnCopyData(WPARAM wParam, LPARAM lParam) {
    if (wParam == 1) {
        platform::Log("received clear");
        if (m_pEffectUI) {
            m_pEffectUI->ClearEffects();
            ArmIdleTimer();
        }
        return static_cast<LRESULT>(HostReply::Accepted);
    }
    if (m_bClosing) {
        platform::Log("refused reason=closing");
        return static_cast<LRESULT>(HostReply::Closing);
    }
    const auto* pCopyData = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
    // No text at all: one empty field.
    if (!pCopyData || pCopyData->cbData == 0 || !pCopyData->lpData) {
        return static_cast<LRESULT>(HostReply::RejectedTooFewFields);
    }
    const char* bytes = static_cast<const char*>(pCopyData->lpData);
    const void* nul = std::memchr(bytes, 0, pCopyData->cbData);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : pCopyData->cbData;
    // A byte that can't be converted becomes U+FFFD; the rest of the text stays.
    const std::uint64_t nTicket = ++m_nLastTicket;
    m_queCommands.emplace_back(CDuiString(LocaleToWide(bytes, len, false)), nTicket);
    PostMessage(WM_GIFT_COMMAND, 0, 0);
    return static_cast<LRESULT>(nTicket);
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
    // Taken now, the text would be lost with the window: its sender is told to start a new one.
    if (m_bClosing) {
        platform::Log("refused reason=closing");
        PopFront(HostReply::Closing);
        return;
    }
    const HostReply reply = ProcessCommand(m_queCommands.front().sText);
    if (reply == HostReply::Accepted && m_bIdleTimer) {
        kit::KillTimer(m_hWnd, IDT_IDLE_EXIT);
        m_bIdleTimer = false;
        platform::Log("idle stopped");
    }
    PopFront(reply);
}

LRESULT CGiftEffectWnd::HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == platform::WM_NCLBUTTONDBLCLK) return 0;
    if (uMsg == platform::WM_CLOSE) EnterClosing();  // also one posted from outside (a signal)
    if (uMsg == platform::WM_TIMER && wParam == IDT_IDLE_EXIT) {
        if (m_nIdleTicks == 10) {
            platform::Log("idle closing");
            BeginClosing();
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
            bHandled = true;  // the result must reach the sender
            return OnCopyData(wParam, lParam);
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

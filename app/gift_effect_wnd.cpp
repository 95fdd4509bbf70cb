/*
 * Takes command texts through one queue and drives the stage with them. A host text is queued
 * together with the way to answer its sender, and a WM_GIFT_COMMAND is posted for it; that message
 * later processes the front text and answers through PopFront, so texts are handled in the order
 * they came. Until "windowinit" has looked up the stage, such messages are only counted. When the
 * stage falls idle a timer counts down to closing, and an accepted text stops it. m_bClosing is
 * set once and never reset; host texts arriving after that are refused.
 */
#include "app/gift_effect_wnd.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "app/gift_command.h"
#include "platform/locale_text.h"
#include "platform/log.h"
#include "resources/resources.h"

using platform::HostReply;

CGiftEffectWnd::CGiftEffectWnd(std::optional<std::wstring> firstText, StageOptions stage)
    : m_stageOptions(std::move(stage)) {
    // Queued before the window can receive "windowinit", which plays it.
    if (firstText) {
        m_queCommands.emplace_back(CDuiString(*firstText));
        platform::Log("received source=cmdline chars=%zu", firstText->size());
    }
}

CGiftEffectWnd::~CGiftEffectWnd() {
    // Texts never processed: their senders learn that this instance is gone.
    while (!m_queCommands.empty()) PopFront(HostReply::Closing);
}

void CGiftEffectWnd::PopFront(HostReply reply) {
    // The answer is moved out and the text removed before the call, so a handler that reaches the
    // window again finds the queue already advanced.
    const platform::HostAnswer answer = std::move(m_queCommands.front().answer);
    m_queCommands.pop_front();
    if (answer) answer(reply);
}

void CGiftEffectWnd::EnterClosing() {
    if (m_bClosing) return;
    // Set before the handler runs, so a handler that leads back here can't be called a second
    // time.
    m_bClosing = true;
    if (m_onClosing) m_onClosing();
}

void CGiftEffectWnd::BeginClosing() {
    if (m_bClosing) return;
    EnterClosing();
    // When this message arrives, HandleMessage calls EnterClosing again, which returns at once
    // because the flag is set.
    PostMessage(platform::WM_CLOSE, 0, 0);
}

const wchar_t* CGiftEffectWnd::GetWindowClassName() const { return L"CGiftEffectWnd"; }

void CGiftEffectWnd::InitWindow() { CenterWindow(); }

CDuiString CGiftEffectWnd::GetSkinFolder() { return CDuiString(L""); }

CDuiString CGiftEffectWnd::GetSkinFile() {
    CDuiString s;
    // The skin is a resource (see GetResourceType), so its "file" is the resource number written
    // in decimal.
    s.Format(L"%d", SKIN_LAYOUT_RESOURCE);
    return s;
}

kit::UILIB_RESOURCETYPE CGiftEffectWnd::GetResourceType() const { return kit::UILIB_RESOURCE; }

kit::CControlUI* CGiftEffectWnd::CreateControl(const wchar_t* pstrClass) {
    if (pstrClass && CDuiString(pstrClass).CompareNoCase(L"GiftEffect") == 0) return new CGiftEffectUI(m_stageOptions);
    return WindowImplBase::CreateControl(pstrClass);
}

void CGiftEffectWnd::Notify(kit::TNotifyUI& msg) {
    if (msg.sType.CompareNoCase(L"windowinit") != 0) return;
    m_bWindowInit = true;
    m_pEffectUI = FindStage();
    if (m_pEffectUI && !m_queCommands.empty()) {
        const HostReply reply = ProcessGiftCommand(m_queCommands.front().sText);
        PopFront(reply);
        // The first command can't be played: the process ends.
        if (reply != HostReply::Accepted) BeginClosing();
    }
    // Texts that came before the first paint are taken now, in the order they came.
    for (; m_nWaitingForInit > 0; --m_nWaitingForInit) PostMessage(WM_GIFT_COMMAND, 0, 0);
}

CGiftEffectUI* CGiftEffectWnd::FindStage() {
    kit::CControlUI* pControl = m_PaintManager.FindControl(L"effectlab");
    return pControl ? static_cast<CGiftEffectUI*>(pControl->GetInterface(L"GiftEffectUI")) : nullptr;
}

void CGiftEffectWnd::BringToFront() {
    const HWND hForeWnd = kit::GetForegroundWindow();
    const std::uint32_t dwForeID = kit::GetWindowThreadProcessId(hForeWnd, nullptr);
    const std::uint32_t dwCurID = kit::GetCurrentThreadId();
    // By the Win32 rules a background thread may be denied the foreground; sharing the foreground
    // thread's input state lifts that. The same pair of ids is detached at the end.
    kit::AttachThreadInput(dwCurID, dwForeID, true);
    kit::ShowWindow(m_hWnd, kit::SW_SHOWNORMAL);
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE: only the stacking order changes.
    kit::SetWindowPos(m_hWnd, kit::HWND_TOPMOST, 0, 0, 0, 0, kit::SWP_NOMOVE | kit::SWP_NOSIZE);
    kit::SetForegroundWindow(m_hWnd);
    kit::AttachThreadInput(dwCurID, dwForeID, false);
}

// The order of the checks decides what a text leaves behind. Too few fields or no stage returns
// before Insert, so the key stays free; from Insert on the key is recorded, whether the reply is
// Accepted or Busy.
HostReply CGiftEffectWnd::ProcessGiftCommand(const CDuiString& sCommand, Arrival arrival) {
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
    if (!m_acceptedKeys.Insert({request.m_nKey1, request.m_nKey2, request.m_nKey3})) {
        platform::Log("rejected reason=duplicate-key key=%d,%d,%d", request.m_nKey1, request.m_nKey2,
                      request.m_nKey3);
        return HostReply::RejectedDuplicateKey;
    }
    if (arrival == Arrival::Busy) {
        platform::Log("refused reason=busy key=%d,%d,%d backlog_ms=%lld", request.m_nKey1, request.m_nKey2,
                      request.m_nKey3, static_cast<long long>(m_pEffectUI->BacklogMs()));
        return HostReply::Busy;
    }
    // Tried before the overrun check: a request that joins the last one is accepted without that
    // check and without AddEffect.
    if (m_pEffectUI->JoinLast(parsed.nKind, request)) {
        platform::Log("accepted kind=%d key=%d,%d,%d variant=%d", parsed.nKind, request.m_nKey1, request.m_nKey2,
                      request.m_nKey3, request.m_nVariant);
        return HostReply::Accepted;
    }
    // A Taken text skips this check, since its sender has already been told it was accepted.
    if (arrival != Arrival::Taken && m_pEffectUI->WouldOverrun(parsed.nKind, request.m_nVariant)) {
        platform::Log("refused reason=busy key=%d,%d,%d backlog_ms=%lld", request.m_nKey1, request.m_nKey2,
                      request.m_nKey3, static_cast<long long>(m_pEffectUI->BacklogMs()));
        return HostReply::Busy;
    }
    platform::Log("accepted kind=%d key=%d,%d,%d variant=%d", parsed.nKind, request.m_nKey1, request.m_nKey2,
                  request.m_nKey3, request.m_nVariant);
    m_pEffectUI->AddEffect(parsed.nKind, request);
    return HostReply::Accepted;
}

std::optional<HostReply> CGiftEffectWnd::OnHostMessage(platform::HostMessage message, platform::HostAnswer answer) {
    // Tested before m_bClosing, so a clear is accepted even while closing. It acts on the stage
    // alone: texts still in m_queCommands stay there and are processed in their turn.
    if (message.bClear) {
        platform::Log("received clear");
        if (m_pEffectUI) {
            m_pEffectUI->ClearEffects();
            ArmIdleTimer();
        }
        return HostReply::Accepted;
    }
    if (m_bClosing) {
        platform::Log("refused reason=closing");
        return HostReply::Closing;
    }
    // No text at all: one empty field.
    if (message.sBytes.empty()) return HostReply::RejectedTooFewFields;
    // A byte that can't be converted becomes U+FFFD; the rest of the text stays.
    m_queCommands.emplace_back(CDuiString(platform::LocaleToWide(message.sBytes.data(), message.sBytes.size(), false)),
                               std::move(answer));
    // Even a busy text waits its turn: its key is recorded in the order the texts came.
    if (message.bAnswerOnArrival) CheckOnArrival(m_queCommands.back());
    PostMessage(WM_GIFT_COMMAND, 0, 0);
    if (m_queCommands.back().arrival == Arrival::Busy) return HostReply::Busy;
    return std::nullopt;
}

void CGiftEffectWnd::CheckOnArrival(QueuedCommand& command) {
    command.arrival = Arrival::Taken;
    // Before the stage exists there is nothing to measure; a text without its fields, or with a
    // key already taken, is rejected when processed and adds nothing.
    if (!m_pEffectUI) return;
    const ParsedGiftCommand parsed = ParseGiftCommand(command.sText.str());
    if (!parsed.enoughFields) return;
    const GiftRequest& request = parsed.request;
    // Only a look: the key is recorded when the text is processed. Two queued texts with the same
    // new key can therefore both pass here; the second is then rejected as a duplicate, and
    // OnGiftCommand gives back the time held for it.
    if (m_acceptedKeys.Contains({request.m_nKey1, request.m_nKey2, request.m_nKey3})) return;
    const CGiftEffectUI::ArrivalCheck check = m_pEffectUI->CheckOnArrival(parsed.nKind, request);
    if (check.bBusy) {
        command.arrival = Arrival::Busy;
        return;
    }
    // Set even when the time held is 0, so that EndReservation is called for each text that got
    // this far.
    command.bReserved = true;
    command.nReservedMs = check.nReservedMs;
}

platform::HostStatus CGiftEffectWnd::Status() const {
    platform::HostStatus status;
    // Narrows without wrapping: -5 becomes 0, and anything above 4294967295 becomes 4294967295.
    const auto clamp = [](std::int64_t n) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::uint32_t>::max()));
    };
    // Texts not processed yet wait too, but for those already answered busy.
    std::size_t texts = 0;
    for (const QueuedCommand& c : m_queCommands) texts += c.arrival != Arrival::Busy;
    // Without a stage the other figures keep their defaults, but the queued texts are still
    // counted.
    if (m_pEffectUI) {
        status.nPlayingKind = m_pEffectUI->PlayingKind();
        status.nWaitingGifts = clamp(static_cast<std::int64_t>(m_pEffectUI->WaitingCount()));
        texts += m_pEffectUI->WaitingTexts();
        status.nBacklogMs = clamp(m_pEffectUI->BacklogMs() + m_pEffectUI->ReservedMs());
        status.nBudgetMs = clamp(m_pEffectUI->BudgetMs());
    }
    status.nWaitingTexts = clamp(static_cast<std::int64_t>(texts));
    return status;
}

void CGiftEffectWnd::ArmIdleTimer() {
    // A countdown already running is left alone; arming it again would set its ticks back to 0.
    // Only a finished effect or a clear leads here, so a window that has just opened does not
    // start counting by itself.
    if (!m_pEffectUI || m_pEffectUI->IsPlaying() || m_bIdleTimer) return;
    kit::SetTimer(m_hWnd, IDT_IDLE_EXIT, IDLE_EXIT_PERIOD_MS, nullptr);
    m_bIdleTimer = true;
    m_nIdleTicks = 0;
    platform::Log("idle armed");
}

void CGiftEffectWnd::OnGiftCommand() {
    // Without a command-line text "windowinit" takes the first host text itself, and the message
    // posted for that text can then find the queue empty.
    if (m_queCommands.empty()) return;
    // Before the first paint the front text is the command line's, which "windowinit" takes first.
    if (!m_bWindowInit) {
        ++m_nWaitingForInit;
        return;
    }
    // A deque keeps references to its elements valid when texts are added at the back, so this one
    // holds until PopFront removes the text.
    QueuedCommand& front = m_queCommands.front();
    // Processed now, one way or the other: the play time held for it is its gift's, or nobody's.
    if (front.bReserved && m_pEffectUI) m_pEffectUI->EndReservation(front.nReservedMs);
    front.bReserved = false;
    // Taken now, the text would be lost with the window: its sender is told to start a new one.
    if (m_bClosing) {
        platform::Log("refused reason=closing");
        PopFront(HostReply::Closing);
        return;
    }
    const HostReply reply = ProcessGiftCommand(front.sText, front.arrival);
    // A rejected or refused text leaves the countdown running. The ticks need no reset here, as
    // ArmIdleTimer zeroes them when it next starts the timer.
    if (reply == HostReply::Accepted && m_bIdleTimer) {
        kit::KillTimer(m_hWnd, IDT_IDLE_EXIT);
        m_bIdleTimer = false;
        platform::Log("idle stopped");
    }
    PopFront(reply);
}

LRESULT CGiftEffectWnd::HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) {
    // Swallowed, because the default handling of a double click on a caption maximizes or restores
    // the window.
    if (uMsg == platform::WM_NCLBUTTONDBLCLK) return 0;
    if (uMsg == platform::WM_CLOSE) EnterClosing();  // also one posted from outside (a signal)
    // KillTimer does not remove a WM_TIMER already in the queue; the flag makes such a late tick
    // count for nothing.
    if (uMsg == platform::WM_TIMER && wParam == IDT_IDLE_EXIT && m_bIdleTimer) {
        // With 11 ticks of 1000 ms the window closes about 11 seconds after the countdown was
        // armed.
        if (++m_nIdleTicks == IDLE_EXIT_TICKS) {
            platform::Log("idle closing");
            BeginClosing();
            m_bIdleTimer = false;
            m_nIdleTicks = 0;
        }
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CGiftEffectWnd::HandleCustomMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    switch (uMsg) {
        case WM_EFFECT_FINISHED:
            // The stage hears of the end first; ArmIdleTimer then asks it whether anything is
            // still playing.
            if (m_pEffectUI) m_pEffectUI->OnEffectFinished();
            ArmIdleTimer();
            break;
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
    // The window must have been created with new. The destructor answers the texts still queued
    // with Closing, and no member may be touched after this line.
    delete this;
    kit::PostQuitMessage(0);
}

#pragma once
// The effect window: a borderless, transparent, topmost 1000 x 700 tool window built from the skin
// layout. It takes the host's gift command texts, hands accepted requests to the stage, hides when
// the last effect ends and closes itself after an idle countdown.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/accepted_keys.h"
#include "kit/window_wnd.h"
#include "platform/host_message.h"
#include "platform/host_reply.h"
#include "platform/host_status.h"
#include "platform/messages.h"
#include "stage/gift_effect_ui.h"
#include "stage/gift_request.h"

using kit::CDuiString;
using kit::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

/// Posted to itself by the window: a gift command text was queued.
constexpr std::uint32_t WM_GIFT_COMMAND = platform::WM_USER + 100;  // 1124
/// The window timer of the idle countdown; its IDLE_EXIT_TICKS-th tick closes the window.
constexpr std::uintptr_t IDT_IDLE_EXIT = 1126;
constexpr unsigned int IDLE_EXIT_PERIOD_MS = 1000;
constexpr int IDLE_EXIT_TICKS = 11;

/// What was decided for a text when it arrived.
enum class Arrival {
    Later,  ///< nothing yet: it is checked when processed (its sender waits for the outcome)
    Taken,  ///< its sender was answered accepted: it is never refused busy
    Busy,   ///< its sender was answered busy: only its key is recorded
};

/// A text waiting in the window's queue, with the way to tell its sender the outcome (empty:
/// nobody waits, as for the command line).
struct QueuedCommand {
    // Copied, not moved: GCC 12 for mingw warns falsely (maybe-uninitialized) on the inlined move.
    QueuedCommand(const CDuiString& text, platform::HostAnswer sender = {}) : sText(text), answer(std::move(sender)) {}
    CDuiString sText;
    platform::HostAnswer answer;
    Arrival arrival = Arrival::Later;
    /// The stage holds play time for it until it is processed (see CGiftEffectUI::CheckOnArrival).
    bool bReserved = false;
    std::int64_t nReservedMs = 0;
};

class CGiftEffectWnd : public kit::WindowImplBase {
public:
    /// firstText: the command line's text, played when the window is initialised (none: the window
    /// waits for the host's texts). stage: given to the stage the skin layout makes.
    explicit CGiftEffectWnd(std::optional<std::wstring> firstText = std::nullopt, StageOptions stage = {});
    ~CGiftEffectWnd() override;

    const wchar_t* GetWindowClassName() const override;
    void InitWindow() override;
    void Notify(kit::TNotifyUI& msg) override;
    kit::CControlUI* CreateControl(const wchar_t* pstrClass) override;

    /// Parses one text and hands its request to the stage; the outcome. arrival: what its sender
    /// was told when it arrived.
    platform::HostReply ProcessGiftCommand(const CDuiString& sCommand, Arrival arrival = Arrival::Later);
    /// A host's message: the clear command, or a text converted from the host's character set and
    /// queued (WM_GIFT_COMMAND posted). The reply when it is known at once, or nothing when the
    /// text was queued: `answer` is told its outcome when it has been processed.
    std::optional<platform::HostReply> OnHostMessage(platform::HostMessage message, platform::HostAnswer answer);
    /// Shows the window above all others.
    void BringToFront();
    /// What plays, what waits and the play time ahead, for a host that asks.
    platform::HostStatus Status() const;

    /// The stage control of the skin layout ("effectlab"), or null.
    CGiftEffectUI* FindStage();
    /// Called once when the window decides to close (or is told to), before it is destroyed: the
    /// moment to let a new instance start.
    void SetClosingHandler(std::function<void()> handler) { m_onClosing = std::move(handler); }

    /// The stage, once the window is initialised.
    CGiftEffectUI* Stage() const { return m_pEffectUI; }
    /// Texts not processed yet, oldest first.
    const std::deque<QueuedCommand>& QueuedTexts() const { return m_queCommands; }
    /// The keys of every request accepted so far (refused from now on).
    const AcceptedKeys& Requests() const { return m_acceptedKeys; }
    bool IdleCountdownArmed() const { return m_bIdleTimer; }
    /// Ticks of the idle countdown so far.
    int IdleTicks() const { return m_nIdleTicks; }
    /// WM_CLOSE is on its way (or done): no text is taken any more.
    bool IsClosing() const { return m_bClosing; }

protected:
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override;
    kit::UILIB_RESOURCETYPE GetResourceType() const override;
    LRESULT HandleMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(std::uint32_t uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void ArmIdleTimer();
    void OnGiftCommand();
    /// A text whose sender is answered now: busy or taken, counting the texts ahead of it.
    void CheckOnArrival(QueuedCommand& command);
    /// Takes the front text off the queue and tells its sender the outcome.
    void PopFront(platform::HostReply reply);
    /// From here on texts are answered Closing; calls the closing handler once.
    void EnterClosing();
    /// EnterClosing, and WM_CLOSE posted.
    void BeginClosing();

    CGiftEffectUI* m_pEffectUI = nullptr;
    std::deque<QueuedCommand> m_queCommands;
    AcceptedKeys m_acceptedKeys;
    bool m_bIdleTimer = false;
    int m_nIdleTicks = 0;
    bool m_bClosing = false;
    /// Until the first paint ("windowinit") takes the first text, texts that arrive wait their turn
    /// behind it: their WM_GIFT_COMMAND is counted here and posted again after it.
    bool m_bWindowInit = false;
    int m_nWaitingForInit = 0;
    std::function<void()> m_onClosing;
    StageOptions m_stageOptions;
};

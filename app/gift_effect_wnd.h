#pragma once
// The effect window: a borderless, transparent, topmost 1000 x 700 tool window built from the skin
// layout. It takes the host's gift command texts, hands accepted requests to the stage, hides when
// the last effect ends and closes itself after an idle countdown.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "app/copydata_result.h"
#include "kit/window_wnd.h"
#include "platform/messages.h"
#include "platform/host_reply.h"
#include "stage/gift_effect_ui.h"
#include "stage/gift_request.h"

using kit::CDuiString;
using kit::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

/// Posted to itself by the window: a gift command text was queued.
constexpr std::uint32_t WM_GIFT_COMMAND = platform::WM_USER + 100;  // 1124
/// The window timer of the idle countdown; its eleventh tick closes the window.
constexpr std::uintptr_t IDT_IDLE_EXIT = 1126;
constexpr unsigned int IDLE_EXIT_PERIOD_MS = 1000;

/// A text waiting in the window's queue. nTicket names the host message waiting for its
/// outcome (0: nobody waits, as for the command line).
struct QueuedCommand {
    // Copied, not moved: GCC 12 for mingw warns falsely (maybe-uninitialized) on the inlined move.
    QueuedCommand(const CDuiString& text, std::uint64_t ticket = 0) : sText(text), nTicket(ticket) {}
    CDuiString sText;
    std::uint64_t nTicket = 0;
};

class CGiftEffectWnd : public kit::WindowImplBase {
public:
    CGiftEffectWnd() = default;
    ~CGiftEffectWnd() override;

    const wchar_t* GetWindowClassName() const override;
    void InitWindow() override;
    void Notify(kit::TNotifyUI& msg) override;
    kit::CControlUI* CreateControl(const wchar_t* pstrClass) override;

    /// Parses one text and hands its request to the stage; true when the text was rejected.
    bool ProcessGiftCommand(const CDuiString& sCommand);
    /// The host's WM_COPYDATA: the clear command (wParam 1) or a text to queue. Returns the queued
    /// text's ticket, or the reply when the message is answered at once (see COPYDATA_FIRST_TICKET).
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    /// Shows the window above all others.
    void BringToFront();

    /// The stage control of the skin layout ("effectlab"), or null.
    CGiftEffectUI* FindStage();
    /// Called once when the window decides to close (or is told to), before it is destroyed: the
    /// moment to let a new instance start.
    static void SetClosingHook(std::function<void()> hook) { s_closingHook = std::move(hook); }
    /// Told the outcome of each queued text that has a ticket, in queue order; texts still queued
    /// when the window goes away are told Closing.
    static void SetReplyHook(void (*hook)(std::uint64_t nTicket, platform::HostReply reply)) { s_replyHook = hook; }

    CGiftEffectUI* m_pEffectUI = nullptr;
    std::deque<QueuedCommand> m_queCommands;
    std::vector<GiftRequest> m_vecRequests;
    bool m_bIdleTimer = false;
    int m_nIdleTicks = 0;
    bool m_bClosing = false;  ///< WM_CLOSE is on its way: no text is taken any more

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
    /// ProcessGiftCommand with the outcome in full.
    platform::HostReply ProcessCommand(const CDuiString& sCommand);
    /// Takes the front text off the queue and tells its sender the outcome.
    void PopFront(platform::HostReply reply);
    /// From here on texts are answered Closing; calls the closing hook once.
    void EnterClosing();
    /// EnterClosing, and WM_CLOSE posted.
    void BeginClosing();

    std::uint64_t m_nLastTicket = COPYDATA_FIRST_TICKET - 1;
    static std::function<void()> s_closingHook;
    static void (*s_replyHook)(std::uint64_t nTicket, platform::HostReply reply);
};

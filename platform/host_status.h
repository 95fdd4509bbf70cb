#pragma once
// What a host may ask the running instance besides handing it texts: what plays, what waits and how
// much play time lies ahead (giftfx-send --status). On the host socket the numbers come as one
// record; on Windows one number per call of a registered window message.
#include <cstdint>
#include <functional>

namespace platform {

struct HostStatus {
    std::int32_t nPlayingKind = 0;    ///< the kind of the effect playing; 0: nothing plays
    std::uint32_t nWaitingGifts = 0;  ///< gifts waiting for their turn
    std::uint32_t nWaitingTexts = 0;  ///< texts they play for (a combo counts each) and texts not processed yet
    std::uint32_t nBacklogMs = 0;     ///< the play time ahead: the playing effect's rest and every waiting gift
    std::uint32_t nBudgetMs = 0;      ///< the backlog budget; 0: none
};

/// The numbers in the order they travel: the socket record's after its answer, and the wParam that
/// asks for each on Windows.
enum class HostStatusField : std::uint32_t { PlayingKind, WaitingGifts, WaitingTexts, BacklogMs, BudgetMs };
inline constexpr std::uint32_t kHostStatusFields = 5;

/// One number of the status as it travels (the kind as its 32-bit two's complement).
inline std::uint32_t HostStatusValue(const HostStatus& s, HostStatusField field) {
    switch (field) {
        case HostStatusField::PlayingKind: return static_cast<std::uint32_t>(s.nPlayingKind);
        case HostStatusField::WaitingGifts: return s.nWaitingGifts;
        case HostStatusField::WaitingTexts: return s.nWaitingTexts;
        case HostStatusField::BacklogMs: return s.nBacklogMs;
        case HostStatusField::BudgetMs: return s.nBudgetMs;
    }
    return 0;
}

inline void SetHostStatusValue(HostStatus& s, HostStatusField field, std::uint32_t value) {
    switch (field) {
        case HostStatusField::PlayingKind: s.nPlayingKind = static_cast<std::int32_t>(value); break;
        case HostStatusField::WaitingGifts: s.nWaitingGifts = value; break;
        case HostStatusField::WaitingTexts: s.nWaitingTexts = value; break;
        case HostStatusField::BacklogMs: s.nBacklogMs = value; break;
        case HostStatusField::BudgetMs: s.nBudgetMs = value; break;
    }
}

/// The instance's status now, on the loop's thread.
using HostStatusSource = std::function<HostStatus()>;

/// The socket's status request: a message with this wParam and this dwData (the bytes "stat"); any
/// data is not read. Hosts of texts send wParam 0 or 1 and never this pair, so nothing they send
/// changes meaning.
inline constexpr std::uint32_t kHostStatusWParam = 2;
inline constexpr std::uint32_t kHostStatusDwData = 0x74617473;
/// The registered window message that asks for one number on Windows (wParam: the field).
inline constexpr wchar_t kHostStatusMessageName[] = L"giftfx.status";

}  // namespace platform

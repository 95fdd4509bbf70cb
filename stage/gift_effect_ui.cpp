/*
 * Plays gift effects one at a time from a queue of requests. AddEffect queues a gift and, when
 * nothing plays, starts it through StartNext; OnEffectFinished moves on to the next and hides the
 * window once none can start. In between, timer events drive the running effect and PaintBkImage
 * draws it. Whoever changes the queue also adjusts the waiting play time and text count, because
 * the budget checks add up those totals and not the queue. For texts answered before they are
 * processed, CheckOnArrival predicts the outcome and reserves play time, which EndReservation
 * gives back.
 */
#include "stage/gift_effect_ui.h"

#include <algorithm>
#include <cwchar>

#include "effects/effect_factory.h"
#include "effects/file_gift_effect.h"
#include "kit/window_wnd.h"
#include "platform/cost_meter.h"
#include "platform/log.h"
#include "platform/memory.h"

const wchar_t* CGiftEffectUI::GetClass() const { return L"GiftEffectUI"; }

void* CGiftEffectUI::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wcscmp(pstrName, L"GiftEffectUI") == 0) return this;
    return CLabelUI::GetInterface(pstrName);
}

std::uint32_t CGiftEffectUI::GetControlFlags() const {
    const std::uint32_t cursor = kit::UIFLAG_SETCURSOR, tabstop = kit::UIFLAG_TABSTOP;
    return (IsEnabled() ? cursor : 0u) | (IsKeyboardEnabled() ? tabstop : 0u);
}

void CGiftEffectUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CGiftEffectUI::DoEvent(kit::TEventUI& event) {
    if (event.Type == kit::UIEVENT_TIMER) {
        if (m_options.onFrameTick) m_options.onFrameTick();
        // Every timer event of the stage belongs to the running effect; with none it is dropped.
        if (m_pCurEffect) {
            m_pCurEffect->OnFrame(event.wParam, event.lParam);
            // This reset leaves m_bPlaying set; OnEffectFinished clears it. Until then a new gift
            // waits in the queue instead of starting from AddEffect.
            if (m_pCurEffect->IsFinished()) m_pCurEffect.reset();
        }
        return;
    }
    CLabelUI::DoEvent(event);
}

void CGiftEffectUI::PaintBkImage(HDC hDC) {
    if (!m_pCurEffect) return;
    CDuiRect rc = GetPos();
    m_pCurEffect->Paint(hDC, rc);
}

std::unique_ptr<CEffectBase> CGiftEffectUI::MakeEffect(int nKind) {
    std::unique_ptr<CEffectBase> pEffect;
    if (m_options.extraEffects) pEffect = m_options.extraEffects(nKind, GetManager(), this);
    if (!pEffect) pEffect = CreateEffect(nKind, GetManager(), this);
    if (!pEffect && m_options.fileGifts) pEffect = CreateFileGiftEffect(*m_options.fileGifts, nKind, GetManager(), this);
    return pEffect;
}

bool CGiftEffectUI::MayHaveEffect(int nKind) const {
    // Extra effects can't be asked without making one, so with them every kind passes and
    // StartNext has to cope with a kind that yields no effect.
    if (m_options.extraEffects || EffectInterval(nKind) > 0) return true;
    return m_options.fileGifts && m_options.fileGifts->Find(nKind);
}

namespace {
std::int64_t NowMs() {
    // Without a clock the time stays 0, and the running effect then counts with its full play time
    // until it ends.
    const platform::Clock* clock = kit::CPaintManagerUI::GetPlatform().clock;
    return clock ? clock->NowMs() : 0;
}
}  // namespace

// Asks the sources in the order MakeEffect does. A 0 means not known and passes the question on,
// so the first non-zero answer wins.
std::int64_t CGiftEffectUI::PlayMs(int nKind, int nVariant) const {
    if (m_options.extraPlayMs) {
        if (const std::int64_t ms = m_options.extraPlayMs(nKind)) return ms;
    }
    if (const std::int64_t ms = EffectPlayMs(nKind, nVariant)) return ms;
    const FileGift* gift = m_options.fileGifts ? m_options.fileGifts->Find(nKind) : nullptr;
    return gift ? gift->nPlayMs : 0;
}

std::int64_t CGiftEffectUI::BacklogMs() const {
    // An effect running past its due time counts as 0; a negative rest would hide part of the
    // waiting time.
    const std::int64_t rest = m_pCurEffect ? std::max<std::int64_t>(0, m_nCurEndMs - NowMs()) : 0;
    return rest + m_nWaitingMs;
}

bool CGiftEffectUI::WouldOverrun(int nKind, int nVariant) const {
    if (m_options.backlogBudgetMs <= 0 || !m_bPlaying) return false;
    // Reaching the budget exactly is allowed: with 120000 ms, 100000 of backlog and 15000 reserved
    // leave room for a gift of 5000 but not of 5001.
    return BacklogMs() + m_nReservedMs + PlayMs(nKind, nVariant) > m_options.backlogBudgetMs;
}

bool CGiftEffectUI::StartNext() {
    while (!m_queWaiting.empty()) {
        const WaitingGift gift = std::move(m_queWaiting.front());
        m_queWaiting.pop_front();
        // Subtracts the play time stored when the gift was queued, not a fresh PlayMs, so the
        // total returns to exactly what it was. This happens before the effect is made, so gifts
        // without one leave the totals too.
        m_nWaitingMs -= gift.nPlayMs;
        m_nWaitingTexts -= static_cast<std::size_t>(gift.nCount);
        m_pCurEffect = MakeEffect(gift.nKind);
        if (!m_pCurEffect) {
            platform::Log("effect none kind=%d", gift.nKind);
            continue;
        }
        const GiftRequest& request = gift.request;
        m_pCurEffect->SetRequest(request.m_sAvatarImage, request.m_sBannerLine1, request.m_sBannerLine2,
                                 request.m_nVariant);
        m_pCurEffect->SetComboCount(gift.nCount);
        platform::Log("effect started kind=%d", m_pCurEffect->GetKind());
        m_nCurEndMs = NowMs() + gift.nPlayMs;
        if (platform::CostsEnabled()) platform::ResetCosts();
        platform::CostScope cost(platform::Cost::Start);
        m_pCurEffect->Start();
        return true;
    }
    return false;
}

void CGiftEffectUI::AddEffect(int nKind, const GiftRequest& request) {
    if (!MayHaveEffect(nKind)) {
        platform::Log("effect none kind=%d", nKind);
        return;
    }
    const std::int64_t nPlayMs = PlayMs(nKind, request.m_nVariant);
    m_queWaiting.push_back(WaitingGift{nKind, nPlayMs, request});
    m_nWaitingMs += nPlayMs;
    ++m_nWaitingTexts;
    platform::Log("effect queued kind=%d waiting=%zu", nKind, m_queWaiting.size());
    if (m_bPlaying) return;
    m_bPlaying = StartNext();
}

bool CGiftEffectUI::SameGift(int nKind, const GiftRequest& a, int nOtherKind, const GiftRequest& b) {
    return nKind == nOtherKind && a.m_nVariant == b.m_nVariant && a.m_sBannerLine1 == b.m_sBannerLine1 &&
           a.m_sBannerLine2 == b.m_sBannerLine2 && a.m_sAvatarImage == b.m_sAvatarImage;
}

// Raises the text count but not the waiting play time, since the joined gift still plays once.
// Only the last waiting gift is tried, which keeps the gifts in order of arrival.
bool CGiftEffectUI::JoinLast(int nKind, const GiftRequest& request) {
    if (!m_options.combos || m_queWaiting.empty()) return false;
    WaitingGift& last = m_queWaiting.back();
    if (!SameGift(nKind, request, last.nKind, last.request)) return false;
    ++last.nCount;
    ++m_nWaitingTexts;
    platform::Log("effect joined kind=%d count=%d", nKind, last.nCount);
    return true;
}

// Traced with combos on and room in the budget: three equal texts reach an idle stage. The first
// will start at once, so it can't be joined; the second will wait and becomes m_aheadLast; the
// third joins it and reserves 0 ms. Once no reservations are left, the next call reads the real
// stage again.
CGiftEffectUI::ArrivalCheck CGiftEffectUI::CheckOnArrival(int nKind, const GiftRequest& request) {
    // With nothing ahead, the stage as it is; else what the texts ahead will have made of it.
    if (m_nReservations == 0) {
        m_bAheadPlaying = m_bPlaying;
        m_bAheadLastIsTaken = false;
        m_aheadLast.reset();
        if (!m_queWaiting.empty()) m_aheadLast = m_queWaiting.back();
    }
    const bool bJoins =
        m_options.combos && m_aheadLast && SameGift(nKind, request, m_aheadLast->nKind, m_aheadLast->request);
    const std::int64_t nMs = bJoins ? 0 : PlayMs(nKind, request.m_nVariant);
    // A joining text adds no play time and is never refused. A refused one takes no reservation,
    // so EndReservation must not be called for it.
    if (!bJoins && m_bAheadPlaying && m_options.backlogBudgetMs > 0 &&
        BacklogMs() + m_nReservedMs + nMs > m_options.backlogBudgetMs)
        return ArrivalCheck{true, 0};
    const bool bPlays = !bJoins && MayHaveEffect(nKind);
    ++m_nReservations;
    m_nReservedMs += nMs;
    if (bPlays) {
        // Taken while nothing plays, it starts at once and can't be joined; else it waits last.
        if (!m_bAheadPlaying) {
            m_bAheadPlaying = true;
            m_aheadLast.reset();
        } else {
            m_aheadLast = WaitingGift{nKind, nMs, request};
            m_bAheadLastIsTaken = true;
        }
    }
    return ArrivalCheck{false, nMs};
}

// Takes the nReservedMs that CheckOnArrival returned, once for each text it accepted, even when
// that was 0: the count of reservations matters as well as the time.
void CGiftEffectUI::EndReservation(std::int64_t nReservedMs) {
    if (m_nReservations == 0) return;
    --m_nReservations;
    m_nReservedMs -= nReservedMs;
}

// Drops the waiting gifts only; the running effect plays on, and reserved play time stays
// reserved.
void CGiftEffectUI::ClearEffects() {
    // The gifts texts ahead will queue are not cleared: the clear came before them.
    if (m_nReservations > 0 && !m_bAheadLastIsTaken) m_aheadLast.reset();
    // None of them was started: no timer to kill, nothing posted.
    if (m_queWaiting.empty()) return;
    platform::Log("effects cleared count=%zu", m_queWaiting.size());
    m_queWaiting.clear();
    // Clearing a deque may keep some of its storage, so it is asked to let go of that before free
    // memory is returned.
    m_queWaiting.shrink_to_fit();
    m_nWaitingMs = 0;
    m_nWaitingTexts = 0;
    // What a flood took comes back now, not when the process ends.
    platform::ReturnFreeMemory();
}

// m_bPlaying stays true while the next gift is started and falls only when the queue holds none
// that can play, so the window isn't hidden between two gifts.
void CGiftEffectUI::OnEffectFinished() {
    m_pCurEffect.reset();
    if (!m_queWaiting.empty()) Invalidate();
    if (StartNext()) return;
    if (GetManager()) kit::ShowWindow(GetManager()->GetPaintWindow(), kit::SW_HIDE);
    m_bPlaying = false;
    // The queue has drained: whatever it held goes back to the system.
    platform::ReturnFreeMemory();
}

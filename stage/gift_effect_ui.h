#pragma once
// The stage: queues gift requests, makes each one's effect when its turn comes and runs one at a
// time, forwards timer events and painting to the running one, and drops the waiting requests on
// the clear command.
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "stage/gift_request.h"
#include "effects/effect_base.h"
#include "effects/gift_manifest.h"
#include "kit/control.h"

/// What the stage is given at start-up besides the six effects.
struct StageOptions {
    /// Effects of kinds outside the six (tests; gifts a skin adds), asked before the six; null
    /// leaves a kind to them.
    std::function<std::unique_ptr<CEffectBase>(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner)> extraEffects;
    /// Called with each frame tick, before the running effect sees it (tools and tests count them).
    std::function<void()> onFrameTick;
    /// The skin's gifts from files: kinds outside the six that play an animation file (null: read
    /// from the skin at start-up).
    std::shared_ptr<const GiftManifest> fileGifts;
    /// The most play time the stage holds: the running effect's rest and every waiting gift. A gift
    /// that would go past it is refused (unless nothing plays). 0: no limit.
    std::int64_t backlogBudgetMs = 120000;
    /// A text that is the same gift from the same sender as the last waiting one joins it (plays
    /// once, its banner counts them) instead of queueing anew.
    bool combos = true;
    /// The play times of the extra effects' kinds, in ms (null: 0).
    std::function<std::int64_t(int nKind)> extraPlayMs;
};

class CGiftEffectUI : public kit::CLabelUI {
public:
    explicit CGiftEffectUI(StageOptions options = {}) : m_options(std::move(options)) {}

    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    std::uint32_t GetControlFlags() const override;
    void DoEvent(kit::TEventUI& event) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkImage(HDC hDC) override;

    void AddEffect(int nKind, const GiftRequest& request);
    /// Joins the gift to the last waiting one when it is the same gift from the same sender (kind,
    /// variant, banner lines, avatar) and combos are on; true when joined. Never the playing one.
    bool JoinLast(int nKind, const GiftRequest& request);
    void ClearEffects();
    void OnEffectFinished();

    /// An effect plays (from the start of the first until the last one finished).
    bool IsPlaying() const { return m_bPlaying; }
    /// How long a gift of a kind plays, in ms, known without making its effect (0: not known).
    std::int64_t PlayMs(int nKind, int nVariant) const;
    /// The play time still ahead: the running effect's rest and every waiting gift's, in ms.
    std::int64_t BacklogMs() const;
    /// Whether queueing a gift would take the backlog past its budget (never while nothing plays);
    /// the play time reserved by texts taken on arrival counts as waiting.
    bool WouldOverrun(int nKind, int nVariant) const;

    /// For a text whose sender is answered when it arrives, before it is processed: busy, or the
    /// play time it may add, reserved until it is processed. The texts that arrived before it and
    /// are still to be processed count as they will be taken: each plays, or joins the one before
    /// it, in turn. A text not refused here is queued or joined when its turn comes, never busy.
    struct ArrivalCheck {
        bool bBusy = false;
        std::int64_t nReservedMs = 0;
    };
    ArrivalCheck CheckOnArrival(int nKind, const GiftRequest& request);
    /// The text checked on arrival has been processed (or dropped): its reservation ends.
    void EndReservation(std::int64_t nReservedMs);
    /// The play time reserved by texts taken on arrival and not processed yet.
    std::int64_t ReservedMs() const { return m_nReservedMs; }

    /// The kind of the effect playing; 0 when none does.
    int PlayingKind() const { return m_pCurEffect ? m_pCurEffect->GetKind() : 0; }
    /// The backlog budget in ms; 0: none.
    std::int64_t BudgetMs() const { return m_options.backlogBudgetMs > 0 ? m_options.backlogBudgetMs : 0; }

    /// Waiting gifts (tests and diagnostics).
    std::size_t WaitingCount() const { return m_queWaiting.size(); }
    /// Texts the waiting gifts play for (a combo counts each of its texts).
    std::size_t WaitingTexts() const { return m_nWaitingTexts; }

    /// A gift waiting for its turn: its request only. Its effect, pictures and banner are made
    /// when it starts, so a long queue costs its texts and nothing more.
    struct WaitingGift {
        int nKind;
        std::int64_t nPlayMs;
        GiftRequest request;
        int nCount = 1;  ///< texts joined into it, itself included
    };

private:
    /// The same gift from the same sender: kind, variant, banner lines, avatar.
    static bool SameGift(int nKind, const GiftRequest& a, int nOtherKind, const GiftRequest& b);
    /// Starts the first waiting gift that has an effect; false when none had one.
    bool StartNext();
    /// The effect of a kind: the extra ones first, then the six, then the skin's file gifts.
    std::unique_ptr<CEffectBase> MakeEffect(int nKind);
    /// Whether a kind can have an effect, without making one (unknown with extra effects: they are
    /// asked when the gift starts).
    bool MayHaveEffect(int nKind) const;

    // The stage owns its effects. One that has finished itself is released as soon as its frame
    // returns; the rest go with the stage.
    std::unique_ptr<CEffectBase> m_pCurEffect;
    std::deque<WaitingGift> m_queWaiting;
    StageOptions m_options;
    bool m_bPlaying = false;
    std::int64_t m_nWaitingMs = 0;   ///< the waiting gifts' play time
    std::size_t m_nWaitingTexts = 0;
    std::int64_t m_nCurEndMs = 0;    ///< when the running effect is due to end, on the kit's clock

    // What the stage will be once the texts taken on arrival are processed, while some are not:
    // whether a gift plays, and the last gift waiting (the one a further text can join).
    std::size_t m_nReservations = 0;
    std::int64_t m_nReservedMs = 0;
    bool m_bAheadPlaying = false;
    bool m_bAheadLastIsTaken = false;  ///< the last waiting gift is a taken text's (a clear keeps it)
    std::optional<WaitingGift> m_aheadLast;
};

#pragma once
// The stage: creates effects by kind, queues them, runs one at a time, forwards timer events and
// painting to the running one, and drops the waiting ones on the clear command.
#include <deque>
#include <functional>
#include <memory>

#include "stage/gift_request.h"
#include "effects/effect_base.h"
#include "effects/gift_manifest.h"
#include "kit/control.h"

class CGiftEffectUI : public kit::CLabelUI {
public:
    CGiftEffectUI() = default;

    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    std::uint32_t GetControlFlags() const override;
    void DoEvent(kit::TEventUI& event) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkImage(HDC hDC) override;

    void AddEffect(int nKind, const GiftRequest& request);
    void ClearEffects();
    void OnEffectFinished();

    bool m_bPlaying = false;

    /// Waiting effects (tests and diagnostics).
    std::size_t WaitingCount() const { return m_queEffects.size(); }
    bool HasCurrentEffect() const { return m_pCurEffect != nullptr; }

    /// Seam for tools and tests: called with each frame tick, before the running effect sees it.
    void SetFrameTickSeam(std::function<void()> seam) { m_frameTickSeam = std::move(seam); }
    /// The skin's gifts from files: kinds outside the six that play an animation file.
    void SetFileGifts(std::shared_ptr<const GiftManifest> gifts) { m_fileGifts = std::move(gifts); }

private:
    void StartNext();

    // The stage owns its effects. One that has finished itself is released as soon as its frame
    // returns; the rest go with the stage.
    std::unique_ptr<CEffectBase> m_pCurEffect;
    std::deque<std::unique_ptr<CEffectBase>> m_queEffects;
    std::function<void()> m_frameTickSeam;
    std::shared_ptr<const GiftManifest> m_fileGifts;
};

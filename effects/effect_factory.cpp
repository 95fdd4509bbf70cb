/*
 * Answers for the built-in effects from one table, kTypes, whose rows are filled from the effect
 * classes' own constants, so a row can't drift from its class. Creation, intervals and picture
 * lists all come from it, while playing times have a second table keyed by kind and variant. A
 * kind in neither gives null or 0, and ParseGiftManifest uses EffectInterval's 0 to tell file
 * gifts from built-in kinds.
 */
#include "effects/effect_factory.h"

#include <vector>

#include "effects/balloon_effect.h"
#include "effects/car_effect.h"
#include "effects/castle_effect.h"
#include "effects/fireworks_effect.h"
#include "effects/plane_effect.h"
#include "effects/steamship_effect.h"

namespace {

// One row per effect kind; every fact of the row is the effect class's own.
struct EffectType {
    const char* name;
    int nKind;
    int nInterval;
    PictureList images;
    PictureList lights;
    std::unique_ptr<CEffectBase> (*create)(CPaintManagerUI* pManager, CControlUI* pOwner);
};

template <class T>
std::unique_ptr<CEffectBase> Make(CPaintManagerUI* pManager, CControlUI* pOwner) {
    return std::make_unique<T>(pManager, pOwner);
}

// T must supply KIND, INTERVAL_MS, PICTURES, LIGHTS and a (manager, owner) constructor, or the row
// doesn't compile.
template <class T>
constexpr EffectType TypeOf(const char* name) {
    return EffectType{name, T::KIND, T::INTERVAL_MS, T::PICTURES, T::LIGHTS, &Make<T>};
}

// PictureSets keeps this order. A new effect also needs its time in kPlayTimes, or EffectPlayMs
// gives 0 for it.
const EffectType kTypes[] = {
    TypeOf<CCastleEffectUI>("castle"),   TypeOf<CPlaneEffectUI>("plane"), TypeOf<CSteamshipEffectUI>("steamship"),
    TypeOf<CFireworksEffectUI>("fireworks"), TypeOf<CCarEffectUI>("car"), TypeOf<CBalloonEffectUI>("balloon"),
};

}  // namespace

std::span<const PictureSet> PictureSets() {
    // Built on the first call and not changed afterwards, so the returned span stays valid.
    static const std::vector<PictureSet> sets = [] {
        std::vector<PictureSet> out;
        for (const EffectType& t : kTypes) out.push_back(PictureSet{t.name, t.nKind, t.images, t.lights});
        out.push_back(PictureSet{"banner", 0, CEffectBase::BANNER_PICTURES, {}});
        return out;
    }();
    return sets;
}

std::unique_ptr<CEffectBase> CreateEffect(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner) {
    for (const EffectType& t : kTypes) {
        if (t.nKind == nKind) return t.create(pManager, pOwner);
    }
    return nullptr;
}

int EffectInterval(int nKind) {
    for (const EffectType& t : kTypes) {
        if (t.nKind == nKind) return t.nInterval;
    }
    return 0;
}

std::int64_t EffectPlayMs(int nKind, int nVariant) {
    // Measured once on the virtual clock from the effects themselves (a test keeps them true). The
    // timelines are fixed; the castle's and the steamship's also follow their pictures' heights.
    struct PlayTime {
        int nKind;
        int nVariant;  ///< 0: any
        std::int64_t nMs;
    };
    static constexpr PlayTime kPlayTimes[] = {
        {EFFECT_CASTLE, 0, 6720}, {EFFECT_PLANE, 0, 2880}, {EFFECT_STEAMSHIP, 0, 2960}, {EFFECT_FIREWORKS, 0, 1920},
        {EFFECT_CAR, 1, 2400},    {EFFECT_CAR, 2, 2320},   {EFFECT_CAR, 3, 2240},       {EFFECT_BALLOON, 0, 2680},
    };
    std::int64_t nAny = 0;
    for (const PlayTime& t : kPlayTimes) {
        if (t.nKind != nKind) continue;
        if (t.nVariant == nVariant) return t.nMs;
        // Fallback without an exact variant: car variant 7 takes the first car row, 2400, and the
        // later rows leave it alone.
        if (t.nVariant == 0 || nAny == 0) nAny = t.nMs;
    }
    return nAny;
}

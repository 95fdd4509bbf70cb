#include "effects/effect_factory.h"

#include "effects/balloon_effect.h"
#include "effects/car_effect.h"
#include "effects/castle_effect.h"
#include "effects/fireworks_effect.h"
#include "effects/gift_messages.h"
#include "effects/plane_effect.h"
#include "effects/steamship_effect.h"

namespace {

template <class T>
CEffectBase* Make(CPaintManagerUI* pManager, CControlUI* pOwner) {
    return new T(pManager, pOwner);
}

struct EffectKind {
    int nKind;
    int nInterval;
    CEffectBase* (*create)(CPaintManagerUI*, CControlUI*);
};

// The kinds a gift command text may name. An entry without a creator plays nothing.
const EffectKind kKinds[] = {
    {EFFECT_CASTLE, 80, &Make<CCastleEffectUI>},
    {EFFECT_PLANE, 80, &Make<CPlaneEffectUI>},
    {EFFECT_STEAMSHIP, 80, &Make<CSteamshipEffectUI>},
    {EFFECT_FIREWORKS, 40, &Make<CFireworksEffectUI>},
    {EFFECT_CAR, 80, &Make<CCarEffectUI>},
    {EFFECT_BALLOON, 40, &Make<CBalloonEffectUI>},
};

EffectCreator g_extra = nullptr;

}  // namespace

void SetExtraEffectCreator(EffectCreator creator) { g_extra = creator; }

CEffectBase* CreateEffect(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner) {
    if (g_extra) {
        if (CEffectBase* p = g_extra(nKind, pManager, pOwner)) return p;
    }
    for (const EffectKind& k : kKinds) {
        if (k.nKind == nKind) return k.create ? k.create(pManager, pOwner) : nullptr;
    }
    return nullptr;
}

int EffectInterval(int nKind) {
    for (const EffectKind& k : kKinds) {
        if (k.nKind == nKind && k.create) return k.nInterval;
    }
    return 0;
}

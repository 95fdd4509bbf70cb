#pragma once
#include "effects/effect_base.h"

/// Creates the effect of a kind with (manager, owner); null for a kind without an effect.
CEffectBase* CreateEffect(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner);
/// The frame interval of a kind's effect in ms; 0 for a kind without an effect.
int EffectInterval(int nKind);

/// Lets tests add effects of their own for kinds outside the six (null restores the table alone).
using EffectCreator = CEffectBase* (*)(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner);
void SetExtraEffectCreator(EffectCreator creator);

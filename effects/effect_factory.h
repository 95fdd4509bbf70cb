#pragma once
// The effect kinds: what each plays and the pictures it loads, for the stage and the tools.
#include <cstdint>
#include <memory>
#include <span>

#include "effects/effect_base.h"
#include "effects/effect_kinds.h"

/// The pictures a skin must hold, in groups: each effect's in kind order, then the banner's
/// (kind 0). The very lists the effects load.
struct PictureSet {
    const char* name;    ///< "castle", ..., "balloon", "banner"
    int nKind;
    PictureList images;  ///< kit images, in the effect's load order
    PictureList lights;  ///< not kit images: read from the resource path followed by the name
};
std::span<const PictureSet> PictureSets();
/// The folder of every picture name above.
inline constexpr const wchar_t* EFFECT_PICTURE_FOLDER = L"SkinRes\\RoomRes\\gifteffect\\";

/// Creates the effect of a kind with (manager, owner); null for a kind without an effect.
std::unique_ptr<CEffectBase> CreateEffect(int nKind, CPaintManagerUI* pManager, CControlUI* pOwner);
/// The frame interval of a kind's effect in ms; 0 for a kind without an effect.
int EffectInterval(int nKind);

/// How long a kind's effect plays, in ms, from its start to its end on the sample skin's art
/// (variant: the car's colour); 0 for a kind without an effect. The stage counts its backlog with it.
std::int64_t EffectPlayMs(int nKind, int nVariant);

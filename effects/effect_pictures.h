#pragma once
// The pictures each effect loads from the skin, in its LoadImages order: kit image names relative
// to the resource path. The light pictures are not kit images: they are read from the resource path
// followed by the name. Kept in one place for the effects and for the tools that check a skin.
#include <span>

#include "effects/gift_messages.h"

namespace effect_pictures {

inline constexpr const wchar_t* kFolder = L"SkinRes\\RoomRes\\gifteffect\\";

inline constexpr const wchar_t* kBanner[] = {
    L"SkinRes\\RoomRes\\gifteffect\\giftsendbg.webp",
};

inline constexpr const wchar_t* kBalloon[] = {
    L"SkinRes\\RoomRes\\gifteffect\\hot1.webp", L"SkinRes\\RoomRes\\gifteffect\\hot2.webp",
    L"SkinRes\\RoomRes\\gifteffect\\hot3.webp", L"SkinRes\\RoomRes\\gifteffect\\hot4.webp",
    L"SkinRes\\RoomRes\\gifteffect\\hot5.webp", L"SkinRes\\RoomRes\\gifteffect\\hot6.webp",
    L"SkinRes\\RoomRes\\gifteffect\\hot7.webp", L"SkinRes\\RoomRes\\gifteffect\\hot8.webp",
};

/// Bodies, then light flashes, then stop overlays; index 0..2 within each group is the variant.
inline constexpr const wchar_t* kCar[] = {
    L"SkinRes\\RoomRes\\gifteffect\\car1.webp",       L"SkinRes\\RoomRes\\gifteffect\\car2.webp",
    L"SkinRes\\RoomRes\\gifteffect\\car3.webp",       L"SkinRes\\RoomRes\\gifteffect\\car1_light.webp",
    L"SkinRes\\RoomRes\\gifteffect\\car2_light.webp", L"SkinRes\\RoomRes\\gifteffect\\car3_light.webp",
    L"SkinRes\\RoomRes\\gifteffect\\car1_t1.webp",    L"SkinRes\\RoomRes\\gifteffect\\car2_t1.webp",
    L"SkinRes\\RoomRes\\gifteffect\\car3_t1.webp",
};

/// Front cloud, castle, back cloud, shine.
inline constexpr const wchar_t* kCastle[] = {
    L"SkinRes\\RoomRes\\gifteffect\\castle_cloud1.webp",
    L"SkinRes\\RoomRes\\gifteffect\\castle.webp",
    L"SkinRes\\RoomRes\\gifteffect\\castle_cloud2.webp",
    L"SkinRes\\RoomRes\\gifteffect\\castle_shine.webp",
};
inline constexpr const wchar_t* kCastleLights[] = {
    L"SkinRes\\RoomRes\\gifteffect\\castle_light.png",
};

/// Rockets, then bursts (f06 first: it has no rocket), then the background.
inline constexpr const wchar_t* kFireworks[] = {
    L"SkinRes\\RoomRes\\gifteffect\\yh01.webp", L"SkinRes\\RoomRes\\gifteffect\\yh02.webp",
    L"SkinRes\\RoomRes\\gifteffect\\yh03.webp", L"SkinRes\\RoomRes\\gifteffect\\yh04.webp",
    L"SkinRes\\RoomRes\\gifteffect\\yh05.webp", L"SkinRes\\RoomRes\\gifteffect\\f06.webp",
    L"SkinRes\\RoomRes\\gifteffect\\f01.webp",  L"SkinRes\\RoomRes\\gifteffect\\f02.webp",
    L"SkinRes\\RoomRes\\gifteffect\\f03.webp",  L"SkinRes\\RoomRes\\gifteffect\\f04.webp",
    L"SkinRes\\RoomRes\\gifteffect\\f05.webp",  L"SkinRes\\RoomRes\\gifteffect\\yhbg.webp",
};

inline constexpr const wchar_t* kPlane[] = {
    L"SkinRes\\RoomRes\\gifteffect\\cloud.webp",
    L"SkinRes\\RoomRes\\gifteffect\\plane.webp",
};

inline constexpr const wchar_t* kSteamship[] = {
    L"SkinRes\\RoomRes\\gifteffect\\sea.webp",
    L"SkinRes\\RoomRes\\gifteffect\\sea2.webp",
    L"SkinRes\\RoomRes\\gifteffect\\sea3.webp",
    L"SkinRes\\RoomRes\\gifteffect\\ship.webp",
};
inline constexpr const wchar_t* kSteamshipLights[] = {
    L"SkinRes\\RoomRes\\gifteffect\\ship_light1.png",
    L"SkinRes\\RoomRes\\gifteffect\\ship_light2.png",
};

struct PictureSet {
    const char* name;                          ///< "balloon", ..., "banner"
    int nKind;                                 ///< the effect kind; 0 for the banner
    std::span<const wchar_t* const> images;    ///< kit images
    std::span<const wchar_t* const> lights;    ///< read from resource path + name
};

/// The six effects in kind order, then the banner every effect draws.
inline constexpr PictureSet kPictureSets[] = {
    {"castle", EFFECT_CASTLE, kCastle, kCastleLights},
    {"plane", EFFECT_PLANE, kPlane, {}},
    {"steamship", EFFECT_STEAMSHIP, kSteamship, kSteamshipLights},
    {"fireworks", EFFECT_FIREWORKS, kFireworks, {}},
    {"car", EFFECT_CAR, kCar, {}},
    {"balloon", EFFECT_BALLOON, kBalloon, {}},
    {"banner", 0, kBanner, {}},
};

}  // namespace effect_pictures

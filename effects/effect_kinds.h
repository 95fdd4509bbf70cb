#pragma once
// The effect kinds a gift command text may name.

constexpr int EFFECT_CASTLE = 1000015;
constexpr int EFFECT_PLANE = 1000016;
constexpr int EFFECT_STEAMSHIP = 1000017;
constexpr int EFFECT_FIREWORKS = 1000018;
constexpr int EFFECT_CAR = 1000019;
constexpr int EFFECT_BALLOON = 1000020;

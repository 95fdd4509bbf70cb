#pragma once
// The application's own message and timer numbers, in one place.
#include <cstdint>

#include "platform/messages.h"

/// Posted to itself by the window: a gift command text was queued.
constexpr std::uint32_t WM_GIFT_COMMAND = platform::WM_USER + 100;     // 1124
/// Posted by an ending effect to the paint window.
constexpr std::uint32_t WM_EFFECT_FINISHED = platform::WM_USER + 2800;  // 3824
/// The window timer of the idle countdown (1000 ms).
constexpr std::uintptr_t IDT_IDLE_EXIT = 1126;
constexpr unsigned int IDLE_EXIT_PERIOD_MS = 1000;
/// The control timer of the running effect, on the stage.
constexpr unsigned int IDT_EFFECT_FRAME = 2824;

/// Effect kinds a gift command text may name.
constexpr int EFFECT_CASTLE = 1000015;
constexpr int EFFECT_PLANE = 1000016;
constexpr int EFFECT_STEAMSHIP = 1000017;
constexpr int EFFECT_FIREWORKS = 1000018;
constexpr int EFFECT_CAR = 1000019;
constexpr int EFFECT_BALLOON = 1000020;

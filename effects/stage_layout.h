#pragma once
// Where the effects place their pictures on the 1000 x 700 stage, as plain numbers: the effects
// draw at them and the skin generator's preview scenes show the same places. No kit types here,
// so a tool can read it without the window kit.

struct StagePoint {
    int x;
    int y;
};

/// Top-left rest point of balloon hot1 ... hot8, in drawing order.
inline constexpr StagePoint BALLOON_REST_POINTS[] = {{365, 20},  {590, 38},  {312, 101}, {492, 144},
                                                     {300, 452}, {631, 207}, {634, 495}, {327, 228}};

/// Top-left rest point of rocket yh01 ... yh05.
inline constexpr StagePoint ROCKET_REST_POINTS[] = {{266, 177}, {682, 142}, {500, 129}, {622, 282}, {387, 221}};

/// Centre of burst f06, f01 ... f05: f06 has no rocket, f0n is centred on the rest point of yh0n.
inline constexpr StagePoint BURST_CENTRES[] = {{505, 220}, {266, 177}, {682, 142}, {500, 129}, {622, 282}, {387, 221}};

/// A standing car's overlays, offset from the body's top-left corner: car1 ... car3.
inline constexpr StagePoint CAR_STOP_OFFSETS[] = {{111, 112}, {48, 101}, {277, 91}};
inline constexpr StagePoint CAR_LIGHT_OFFSETS[] = {{131, 31}, {223, 73}, {0, 44}};

#pragma once
// The closing step's confetti: a seeded burst and its fall, free of any toolkit.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trellan::views {

inline constexpr std::array<std::string_view, 5> confettiColors = {"#c1603c", "#4a8f6b", "#3a6ea5",
                                                                   "#e0a94a", "#8a5ca8"};
inline constexpr int confettiCount = 110;

struct ConfettiTiming {
    static constexpr double defaultWidthPx = 700;  // a box with no size yet
    static constexpr double defaultHeightPx = 560;
    static constexpr double maxPixelRatio = 2;
    static constexpr double gravityPxPerS2 = 460;
    static constexpr double maxStepS = 0.05;  // a slow frame moves the pieces no further
    static constexpr double minRunS = 2;      // the burst never ends before this
};

enum class ConfettiShape { Circle, Rectangle };

// One piece. Positions are the piece's centre in px of the box, y down; speeds in px/s.
struct ConfettiPiece {
    double sizePx = 0;    // 4-7; a circle's diameter, a rectangle's width
    double heightPx = 0;  // a rectangle's: 0.5-0.9 of its size; a circle's: its size
    ConfettiShape shape = ConfettiShape::Circle;
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    std::string_view color;
    double angleRad = 0;
    double spinRadPerS = 0;
    double swayFrequency = 0;  // radians per second of elapsed time
    double swayPhaseRad = 0;
    double swaySpeedPxPerS = 0;
    double delayMs = 0;    // not drawn, nor moved, before this
    double restY = 0;      // the height where it comes to rest
    bool started = false;  // its delay has passed: it is drawn
    bool resting = false;  // it has landed and stays still
};

struct ConfettiBox {
    double widthPx = 0;
    double heightPx = 0;
};
// The canvas box: a side that is not positive and finite takes the 700 x 560 default.
ConfettiBox confettiBox(double widthPx, double heightPx);
// The canvas's pixel density: the screen's, at most 2 (1 when unknown).
double confettiPixelRatio(double devicePixelRatio);

// The confettiCount pieces for a box (see confettiBox), drawn from a std::mt19937 seeded
// with `seed`: the same seed gives the same burst on every platform.
std::vector<ConfettiPiece> spawnConfetti(double widthPx, double heightPx, std::uint32_t seed);

enum class ConfettiProgress { Running, Over };

// One animation frame: `dtS` is the time since the previous frame (capped at 0.05 s; a
// negative or NaN step moves nothing) and `tS` the time since the burst began, both in
// seconds. Over on the first frame after 2 s in which every piece rests; the caller then
// stops drawing and leaves the last picture.
ConfettiProgress stepConfetti(std::vector<ConfettiPiece>& pieces, double dtS, double tS);

}  // namespace trellan::views

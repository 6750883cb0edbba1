/*
 * Builds and moves the closing step's confetti burst. spawnConfetti fixes the canvas box through
 * confettiBox and draws every piece's size, shape, start, speeds, colour, spin, sway, delay and
 * resting height from one std::mt19937 stream in a fixed order, so a seed always gives the same
 * pieces. stepConfetti then advances those pieces in place frame by frame: each waits out its
 * delay, falls under gravity while swaying sideways, and stops at its restY.
 */
#include "views/rules/confetti.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "views/rules/easing.h"

namespace trellan::views {

ConfettiBox confettiBox(double widthPx, double heightPx) {
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    return {usable(widthPx) ? widthPx : ConfettiTiming::defaultWidthPx,
            usable(heightPx) ? heightPx : ConfettiTiming::defaultHeightPx};
}

double confettiPixelRatio(double devicePixelRatio) {
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0) return 1;
    return std::min(devicePixelRatio, ConfettiTiming::maxPixelRatio);
}

std::vector<ConfettiPiece> spawnConfetti(double widthPx, double heightPx, std::uint32_t seed) {
    const ConfettiBox box = confettiBox(widthPx, heightPx);
    std::mt19937 generator(seed);
    // std::mt19937's output is fixed by the standard but the library distributions are not,
    // so the draws are made here to give the same burst with every standard library.
    const auto uniform = [&](double lo, double hi) {
        // The 32-bit output times 2^-32 is a share in [0, 1), so a draw lies in [lo, hi); e.g. lo
        // 4, hi 7 and a share of 0.5 give 5.5.
        return lo + (hi - lo) * (static_cast<double>(generator()) * 0x1p-32);
    };
    constexpr double kTau = 2 * std::numbers::pi;
    std::vector<ConfettiPiece> pieces(confettiCount);
    for (ConfettiPiece& p : pieces) {
        // Each piece takes its draws in this order, with one extra for a rectangle's height;
        // adding, removing or moving a draw changes every later value for a given seed.
        p.sizePx = uniform(4, 7);
        p.shape = uniform(0, 1) < 0.42 ? ConfettiShape::Circle : ConfettiShape::Rectangle;
        p.heightPx = p.shape == ConfettiShape::Circle ? p.sizePx : p.sizePx * uniform(0.5, 0.9);
        p.x = uniform(0, box.widthPx);
        p.y = uniform(-40, -6);
        p.vx = uniform(-24, 24);
        p.vy = uniform(0, 16);
        const auto colorIndex = static_cast<std::size_t>(uniform(0, confettiColors.size()));
        // The min keeps the index among the five colours even if the product rounds up to the
        // array's size.
        p.color = confettiColors[std::min(colorIndex, confettiColors.size() - 1)];
        p.angleRad = uniform(0, kTau);
        p.spinRadPerS = uniform(-6, 6);
        p.swayFrequency = uniform(1.2, 3);
        p.swayPhaseRad = uniform(0, kTau);
        p.swaySpeedPxPerS = uniform(22, 55);
        p.delayMs = uniform(0, 2000);
        // The centre rests half the size above the bottom, raised by up to 22 px more; e.g. size 6
        // in a 560 px box rests between 535 and 557.
        p.restY = box.heightPx - p.sizePx / 2 - uniform(0, 22);
    }
    return pieces;
}

ConfettiProgress stepConfetti(std::vector<ConfettiPiece>& pieces, double dtS, double tS) {
    using C = ConfettiTiming;
    // clamp01 turns a negative or NaN step into 0, so nothing moves, and the cap then limits a 0.2
    // s stall to 0.05 s of motion.
    const double dt = std::min(clamp01(dtS), C::maxStepS);
    const double t = std::isnan(tS) ? 0 : tS;
    bool allResting = true;
    for (ConfettiPiece& p : pieces) {
        if (!p.started) {
            // A piece still waiting for its delay keeps the burst running even when every started
            // piece rests.
            if (t * 1000 < p.delayMs) {
                allResting = false;
                continue;
            }
            p.started = true;
        }
        if (p.resting) continue;
        p.vy += C::gravityPxPerS2 * dt;
        // The sway follows the total time tS, so its phase does not depend on how the frames were
        // stepped.
        p.x += (p.vx + std::sin(t * p.swayFrequency + p.swayPhaseRad) * p.swaySpeedPxPerS) * dt;
        p.y += p.vy * dt;
        p.angleRad += p.spinRadPerS * dt;
        if (p.y >= p.restY) {
            p.y = p.restY;
            p.resting = true;
        } else {
            allResting = false;
        }
    }
    return t > C::minRunS && allResting ? ConfettiProgress::Over : ConfettiProgress::Running;
}

}  // namespace trellan::views

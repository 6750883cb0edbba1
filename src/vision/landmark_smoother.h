#pragma once
// MediaPipe's video-mode landmark smoothing: a One-Euro filter on each coordinate (in pixels,
// with the speed measured relative to the object's size) and a low-pass filter on visibility.
// This is the 2022 form the npm packages carry, quirks included: a filter whose last time is
// 0 ignores a sample at time 0, and a time that does not increase passes the value through.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "vision/landmark_projection.h"

namespace trellan::vision {

// First-order low-pass filter; the first value passes through.
class LowPassFilter {
public:
    double apply(double value, double alpha);
    bool hasLastRawValue() const { return m_initialized; }
    double lastRawValue() const { return m_raw; }

private:
    bool m_initialized = false;
    double m_raw = 0;
    double m_stored = 0;
};

class OneEuroFilter {
public:
    OneEuroFilter(double frequencyHz, double minCutoffHz, double beta, double derivateCutoffHz)
        : m_frequency(frequencyHz),
          m_minCutoff(minCutoffHz),
          m_beta(beta),
          m_derivateCutoff(derivateCutoffHz) {}
    // `valueScale` turns value differences into the units beta was tuned for.
    double apply(std::int64_t timestampUs, double valueScale, double value);

private:
    double alpha(double cutoffHz) const;
    double m_frequency;
    double m_minCutoff;
    double m_beta;
    double m_derivateCutoff;
    std::int64_t m_lastTimeUs = 0;
    LowPassFilter m_x;
    LowPassFilter m_dx;
};

class LandmarkSmoother {
public:
    struct Options {
        double minCutoffHz = 0.05;            // One-Euro cutoff at rest
        double beta = 80;                     // cutoff increase per unit of scaled speed
        double derivateCutoffHz = 1;          // cutoff of the speed estimate
        double initialFrequencyHz = 30;       // assumed until two samples give a time step
        bool valueScaling = true;             // divide speeds by the object scale
        double minAllowedObjectScale = 1e-6;  // px; smaller objects pass unfiltered
        double visibilityAlpha = 0.1;         // weight of the new visibility, 0..1; 0 disables
    };
    struct Input {
        std::span<const NormLandmark> landmarks;  // frame-normalized
        double timestampMs = 0;
        ImageSize image;           // px; coordinates are filtered in px
        double objectScalePx = 1;  // with valueScaling: the object's size, px
    };
    struct Output {
        std::vector<NormLandmark> landmarks;
    };

    static Result<LandmarkSmoother> create(const Options& options);
    // Smooths one frame's landmarks; an empty input resets every filter and returns nothing.
    Output run(const Input& input);
    void reset();

private:
    explicit LandmarkSmoother(const Options& options) : m_options(options) {}
    Options m_options;
    std::vector<OneEuroFilter> m_filters;  // x, y, z per landmark
    std::vector<LowPassFilter> m_visibility;
};

}  // namespace trellan::vision

#pragma once
// The calibration capture: a three-second countdown during which raw landmarks, head poses
// and eye openness are sampled every 300 ms, then handed to the engine's calibration, and the
// outcome shown for 1800 ms. While its phase is not idle the monitoring tick stands still and
// the capture has the landmarkers to itself.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calibration.h"
#include "engine/landmarker.h"
#include "engine/posture_engine.h"
#include "monitor/clock.h"
#include "monitor/scheduler.h"

namespace trellan {

enum class CapturePhase { Idle, Countdown, Done, Error };
enum class CaptureMode { Good, Slouch };

std::string_view capturePhaseName(CapturePhase phase);  // "idle", "countdown", ...
std::string_view captureModeName(CaptureMode mode);     // "good", "slouch"
// The four tips shown during the countdown, in order.
const std::array<std::string_view, 4>& captureTips(CaptureMode mode);
// The message shown for a failed capture.
std::string_view captureErrorMessage(CalibrationFailure reason);

// What the calibration screens show.
struct CaptureView {
    CapturePhase phase = CapturePhase::Idle;
    CaptureMode mode = CaptureMode::Good;
    int count = 3;  // 3, 2 or 1 during the countdown
    std::string errorMsg = std::string(captureErrorMessage(CalibrationFailure::NotVisible));
    std::optional<CalibrationFailure> failure;  // why the last capture failed; none after a success
    bool baselineExists = false;
    bool slouchCaptured = false;
    bool calibrated = false;  // for 3000 ms after the result of a successful good capture
    bool operator==(const CaptureView&) const = default;
};

class CalibrationCapture {
public:
    struct Timing {
        static constexpr int countdownStart = 3;
        static constexpr double countdownStepMs = 1000;
        static constexpr double samplingPeriodMs = 300;
        static constexpr double resultShowMs = 1800;
        static constexpr double calibratedShowMs = 3000;
    };

    struct Hooks {
        // The camera's frames now, or null without a camera.
        std::function<const FrameSource*()> frames;
        // A successful good capture, with the capture's median frame.
        std::function<void(const PoseFrame&)> adopt;
        // Anything in view() changed.
        std::function<void()> changed;
        // A capture ended with its outcome: the mode and, when it failed, the reason.
        std::function<void(CaptureMode, std::optional<CalibrationFailure>)> finished;
    };

    CalibrationCapture(Scheduler& scheduler, const Clock& clock, PostureEngine& engine,
                       Hooks hooks);

    // Starts a capture; does nothing while one is under way (countdown or result).
    void start(CaptureMode mode);
    // Starts a good capture (or joins the one under way) and calls `done` once its result
    // display has ended, whether it succeeded or not.
    void startAndNotify(std::function<void()> done);
    // Stops the countdown, sampling and result timers (teardown). A waiting completion is
    // dropped without being called.
    void stop();

    bool isActive() const { return m_view.phase != CapturePhase::Idle; }
    const CaptureView& view() const { return m_view; }
    // Samples taken so far in the current (or last) capture.
    std::size_t sampleCount() const { return m_poses.size(); }

private:
    void sample();
    void countDown();
    void evaluate();
    void endResult(bool good, bool ok);
    void setView(CaptureView view);

    Scheduler& m_scheduler;
    const Clock& m_clock;
    PostureEngine& m_engine;
    Hooks m_hooks;
    CaptureView m_view;
    std::vector<PoseFrame> m_poses;
    std::vector<std::optional<HeadPose>> m_headPoses;
    std::vector<std::optional<double>> m_eyes;
    std::vector<std::function<void()>> m_waiting;
    Timer m_sampling;
    Timer m_countdown;
    Timer m_result;
    Timer m_calibrated;
};

}  // namespace trellan

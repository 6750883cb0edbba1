#include "monitor/calibration_capture.h"

#include <utility>

namespace trellan {

std::string_view capturePhaseName(CapturePhase phase) {
    switch (phase) {
        case CapturePhase::Idle:
            return "idle";
        case CapturePhase::Countdown:
            return "countdown";
        case CapturePhase::Done:
            return "done";
        case CapturePhase::Error:
            break;
    }
    return "error";
}

std::string_view captureModeName(CaptureMode mode) {
    return mode == CaptureMode::Good ? "good" : "slouch";
}

const std::array<std::string_view, 4>& captureTips(CaptureMode mode) {
    static constexpr std::array<std::string_view, 4> good = {
        "Sit all the way back in your chair", "Shoulders back and relaxed",
        "Look straight at the camera", "Chin parallel to the floor"};
    static constexpr std::array<std::string_view, 4> slouch = {
        "Slouch the way you usually do", "Let your shoulders roll forward",
        "Keep facing the camera", "Hold it — we're measuring your range"};
    return mode == CaptureMode::Good ? good : slouch;
}

std::string_view captureErrorMessage(CalibrationFailure reason) {
    switch (reason) {
        case CalibrationFailure::NotVisible:
            return "Couldn't see you clearly — let's try again.";
        case CalibrationFailure::Moving:
            return "You moved during the countdown — hold the pose and try again.";
        case CalibrationFailure::NotFacing:
            break;
    }
    return "Face the camera for this bit — then try again.";
}

CalibrationCapture::CalibrationCapture(Scheduler& scheduler, const Clock& clock,
                                       PostureEngine& engine, Hooks hooks)
    : m_scheduler(scheduler), m_clock(clock), m_engine(engine), m_hooks(std::move(hooks)) {
    m_view.baselineExists = m_engine.hasBaseline();
    m_view.slouchCaptured = m_engine.hasSlouchRange();
}

void CalibrationCapture::setView(CaptureView view) {
    if (view == m_view) return;
    m_view = std::move(view);
    if (m_hooks.changed) m_hooks.changed();
}

void CalibrationCapture::start(CaptureMode mode) {
    if (isActive()) return;
    m_poses.clear();
    m_headPoses.clear();
    m_eyes.clear();
    // Sampling starts first so that at 3000 ms, where both are due, the tenth sample is taken
    // before the countdown ends the capture.
    m_sampling.startRepeating(m_scheduler, Timing::samplingPeriodMs, [this] { sample(); });
    m_countdown.startRepeating(m_scheduler, Timing::countdownStepMs, [this] { countDown(); });
    CaptureView next = m_view;
    next.mode = mode;
    next.phase = CapturePhase::Countdown;
    next.count = Timing::countdownStart;
    setView(std::move(next));
}

void CalibrationCapture::startAndNotify(std::function<void()> done) {
    if (done) m_waiting.push_back(std::move(done));
    start(CaptureMode::Good);
}

void CalibrationCapture::stop() {
    m_sampling.cancel();
    m_countdown.cancel();
    m_result.cancel();
    m_calibrated.cancel();
    m_waiting.clear();
}

void CalibrationCapture::sample() {
    const FrameSource* frames = m_hooks.frames ? m_hooks.frames() : nullptr;
    if (!frames) return;
    // A detection that fails (or throws) loses this sample; the capture goes on and is
    // judged on what it has.
    try {
        auto pose = m_engine.detectPoseLandmarks(*frames, m_clock.monotonicMs());
        if (!pose) {
            m_engine.reloadModels({});
            return;
        }
        if (!*pose) return;
        auto face = m_engine.detectFace(*frames, m_clock.monotonicMs());
        if (!face) {
            m_engine.reloadModels({});
            return;
        }
        m_poses.push_back(std::move(**pose));
        m_headPoses.push_back(*face ? std::optional<HeadPose>((*face)->pose) : std::nullopt);
        m_eyes.push_back(*face ? (*face)->ear : std::nullopt);
    } catch (...) {
        m_engine.reloadModels({});
    }
}

void CalibrationCapture::countDown() {
    if (m_view.count - 1 > 0) {
        CaptureView next = m_view;
        next.count = m_view.count - 1;
        setView(std::move(next));
        return;
    }
    m_sampling.cancel();
    m_countdown.cancel();
    evaluate();
}

void CalibrationCapture::evaluate() {
    const CaptureMode mode = m_view.mode;
    const CalibrationOutcome outcome = mode == CaptureMode::Good
                                           ? m_engine.calibrateGood(m_poses, m_headPoses, m_eyes)
                                           : m_engine.calibrateSlouch(m_poses, m_headPoses);
    CaptureView next = m_view;
    if (outcome.ok) {
        next.phase = CapturePhase::Done;
        next.failure.reset();
        if (mode == CaptureMode::Good) {
            next.baselineExists = true;
        } else {
            next.slouchCaptured = true;
        }
    } else {
        next.phase = CapturePhase::Error;
        next.failure = outcome.reason.value_or(CalibrationFailure::NotVisible);
        next.errorMsg = std::string(captureErrorMessage(*next.failure));
    }
    setView(std::move(next));
    if (outcome.ok && mode == CaptureMode::Good && m_hooks.adopt) m_hooks.adopt(outcome.frame);
    if (m_hooks.finished) m_hooks.finished(mode, m_view.failure);

    const bool good = mode == CaptureMode::Good;
    m_result.start(m_scheduler, Timing::resultShowMs,
                   [this, good, ok = outcome.ok] { endResult(good, ok); });
}

void CalibrationCapture::endResult(bool good, bool ok) {
    CaptureView next = m_view;
    next.phase = CapturePhase::Idle;
    if (good) {
        next.calibrated = ok;
        if (ok) {
            m_calibrated.start(m_scheduler, Timing::calibratedShowMs, [this] {
                CaptureView after = m_view;
                after.calibrated = false;
                setView(std::move(after));
            });
        } else {
            m_calibrated.cancel();
        }
    }
    setView(std::move(next));
    // Released once, whether the capture succeeded or not.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& done : waiting) done();
}

}  // namespace trellan

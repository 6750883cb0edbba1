#pragma once
// What the screens see of the monitor: one immutable snapshot, published after every change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/analysis.h"
#include "monitor/calibration_capture.h"
#include "monitor/classification.h"
#include "monitor/coach.h"
#include "monitor/monitor_status.h"
#include "store/history.h"
#include "store/settings.h"

namespace trellan {

// The latest reading: an analysed frame's PostureReading with the class replaced by the class
// with hysteresis and the row state added. Replaced as a whole, never edited.
struct LiveReading {
    // The camera frame the reading was made from (CameraFrame::number), so a view can draw the
    // picture and the skeleton that match; 0 for a reading not made from a frame.
    std::uint64_t frameNumber = 0;
    int score = 0;
    PostureClass classification = PostureClass::Good;
    PoseFrame landmarks;
    MetricScores components;
    PostureMetrics deviations;
    RowsOk rowsOk;
    std::optional<HeadPose> headPose;
    std::optional<double> ear;
};

struct MonitorSnapshot {
    MonitorStatus status = MonitorStatus::RequestingCamera;
    bool modelsReady = false;
    bool active = true;  // monitoring active as the tick last saw it: the paused state shown
    bool steppedAway = false;
    bool tooFarActive = false;
    bool cameraTrouble = false;  // "Reconnecting camera…"
    bool onboardingDone = false;
    // The camera in use, by the name the user knows it by; empty without one.
    std::string cameraName;
    // For "camera-denied" and "model-error": what went wrong.
    std::optional<MonitorProblem> problem;
    // The reading the panels show: refreshed only when the score, the class or a row flag
    // changes, so a steady posture causes no redraw.
    std::shared_ptr<const LiveReading> reading;
    // The newest reading, renewed by every analysed frame: what the live view and the nudge
    // snapshot draw.
    std::shared_ptr<const LiveReading> latestReading;
    // Counts returns from stepped away and too far; the live view resets its drawing state
    // whenever it changes.
    std::uint64_t previewResets = 0;
    CoachView coach;
    CaptureView calibration;
    // The dashboard's figures: today's totals and the in-memory history.
    TodayTotals today;
    std::shared_ptr<const ActivityHistory> history;
    Settings settings;

    // Onboarding's ready flag.
    bool ready() const { return status == MonitorStatus::Running && modelsReady; }
    // scoreSum / scoreCount rounded; 0 without analysed frames.
    int averageScore() const;
    bool operator==(const MonitorSnapshot& other) const;
};

using SnapshotListener = std::function<void(std::shared_ptr<const MonitorSnapshot>)>;

}  // namespace trellan

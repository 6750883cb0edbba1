#pragma once
// What happened in the monitor, as it is decided: the one event stream beside the snapshots.
// Snapshots say how things are; events say what just changed and why, so that a view or the
// command line never has to work it out by comparing two snapshots.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/calibration.h"
#include "monitor/calibration_capture.h"
#include "monitor/monitor_status.h"

namespace trellan {

// A posture warning went up, with its text.
struct NudgeRaised {
    std::string text;
    bool operator==(const NudgeRaised&) const = default;
};
// The warning cleared because the posture was corrected. `heeded` says how the pending nudge
// was resolved: true within the heeded window, false later, none when no nudge was pending.
struct NudgeFixed {
    std::optional<bool> heeded;
    bool operator==(const NudgeFixed&) const = default;
};
// A coaching notice is shown in the main window.
struct NoticeShown {
    std::string text;
    bool operator==(const NoticeShown&) const = default;
};
// A calibration capture ended; `failure` is none when it succeeded.
struct CalibrationFinished {
    CaptureMode mode = CaptureMode::Good;
    std::optional<CalibrationFailure> failure;
    bool ok() const { return !failure; }
    bool operator==(const CalibrationFinished&) const = default;
};
enum class PresenceEvent { SteppedAway, CameBack, TooFar, Near };
struct PresenceChanged {
    PresenceEvent change = PresenceEvent::SteppedAway;
    bool operator==(const PresenceChanged&) const = default;
};
struct StatusChanged {
    MonitorStatus status = MonitorStatus::RequestingCamera;
    bool operator==(const StatusChanged&) const = default;
};
// The camera could not be opened, went away or stopped delivering; `recovered` once frames
// flow again.
struct CameraTroubleEvent {
    CameraProblem problem = CameraProblem::NotFound;
    std::string message;
    bool operator==(const CameraTroubleEvent&) const = default;
};
struct CameraRecovered {
    bool operator==(const CameraRecovered&) const = default;
};

using MonitorEvent =
    std::variant<NudgeRaised, NudgeFixed, NoticeShown, CalibrationFinished, PresenceChanged,
                 StatusChanged, CameraTroubleEvent, CameraRecovered>;

// Receives events on the monitor's thread, in the order they happened, after the snapshot
// that shows their outcome has been published.
using EventListener = std::function<void(const MonitorEvent&)>;

std::string_view presenceEventName(PresenceEvent change);  // "away", "back", "too-far", "near"

}  // namespace trellan

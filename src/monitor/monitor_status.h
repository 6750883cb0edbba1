#pragma once
// The monitor's status and, for its error states, what went wrong.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace trellan {

enum class MonitorStatus {
    RequestingCamera,  // initially, and while a camera start that is not silent is under way
    Running,
    ModelError,    // loading the landmark models failed
    CameraDenied,  // opening the camera failed
    NotAVideo,     // the camera is a file that is not a video
};
std::string_view monitorStatusName(MonitorStatus status);  // "requesting-camera", ...

// Why the camera or the models are not working.
enum class CameraProblem {
    NotFound,    // no camera, or the chosen one is missing
    Busy,        // another program holds the device
    Permission,  // the user may not open the device
    Failed,      // it opened but would not stream, or the video would not play
    Ended,       // the device went away while streaming
    Stalled,     // it stopped delivering frames
    NotAVideo,   // a file given as the camera holds no video
};
std::string_view cameraProblemName(CameraProblem problem);  // "not-found", "busy", ...

// A camera start error that carries its cause: NotFound, Busy, Permission or NotAVideo, in
// the error's kind and in its code ("camera-not-found", ...). Any other error is a plain
// failure.
Unexpected<Error> cameraError(CameraProblem problem, std::string message);
CameraProblem cameraProblemOf(const Error& error);

enum class ProblemSource { Camera, Models };

// What the error screens explain: the cause and the message of the failure.
struct MonitorProblem {
    ProblemSource source = ProblemSource::Camera;
    CameraProblem camera = CameraProblem::Failed;  // for ProblemSource::Camera
    std::string message;
    bool operator==(const MonitorProblem&) const = default;
};

}  // namespace trellan

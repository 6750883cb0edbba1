#include "monitor/monitor_status.h"
#include "monitor/monitor_event.h"

namespace trellan {

std::string_view monitorStatusName(MonitorStatus status) {
    switch (status) {
        case MonitorStatus::RequestingCamera:
            return "requesting-camera";
        case MonitorStatus::Running:
            return "running";
        case MonitorStatus::ModelError:
            return "model-error";
        case MonitorStatus::NotAVideo:
            return "not-a-video";
        case MonitorStatus::CameraDenied:
            break;
    }
    return "camera-denied";
}

std::string_view cameraProblemName(CameraProblem problem) {
    switch (problem) {
        case CameraProblem::NotFound:
            return "not-found";
        case CameraProblem::Busy:
            return "busy";
        case CameraProblem::Permission:
            return "permission";
        case CameraProblem::Failed:
            return "failed";
        case CameraProblem::Ended:
            return "ended";
        case CameraProblem::NotAVideo:
            return "not-a-video";
        case CameraProblem::Stalled:
            break;
    }
    return "stalled";
}

CameraProblem cameraProblemOf(const Error& error) {
    if (error.code == kCameraNotFoundCode) return CameraProblem::NotFound;
    if (error.code == kCameraBusyCode) return CameraProblem::Busy;
    if (error.code == kCameraPermissionCode) return CameraProblem::Permission;
    if (error.code == kCameraNotAVideoCode) return CameraProblem::NotAVideo;
    return CameraProblem::Failed;
}

std::string_view presenceEventName(PresenceEvent change) {
    switch (change) {
        case PresenceEvent::SteppedAway:
            return "away";
        case PresenceEvent::CameBack:
            return "back";
        case PresenceEvent::TooFar:
            return "too-far";
        case PresenceEvent::Near:
            break;
    }
    return "near";
}

}  // namespace trellan

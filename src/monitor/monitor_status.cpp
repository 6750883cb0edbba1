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

namespace {

ErrorKind errorKindOf(CameraProblem problem) {
    switch (problem) {
        case CameraProblem::NotFound:
            return ErrorKind::NotFound;
        case CameraProblem::Busy:
            return ErrorKind::Busy;
        case CameraProblem::Permission:
            return ErrorKind::PermissionDenied;
        case CameraProblem::NotAVideo:
            return ErrorKind::NotAVideo;
        case CameraProblem::Failed:
        case CameraProblem::Ended:
        case CameraProblem::Stalled:
            break;
    }
    return ErrorKind::Other;
}

}  // namespace

Unexpected<Error> cameraError(CameraProblem problem, std::string message) {
    return unexpected(errorKindOf(problem), "camera-" + std::string(cameraProblemName(problem)),
                      std::move(message));
}

CameraProblem cameraProblemOf(const Error& error) {
    switch (error.kind) {
        case ErrorKind::NotFound:
            return CameraProblem::NotFound;
        case ErrorKind::Busy:
            return CameraProblem::Busy;
        case ErrorKind::PermissionDenied:
            return CameraProblem::Permission;
        case ErrorKind::NotAVideo:
            return CameraProblem::NotAVideo;
        default:
            return CameraProblem::Failed;
    }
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

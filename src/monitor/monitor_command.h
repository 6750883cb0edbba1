#pragma once
// The ways into the monitor from the screens and the desktop: a small set of typed commands.
// A command is a plain value, so it can be sent from any thread and queued; the controller
// applies it on its own thread (MonitorController::handle), never while an inference runs.

#include <functional>
#include <string>
#include <variant>

#include "monitor/calibration_capture.h"
#include "store/settings.h"

namespace trellan {

namespace command {

struct TogglePause {};
struct StartCalibration {
    CaptureMode mode = CaptureMode::Good;
};
// "Try again" on the model error screen.
struct RetryModels {};
// "Try again" on the camera screen.
struct StartCamera {};
// The user changed settings; the patch is laid over the stored record.
struct ChangeSettings {
    SettingsPatch patch;
};
struct WindowFocus {
    bool focused = false;
};
// The user's session was locked or unlocked.
struct SessionLocked {};
struct SessionUnlocked {};
// The machine woke from sleep.
struct Wake {};
struct OpenCameraPrivacySettings {};
// Onboarding: the camera for its preview, its calibration (`done` runs on the monitor's
// thread once the result has been shown) and its end.
struct StartOnboardingCamera {};
struct CalibrateForOnboarding {
    std::function<void()> done;
};
struct CompleteOnboarding {};
// A later launch's --camera: this run's camera from now on, as if the program had started
// with it; a pick on the settings page ends it as it ends the first launch's.
struct UseCameraForRun {
    std::string spec;
};

}  // namespace command

using MonitorCommand = std::variant<
    command::TogglePause, command::StartCalibration, command::RetryModels, command::StartCamera,
    command::ChangeSettings, command::WindowFocus, command::SessionLocked, command::SessionUnlocked,
    command::Wake, command::OpenCameraPrivacySettings, command::StartOnboardingCamera,
    command::CalibrateForOnboarding, command::CompleteOnboarding, command::UseCameraForRun>;

}  // namespace trellan

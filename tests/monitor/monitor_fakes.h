#pragma once
// Fakes at the monitor's seams: a camera whose frames follow the manual clock, a desktop
// that records what it is asked, landmarkers that follow a script, and poses to script with.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/landmarker.h"
#include "engine/posture_engine.h"
#include "monitor/camera/camera_source.h"
#include "monitor/clock.h"
#include "monitor/coach_desktop.h"

namespace trellan::testing {

// ---- Poses ----

// An upright sitter facing the camera: nose, ears and shoulders visible.
PoseFrame uprightPose();
// The upright pose scaled by `scale` about (0.5, 0.7), turned by `angleDeg` about the same
// point and moved down by `dropFrac` of the height: leaning in, tilting and sinking.
PoseFrame transformedPose(double scale, double angleDeg, double dropFrac);
// Leaning in 1.3x, tilted 10 degrees and sunk 5 %: a clearly poor posture whose screen row
// is far below 65.
PoseFrame slumpedPose();
// Half the upright size: shoulders at 0.45 of the baseline width, too far from the camera.
PoseFrame farPose();

// ---- Camera ----

// A camera that shows a new frame every `framePeriodMs` of the manual clock while it plays.
class FakeCamera final : public CameraSource {
public:
    FakeCamera(const ManualClock& clock, double framePeriodMs = 33);

    Result<void> start(const std::optional<std::string>& deviceId) override;
    void stop() override;
    std::uint64_t frameCounter() const override;
    bool isLive() const override { return m_live; }
    void setEvents(CameraEvents events) override { m_events = std::move(events); }
    bool isFrameReady() const override { return m_live || m_frozenAt; }
    std::shared_ptr<const Image> currentFrame() const override;

    // Frames stop changing; the stream stays live.
    void freeze();
    // Frames flow again, without a signal.
    void thaw() { m_frozenAt.reset(); }
    // The device goes away: the stream ends and says so.
    void end();
    void mute();
    void unmute();

    std::optional<std::string> startedWith;
    bool stopped = false;

private:
    const ManualClock& m_clock;
    double m_framePeriodMs;
    double m_startedAtMs = 0;
    bool m_live = false;
    std::optional<std::uint64_t> m_frozenAt;
    CameraEvents m_events;
    std::shared_ptr<const Image> m_image;
};

// Makes FakeCameras; ids in `missing` fail to start, and the default fails while
// `defaultFails` is set.
class FakeCameras {
public:
    explicit FakeCameras(const ManualClock& clock) : m_clock(clock) {}
    CameraFactory factory();

    // Ids asked for, in order ("" for the default).
    std::vector<std::string> requests;
    std::set<std::string> missing;
    // Ids of files that hold no video: they fail to start as such.
    std::set<std::string> notVideos;
    bool defaultFails = false;
    // Like a webcam: a start fails while another stream of this factory is live.
    bool exclusive = false;
    // The most recently started camera (null before the first).
    FakeCamera* current = nullptr;
    int started = 0;
    int stopped = 0;

private:
    const ManualClock& m_clock;
};

// ---- Desktop ----

class RecordingDesktop final : public CoachDesktop {
public:
    void showNudge(std::string_view text) override { calls.push_back("show:" + std::string(text)); }
    void hideNudge() override { calls.push_back("hide"); }
    void markNudgeFixed() override { calls.push_back("fixed"); }
    void notify(std::string_view title, std::string_view body) override {
        calls.push_back("notify:" + std::string(title) + ":" + std::string(body));
    }
    void requestNotificationPermission(std::function<void(bool)> answer) override {
        ++permissionRequests;
        if (answerPermissionAtOnce) {
            answer(grantNotifications);
        } else {
            pendingAnswer = std::move(answer);
        }
    }
    bool isMainWindowFocused() override { return focused; }
    void openCameraPrivacySettings() override { calls.push_back("privacy"); }

    std::vector<std::string> calls;
    bool focused = false;
    bool grantNotifications = false;
    bool answerPermissionAtOnce = true;
    std::function<void(bool)> pendingAnswer;
    int permissionRequests = 0;
    // The calls made since the last look, which are then forgotten.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// ---- Landmarkers ----

// What the fake landmarkers see, shared by the test and the landmarkers it made.
struct LandmarkerScript {
    // The pose found at a time; none: nobody in the picture.
    std::function<std::optional<PoseFrame>(double timeMs)> pose = [](double) {
        return std::optional<PoseFrame>(uprightPose());
    };
    // The face found at a time; none by default.
    std::function<std::optional<FaceDetection>(double timeMs)> face = [](double) {
        return std::optional<FaceDetection>();
    };
    // Failures: creating the pose landmarker, and detecting (every call while set).
    bool poseCreationFails = false;
    bool detectionFails = false;
    // A landmarker that breaks the rules and throws.
    bool detectionThrows = false;
    // Each detection takes this long on the manual clock (the inference cost).
    double inferenceMs = 0;
    ManualClock* clock = nullptr;

    int poseCreations = 0;
    int poseDetections = 0;
    // The timestamps of the pose detections; long runs switch this off.
    bool keepDetectionTimes = true;
    std::vector<double> detectionTimes;
};

// Factories for PostureEngine::setLandmarkerFactories that follow `script`.
PostureEngine::PoseLandmarkerFactory scriptedPoseFactory(LandmarkerScript& script);
PostureEngine::FaceLandmarkerFactory scriptedFaceFactory(LandmarkerScript& script);

// A face detection whose head pose has this yaw (radians).
FaceDetection faceWithYaw(double yawRad);
// A face looking straight at the camera whose eyes have this openness (eye aspect ratio).
FaceDetection faceWithEyes(double openness);

}  // namespace trellan::testing

/*
 * Builds the fakes declared in the matching header: scripted poses, a camera whose frame count is
 * computed from a manual clock, a factory that wraps each camera and fails starts according to its
 * owner's sets and flags, landmarkers that read a shared LandmarkerScript, and face detections
 * with a chosen yaw or eye openness. The factory's wrapper and the landmarkers hold references to
 * their FakeCameras or LandmarkerScript, so those owners must outlive everything made from them.
 * Poses come from one upright frame that transformedPose moves about a fixed point.
 */
#include "monitor_fakes.h"

#include <numbers>
#include <stdexcept>

#include "engine/geometry.h"
#include "monitor/monitor_status.h"

namespace trellan::testing {

namespace {

// Writes a fully visible landmark (fourth field 1.0, against 0.05 for the hidden fill) at depth 0.
void place(PoseFrame& frame, PoseIndex i, double x, double y) {
    frame[idx(i)] = Landmark{x, y, 0, 1.0};
}

}  // namespace

PoseFrame uprightPose() {
    // Every other landmark is present but hidden, as the pose landmarker reports lower body
    // points of a sitter cut off by the desk.
    PoseFrame frame(kPoseLandmarkCount, Landmark{0.5, 0.9, 0, 0.05});
    place(frame, PoseIndex::Nose, 0.50, 0.40);
    place(frame, PoseIndex::LeftEar, 0.57, 0.37);
    place(frame, PoseIndex::RightEar, 0.43, 0.37);
    // The shoulders span 0.34 to 0.66, a width of 0.32 that the transformed poses scale.
    place(frame, PoseIndex::LeftShoulder, 0.66, 0.62);
    place(frame, PoseIndex::RightShoulder, 0.34, 0.62);
    return frame;
}

PoseFrame transformedPose(double scale, double angleDeg, double dropFrac) {
    PoseFrame frame = uprightPose();
    // Degrees to radians: 10 degrees becomes about 0.1745.
    const double a = angleDeg * std::numbers::pi / 180;
    constexpr double cx = 0.5;
    constexpr double cy = 0.7;
    // Only the tracked landmarks move; the hidden fill stays at (0.5, 0.9), so a test sees no
    // change in the points it ignores.
    for (PoseIndex i : kTrackedLandmarks) {
        Landmark& l = frame[idx(i)];
        const double x = l.x - cx;
        const double y = l.y - cy;
        l.x = cx + scale * (std::cos(a) * x - std::sin(a) * y);
        // The drop is added after scaling and turning, so it shifts every point by the same
        // amount; with scale 1, angle 0 and drop 0.05 the nose goes from (0.50, 0.40) to (0.50,
        // 0.45).
        l.y = cy + scale * (std::sin(a) * x + std::cos(a) * y) + dropFrac;
    }
    return frame;
}

PoseFrame slumpedPose() {
    return transformedPose(1.3, 10, 0.05);
}

PoseFrame farPose() {
    // Scale 0.45 brings the left shoulder to 0.5 + 0.45 × 0.16 = 0.572 and the right to 0.428, a
    // width of 0.144.
    return transformedPose(0.45, 0, 0);
}

// ---- Camera ----

FakeCamera::FakeCamera(const ManualClock& clock, double framePeriodMs)
    : m_clock(clock), m_framePeriodMs(framePeriodMs) {
    auto image = std::make_shared<Image>();
    image->width = 4;
    image->height = 3;
    // A stride of 12 for 4 pixels gives 3 bytes a pixel; 36 bytes are stride × height, all
    // mid-grey.
    image->stride = 12;
    image->pixels.assign(36, 128);
    m_image = std::move(image);
}

Result<void> FakeCamera::start(const std::optional<std::string>& deviceId) {
    startedWith = deviceId;
    // The start time anchors frameCounter, so frames are counted from this clock reading.
    m_startedAtMs = m_clock.monotonicMs();
    m_live = true;
    return {};
}

// Only the public stopped flag tells a stop() from an end(); both leave the camera not live.
void FakeCamera::stop() {
    stopped = true;
    m_live = false;
}

std::uint64_t FakeCamera::frameCounter() const {
    // A frozen or muted count wins even after the stream stops, so it keeps reporting the frame it
    // held.
    if (m_frozenAt) return *m_frozenAt;
    if (!m_live) return 0;
    // The first frame exists at once: with a 33 ms period started at 1000, a clock reading of 1070
    // gives 1 + floor(70 / 33) = 3.
    return 1 +
           static_cast<std::uint64_t>((m_clock.monotonicMs() - m_startedAtMs) / m_framePeriodMs);
}

std::shared_ptr<const Image> FakeCamera::currentFrame() const {
    // The same 4×3 image is handed out for every frame; null only when the camera is neither live
    // nor frozen.
    return isFrameReady() ? m_image : nullptr;
}

void FakeCamera::freeze() {
    m_frozenAt = frameCounter();
}

void FakeCamera::end() {
    m_live = false;
    if (m_events.ended) m_events.ended();
}

void FakeCamera::mute() {
    // Like freeze, but the stream also reports the mute, whereas freeze is silent.
    m_frozenAt = frameCounter();
    if (m_events.muted) m_events.muted();
}

void FakeCamera::unmute() {
    m_frozenAt.reset();
    if (m_events.unmuted) m_events.unmuted();
}

CameraFactory FakeCameras::factory() {
    // The device id passed to the factory is ignored; start() receives the id again and decides
    // there.
    return [this](const std::optional<std::string>&) -> std::unique_ptr<CameraSource> {
        // The failing ids are judged at start, as a real device refuses when it is opened.
        class Started final : public CameraSource {
        public:
            Started(FakeCameras& owner, std::unique_ptr<FakeCamera> camera)
                : m_owner(owner), m_camera(std::move(camera)) {}
            Result<void> start(const std::optional<std::string>& id) override {
                // Every attempt is recorded before any check, so failed starts also appear in
                // requests.
                m_owner.requests.push_back(id.value_or(""));
                // With an id, only membership in missing fails; without one, defaultFails decides.
                // NotFound is checked before NotAVideo and Busy.
                if (id ? m_owner.missing.count(*id) > 0 : m_owner.defaultFails) {
                    return cameraError(CameraProblem::NotFound,
                                       "no camera at " + id.value_or("default"));
                }
                if (id && m_owner.notVideos.count(*id) > 0) {
                    return cameraError(CameraProblem::NotAVideo,
                                       "the file '" + id->substr(5) + "' is not a video");
                }
                // Busy only while the camera last started through this factory is still live; an
                // ended or stopped one frees the device.
                if (m_owner.exclusive && m_owner.current && m_owner.current->isLive()) {
                    return cameraError(CameraProblem::Busy, "the device is busy");
                }
                ++m_owner.started;
                // current points at this camera before it starts, and started counts only starts
                // that passed every check.
                m_owner.current = m_camera.get();
                return m_camera->start(id);
            }
            void stop() override {
                // Counts only stops of a live camera, so stopping after end() or twice adds
                // nothing.
                if (m_camera->isLive()) ++m_owner.stopped;
                m_camera->stop();
            }
            std::uint64_t frameCounter() const override { return m_camera->frameCounter(); }
            bool isLive() const override { return m_camera->isLive(); }
            void setEvents(CameraEvents events) override { m_camera->setEvents(std::move(events)); }
            bool isFrameReady() const override { return m_camera->isFrameReady(); }
            std::shared_ptr<const Image> currentFrame() const override {
                return m_camera->currentFrame();
            }
            ~Started() override {
                // Clears current only if it still names this camera, so destroying an older
                // wrapper leaves a newer camera in place.
                if (m_owner.current == m_camera.get()) m_owner.current = nullptr;
            }

        private:
            FakeCameras& m_owner;
            std::unique_ptr<FakeCamera> m_camera;
        };
        // Each call makes a fresh FakeCamera on the shared clock with the default 33 ms period.
        return std::make_unique<Started>(*this, std::make_unique<FakeCamera>(m_clock));
    };
}

// ---- Landmarkers ----

namespace {

class ScriptedPose final : public PoseLandmarker {
public:
    explicit ScriptedPose(LandmarkerScript& script) : m_script(script) {}
    Result<std::optional<PoseFrame>> detect(const Image&, double timestampMs) override {
        ++m_script.poseDetections;
        if (m_script.keepDetectionTimes) m_script.detectionTimes.push_back(timestampMs);
        // The inference cost is charged before the failure checks, so the clock advances even when
        // detection throws or fails.
        if (m_script.clock && m_script.inferenceMs > 0) {
            m_script.clock->setMonotonicMs(m_script.clock->monotonicMs() + m_script.inferenceMs);
        }
        // Throwing is checked before failing, so with both flags set the call throws.
        if (m_script.detectionThrows) throw std::runtime_error("the pose network broke");
        if (m_script.detectionFails) return unexpected("model", "the pose network failed");
        return m_script.pose(timestampMs);
    }

private:
    LandmarkerScript& m_script;
};

class ScriptedFace final : public FaceLandmarker {
public:
    explicit ScriptedFace(LandmarkerScript& script) : m_script(script) {}
    Result<std::optional<FaceDetection>> detect(const Image&, double timestampMs) override {
        // Shares detectionFails with the pose landmarker but does not count detections or advance
        // the clock.
        if (m_script.detectionFails) return unexpected("model", "the face network failed");
        return m_script.face(timestampMs);
    }

private:
    LandmarkerScript& m_script;
};

}  // namespace

PostureEngine::PoseLandmarkerFactory scriptedPoseFactory(LandmarkerScript& script) {
    return [&script]() -> Result<std::unique_ptr<PoseLandmarker>> {
        // Creations are counted even when creation then fails.
        ++script.poseCreations;
        if (script.poseCreationFails)
            return unexpected("model", "the pose model could not be read");
        return std::unique_ptr<PoseLandmarker>(std::make_unique<ScriptedPose>(script));
    };
}

PostureEngine::FaceLandmarkerFactory scriptedFaceFactory(LandmarkerScript& script) {
    return [&script]() -> Result<std::unique_ptr<FaceLandmarker>> {
        return std::unique_ptr<FaceLandmarker>(std::make_unique<ScriptedFace>(script));
    };
}

FaceDetection faceWithYaw(double yawRad) {
    FaceMatrix m{};
    // A turn about the vertical axis only (column-major).
    m[0] = std::cos(yawRad);
    // Column 0 holds (cos, 0, −sin) and column 2 holds (sin, 0, cos): a turn about the y axis,
    // with y and w left at 1.
    m[2] = -std::sin(yawRad);
    m[5] = 1;
    m[8] = std::sin(yawRad);
    m[10] = std::cos(yawRad);
    m[15] = 1;
    return FaceDetection{m, std::nullopt};
}

FaceDetection faceWithEyes(double openness) {
    FaceDetection face = faceWithYaw(0);
    // 468 points at the centre with no visibility; only the twelve eye points are moved.
    FaceLandmarks points(468, Landmark{0.5, 0.5, 0, std::nullopt});
    // Each eye 0.06 wide: corners p1, p4; upper lid p2, p3; lower lid p6, p5, so that the
    // aspect ratio (|p2 p6| + |p3 p5|) / (2 |p1 p4|) is the openness.
    const double width = 0.06;
    // Both lid pairs are this far apart, so the ratio is 2h / 2w; openness 0.3 gives h = 0.018
    // with lids at 0.391 and 0.409.
    const double height = openness * width;
    auto eye = [&](const std::array<std::size_t, 6>& at, double left) {
        points[at[0]] = Landmark{left, 0.4, 0, std::nullopt};
        points[at[1]] = Landmark{left + width / 3, 0.4 - height / 2, 0, std::nullopt};
        points[at[2]] = Landmark{left + 2 * width / 3, 0.4 - height / 2, 0, std::nullopt};
        points[at[3]] = Landmark{left + width, 0.4, 0, std::nullopt};
        points[at[4]] = Landmark{left + 2 * width / 3, 0.4 + height / 2, 0, std::nullopt};
        points[at[5]] = Landmark{left + width / 3, 0.4 + height / 2, 0, std::nullopt};
    };
    eye(kFirstEye, 0.40);
    // The eyes span 0.40–0.46 and 0.54–0.60, so their points never overlap.
    eye(kSecondEye, 0.54);
    face.landmarks = std::move(points);
    return face;
}

}  // namespace trellan::testing

#pragma once
// Landmark records shared by the analysis, the landmarkers and the screens.

#include <cstddef>
#include <optional>
#include <vector>

namespace trellan {

// One detected point. x, y in normalized image units (fractions of width and height of the
// unmirrored image, y down); z as the landmarker reports it (carried, never read).
struct Landmark {
    double x = 0;
    double y = 0;
    double z = 0;
    std::optional<double> visibility;  // 0..1, absent when the landmarker gives none
    bool operator==(const Landmark&) const = default;
};

// The 33 pose landmarks of one frame in MediaPipe's numbering (may hold fewer when a
// recording is short; missing landmarks count as invisible).
using PoseFrame = std::vector<Landmark>;

// Face-mesh landmarks in MediaPipe's face-mesh numbering.
using FaceLandmarks = std::vector<Landmark>;

// Pose landmarks read by the analysis (nose, ears, shoulders) and drawn in the skeleton.
// Left/right are the person's own sides: in the unmirrored image the left ear and shoulder
// lie at larger x.
enum class PoseIndex : std::size_t {
    Nose = 0,
    LeftEar = 7,
    RightEar = 8,
    LeftShoulder = 11,
    RightShoulder = 12,
    LeftElbow = 13,
    RightElbow = 14,
    LeftWrist = 15,
    RightWrist = 16,
    LeftHip = 23,
    RightHip = 24,
    LeftKnee = 25,
    RightKnee = 26,
    LeftAnkle = 27,
    RightAnkle = 28,
};
inline constexpr std::size_t idx(PoseIndex i) {
    return static_cast<std::size_t>(i);
}

inline constexpr std::size_t kPoseLandmarkCount = 33;
inline constexpr PoseIndex kTrackedLandmarks[] = {PoseIndex::Nose, PoseIndex::LeftEar,
                                                  PoseIndex::RightEar, PoseIndex::LeftShoulder,
                                                  PoseIndex::RightShoulder};
inline constexpr PoseIndex kCoreLandmarks[] = {PoseIndex::Nose, PoseIndex::LeftShoulder,
                                               PoseIndex::RightShoulder};
inline constexpr PoseIndex kEarLandmarks[] = {PoseIndex::LeftEar, PoseIndex::RightEar};

// Head orientation from the face landmarker's transformation matrix, radians.
struct HeadPose {
    double pitch = 0;
    double yaw = 0;
    double roll = 0;
    bool operator==(const HeadPose&) const = default;
};

// The landmark at `i`, or a point at the origin when the frame is too short. Callers check
// visibility first; this keeps a malformed frame from ever reading past the end.
const Landmark& landmarkAt(const PoseFrame& frame, PoseIndex i);

// The visibility of landmark `index`: its own value, 1 when it carries none, 0 when the
// frame has no landmark at that index.
double landmarkVisibility(const PoseFrame& frame, std::size_t index);

// The visibility gate: nose and shoulders at least minLandmarkVisibility, each ear at least
// minEarVisibility (both inclusive).
bool isPostureVisible(const PoseFrame& frame);

// Only the core landmarks (nose, shoulders) at the main bar, ears ignored.
bool areCoreLandmarksVisible(const PoseFrame& frame);

}  // namespace trellan

// The native landmarkers against MediaPipe's own landmarks on the same images (its legacy pose
// solution with the full model and its face mesh, static-image mode): the points the posture
// analysis reads must land where MediaPipe puts them.

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/landmarks.h"
#include "vision/face_landmarker.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"

namespace trellan::vision {
namespace {

// Each tolerance is about three times the worst error measured over the five fixtures on
// this machine (XNNPACK on x86-64), so a regression shows while float noise between CPUs does
// not. On these frames the person is cut off at the chest, so the detector places the hips
// below the frame and the landmark region is about 3.5 frame widths across: a small change in
// the detector's input moves the shoulders by about 0.01, which is why the way the web
// delegate reads its input matters.
//
// Measured: key pose landmarks within 0.00274 of the frame (demo_clip_frame075).
constexpr double kPosePositionBound = 0.008;
// Measured: visibilities within 0.00024 (demo_clip_frame000).
constexpr double kVisibilityTolerance = 0.00075;
// Measured: the mesh's mean point error at most 0.000099 (demo_clip_frame075).
constexpr double kMeshMeanTolerance = 0.0003;
// Measured: no mesh point further off than 0.00029 (demo_clip_frame075).
constexpr double kMeshPointTolerance = 0.0009;

const std::string kFixtures = std::string(TRELLAN_SOURCE_DIR) + "/tests/fixtures/vision/";

nlohmann::json readReference(const std::string& name, const std::string& folder = "reference") {
    std::ifstream in(kFixtures + folder + "/" + name + ".json");
    return nlohmann::json::parse(in);
}

// The same package with its networks on the CPU (XNNPACK) instead of WebGL, which also reads
// their inputs exactly: everything but the inference backend is MediaPipe's, so our pipeline
// must agree to float noise, on every landmark, not only the key ones. Measured: every
// coordinate and visibility within 0.000352 (demo_clip_frame150).
constexpr double kCpuInferenceTolerance = 0.0011;

double distance(double x0, double y0, double x1, double y1) {
    return std::hypot(x1 - x0, y1 - y0);
}

struct Fixture {
    const char* name;
    const char* file;
};

void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.file;
}

class LandmarkerFidelity : public testing::TestWithParam<Fixture> {
protected:
    static void SetUpTestSuite() {
        PoseLandmarkerOptions pose;
        pose.runningMode = RunningMode::Image;
        auto p = NativePoseLandmarker::create(pose);
        ASSERT_TRUE(p) << p.error().message;
        s_pose = std::move(*p).release();
        pose.tensorRead = TensorRead::Exact;
        auto cpu = NativePoseLandmarker::create(pose);
        ASSERT_TRUE(cpu) << cpu.error().message;
        s_poseCpuInference = std::move(*cpu).release();
        FaceLandmarkerOptions face;
        face.runningMode = RunningMode::Image;
        auto f = NativeFaceLandmarker::create(face);
        ASSERT_TRUE(f) << f.error().message;
        s_face = std::move(*f).release();
    }
    static void TearDownTestSuite() {
        delete s_pose;
        delete s_poseCpuInference;
        delete s_face;
        s_pose = nullptr;
        s_poseCpuInference = nullptr;
        s_face = nullptr;
    }
    static NativePoseLandmarker* s_pose;
    // Reads its inputs exactly, as the package's CPU inference does.
    static NativePoseLandmarker* s_poseCpuInference;
    static NativeFaceLandmarker* s_face;
};
NativePoseLandmarker* LandmarkerFidelity::s_pose = nullptr;
NativePoseLandmarker* LandmarkerFidelity::s_poseCpuInference = nullptr;
NativeFaceLandmarker* LandmarkerFidelity::s_face = nullptr;

// The pose in a fixture image, whose reference was recorded at `referenceWidth`; the caller
// checks for fatal failures.
void detectPose(NativePoseLandmarker* landmarker, const Fixture& f, int referenceWidth,
                PoseFrame& out) {
    ASSERT_NE(landmarker, nullptr);
    auto image = readImageFile(kFixtures + f.file);
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(referenceWidth, image->width);
    auto pose = landmarker->detect(*image, 0);
    ASSERT_TRUE(pose) << pose.error().message;
    ASSERT_TRUE(pose->has_value()) << "no pose found";
    ASSERT_EQ((*pose)->size(), kPoseLandmarkCount);
    out = **pose;
}

TEST_P(LandmarkerFidelity, PoseKeyLandmarksMatchMediaPipe) {
    const Fixture& f = GetParam();
    const auto reference = readReference(f.name);
    PoseFrame frame;
    ASSERT_NO_FATAL_FAILURE(detectPose(s_pose, f, reference["width"].get<int>(), frame));

    double worstPosition = 0, worstVisibility = 0;
    for (PoseIndex i : kTrackedLandmarks) {
        const auto& ref = reference["poseLandmarks"][idx(i)];
        const Landmark& l = frame[idx(i)];
        const double d = distance(l.x, l.y, ref["x"].get<double>(), ref["y"].get<double>());
        const double v = std::abs(l.visibility.value_or(-1) - ref["visibility"].get<double>());
        EXPECT_LT(d, kPosePositionBound) << "landmark " << idx(i);
        EXPECT_LT(v, kVisibilityTolerance) << "landmark " << idx(i);
        worstPosition = std::max(worstPosition, d);
        worstVisibility = std::max(worstVisibility, v);
    }
    RecordProperty("max_position_error", std::to_string(worstPosition));
    RecordProperty("max_visibility_error", std::to_string(worstVisibility));
    std::printf("[fidelity] %s pose: position %.6f, visibility %.6f\n", f.name, worstPosition,
                worstVisibility);
}

TEST_P(LandmarkerFidelity, PoseMatchesMediaPipeWithCpuInference) {
    const Fixture& f = GetParam();
    const auto reference = readReference(f.name, "reference-cpu-inference");
    PoseFrame frame;
    ASSERT_NO_FATAL_FAILURE(
        detectPose(s_poseCpuInference, f, reference["width"].get<int>(), frame));
    const auto& ref = reference["poseLandmarks"];
    ASSERT_EQ(frame.size(), ref.size());
    double worst = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const Landmark& l = frame[i];
        const double errors[] = {
            std::abs(l.x - ref[i]["x"].get<double>()),
            std::abs(l.y - ref[i]["y"].get<double>()),
            std::abs(l.z - ref[i]["z"].get<double>()),
            std::abs(l.visibility.value_or(-1) - ref[i]["visibility"].get<double>()),
        };
        for (double e : errors) {
            EXPECT_LT(e, kCpuInferenceTolerance) << "landmark " << i;
            worst = std::max(worst, e);
        }
    }
    std::printf("[fidelity] %s pose against CPU inference: worst %.6f\n", f.name, worst);
}

TEST_P(LandmarkerFidelity, FaceMeshMatchesMediaPipe) {
    ASSERT_NE(s_face, nullptr);
    const Fixture& f = GetParam();
    auto image = readImageFile(kFixtures + f.file);
    ASSERT_TRUE(image) << image.error().message;
    const auto reference = readReference(f.name);

    auto face = s_face->detect(*image, 0);
    ASSERT_TRUE(face) << face.error().message;
    ASSERT_TRUE(face->has_value()) << "no face found";
    ASSERT_TRUE((*face)->landmarks);
    ASSERT_TRUE((*face)->matrix);
    const FaceLandmarks& mesh = *(*face)->landmarks;
    const auto& ref = reference["faceLandmarks"];
    ASSERT_EQ(mesh.size(), ref.size());
    double sum = 0, worst = 0;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const double d =
            distance(mesh[i].x, mesh[i].y, ref[i]["x"].get<double>(), ref[i]["y"].get<double>());
        sum += d;
        worst = std::max(worst, d);
    }
    const double mean = sum / static_cast<double>(mesh.size());
    EXPECT_LT(mean, kMeshMeanTolerance);
    EXPECT_LT(worst, kMeshPointTolerance);
    RecordProperty("mean_mesh_error", std::to_string(mean));
    std::printf("[fidelity] %s face: mean %.6f, max %.6f\n", f.name, mean, worst);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LandmarkerFidelity,
                         testing::Values(Fixture{"portrait", "portrait.jpg"},
                                         Fixture{"demo_clip_frame000", "demo_clip_frame000.png"},
                                         Fixture{"demo_clip_frame075", "demo_clip_frame075.png"},
                                         Fixture{"demo_clip_frame150", "demo_clip_frame150.png"},
                                         Fixture{"demo_clip_frame225", "demo_clip_frame225.png"}),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace trellan::vision

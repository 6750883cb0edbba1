#pragma once
// The face landmarker: MediaPipe's legacy face mesh (npm @mediapipe/face_mesh 0.4.1657299874,
// 468 points, no attention) with its face geometry, run natively. Per frame: the short-range
// face detector runs only when tracking is lost; the mesh network runs on the region; the mesh
// gives the next frame's region and, through the canonical face, the transformation matrix.
// The legacy face mesh does not smooth its landmarks.
//
// Input: a frame (any PixelFormat, unmirrored) and its time in ms (video mode: increasing).
// Output: the first face: 468 landmarks (x, y normalized to the frame, y down, z on the x
// scale, no visibility) and the facial transformation matrix (column-major, cm; absent when
// the mesh is degenerate); or none when no face is found.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/landmarker.h"
#include "vision/landmarker_support.h"
#include "vision/norm_rect.h"
#include "vision/tensor_crop.h"
#include "vision/tracking.h"

namespace trellan::vision {

struct FaceLandmarkerOptions {
    std::filesystem::path modelDirectory;  // empty: $TRELLAN_MODEL_DIR, else packed
    std::string detectorModel = "face_detection_short_range.tflite";
    std::string landmarkModel = "face_landmark.tflite";
    std::string geometryMetadata = "geometry_pipeline_metadata_landmarks.binarypb";
    RunningMode runningMode = RunningMode::Video;
    double minDetectionConfidence = 0.5;  // detector score to accept a face, 0..1
    double minTrackingConfidence = 0.5;   // face flag needed to keep one (strictly above), 0..1
    bool transformationMatrix = true;     // compute the facial transformation matrix
    double verticalFovDegrees = 63;       // virtual camera of the face geometry
    int threads = 1;                      // inference threads, 1..64
    SamplingConvention sampling = SamplingConvention::TextureCentres;
};

// Wall time of the stages of the last detect(), ms.
struct FaceStageTimes {
    std::optional<double> detectorMs;  // none when tracking held
    double landmarksMs = 0;
    double geometryMs = 0;
};

class NativeFaceLandmarker final : public FaceLandmarker,
                                   private TrackingLandmarker<FaceDetection> {
public:
    // Loads both networks and the geometry metadata. Errors: "delegate" for the GPU, "options"
    // for bad options, "io"/"model"/"metadata" naming the file.
    static Result<std::unique_ptr<NativeFaceLandmarker>> create(
        const FaceLandmarkerOptions& options);
    ~NativeFaceLandmarker() override;

    // Errors: "image", "timestamp" and "runtime" as for the pose landmarker.
    Result<std::optional<FaceDetection>> detect(const Image& image, double timestampMs) override;

    const FaceStageTimes& lastTimes() const { return m_times; }
    using TrackingLandmarker::trackedRegion;

    struct Stages;

private:
    explicit NativeFaceLandmarker(std::unique_ptr<Stages> stages);
    Result<std::optional<FaceDetection>> decodeLandmarks(const LandmarkPass& pass) override;
    std::unique_ptr<Stages> m_stages;
    FaceStageTimes m_times;
};

Result<std::unique_ptr<FaceLandmarker>> createFaceLandmarker(const FaceLandmarkerOptions& options);

}  // namespace trellan::vision

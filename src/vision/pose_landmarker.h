#pragma once
// The pose landmarker: MediaPipe's legacy pose pipeline (npm @mediapipe/pose 0.5.1675469404,
// full model) run natively. Per frame: the detector finds a person only when tracking is lost;
// the landmark network runs on the region; its landmarks are refined, projected back, smoothed
// (video mode) and give the region for the next frame.
//
// Input: a frame (any PixelFormat, unmirrored) and its time in ms (video mode: increasing).
// Output: the first pose's 33 landmarks, x, y normalized to the frame (y down), z on the x
// scale, visibility 0..1; or none when no person is found.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/landmarker.h"
#include "vision/landmark_smoother.h"
#include "vision/landmarker_support.h"
#include "vision/norm_rect.h"
#include "vision/tensor_crop.h"
#include "vision/tracking.h"

namespace trellan::vision {

class Network;

struct PoseLandmarkerOptions {
    std::filesystem::path modelDirectory;                 // empty: $TRELLAN_MODEL_DIR, else packed
    std::string detectorModel = "pose_detection.tflite";  // file names in that folder
    std::string landmarkModel = "pose_landmark_full.tflite";
    RunningMode runningMode = RunningMode::Video;
    double minDetectionConfidence = 0.5;  // detector score to accept a person, 0..1
    double minTrackingConfidence = 0.5;   // pose flag needed to keep one (strictly above), 0..1
    bool smoothLandmarks = true;          // One-Euro smoothing of the landmarks, video mode
    int threads = 1;                      // inference threads, 1..64
    SamplingConvention sampling = SamplingConvention::TextureCentres;
    // How the reference runtime reads the networks' inputs: through a WebGL texture, as the
    // npm package does by default, or Exact as with its CPU inference.
    TensorRead tensorRead = TensorRead::WebGlTexture;
};

// Wall time of the stages of the last detect(), ms.
struct PoseStageTimes {
    std::optional<double> detectorMs;  // crop, network and decoding; none when tracking held
    double landmarksMs = 0;            // crop, network, decoding, refinement and smoothing
};

class NativePoseLandmarker final : public PoseLandmarker, private TrackingLandmarker<PoseFrame> {
public:
    // Loads both networks. Errors: "delegate" for the GPU, "options" for bad options, and the
    // model loader's "io"/"model" errors naming the file.
    static Result<std::unique_ptr<NativePoseLandmarker>> create(
        const PoseLandmarkerOptions& options);
    ~NativePoseLandmarker() override;

    // Errors: "image" for an unusable frame, "timestamp" for a time that is not finite or (in
    // video mode) not after the previous one, "runtime" when a network fails.
    Result<std::optional<PoseFrame>> detect(const Image& image, double timestampMs) override;

    const PoseStageTimes& lastTimes() const { return m_times; }
    using TrackingLandmarker::trackedRegion;

    struct Stages;

private:
    explicit NativePoseLandmarker(std::unique_ptr<Stages> stages);
    Result<std::optional<PoseFrame>> decodeLandmarks(const LandmarkPass& pass) override;
    // Also restarts both smoothers: a new track must not be pulled towards the old one.
    void loseTracking() override;
    std::unique_ptr<Stages> m_stages;
    PoseStageTimes m_times;
};

Result<std::unique_ptr<PoseLandmarker>> createPoseLandmarker(const PoseLandmarkerOptions& options);

}  // namespace trellan::vision

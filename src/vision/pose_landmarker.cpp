#include "vision/pose_landmarker.h"

#include <numbers>

#include "vision/landmarker_support.h"
#include "vision/pose_landmark_decoder.h"
#include "vision/region_of_interest.h"
#include "vision/ssd_decoder.h"

namespace trellan::vision {

namespace {

// Output names of the npm package's models. The segmentation mask (Identity_2) and the world
// landmarks (Identity_4) are not used, so the runtime can skip the work behind them; the
// heatmap is needed for the landmark refinement.
constexpr const char* kDetectorBoxes = "Identity";
constexpr const char* kDetectorScores = "Identity_1";
constexpr const char* kLandmarks = "Identity";
constexpr const char* kPoseFlag = "Identity_1";
constexpr const char* kHeatmap = "Identity_3";

// The heatmap of pose_landmark_full: 64 x 64 cells, one channel per landmark.
constexpr int kHeatmapSide = 64;

// Smoothing of MediaPipe's pose_landmark_filtering graph: the public landmarks, and the
// auxiliary ones that place the next region (smoothed whenever frames are tracked).
LandmarkSmoother::Options publicSmoothing() {
    return {0.05, 80, 1, 30, true, 1e-6, 0.1};
}
LandmarkSmoother::Options auxiliarySmoothing() {
    return {0.01, 10, 1, 30, true, 1e-6, 0.1};
}

}  // namespace

struct NativePoseLandmarker::Stages {
    PoseLandmarkerOptions options;
    LoadedNetwork detector;
    LoadedNetwork landmarks;
    TensorCrop detectorCrop;
    TensorCrop landmarkCrop;
    SsdDecoder decoder;
    RegionOfInterest regionFromDetection;
    RegionOfInterest regionFromLandmarks;
    PoseLandmarkDecoder landmarkDecoder;
    LandmarkSmoother smoother;
    LandmarkSmoother auxSmoother;
};

NativePoseLandmarker::NativePoseLandmarker(std::unique_ptr<Stages> stages)
    : m_stages(std::move(stages)) {}
NativePoseLandmarker::~NativePoseLandmarker() = default;

Result<std::unique_ptr<NativePoseLandmarker>> NativePoseLandmarker::create(
    const PoseLandmarkerOptions& options) {
    auto networks = TRY(loadLandmarkerNetworks(options, {kDetectorBoxes, kDetectorScores},
                                               {kLandmarks, kPoseFlag, kHeatmap}));
    LoadedNetwork* detector = &networks.detector;
    LoadedNetwork* landmarks = &networks.landmarks;

    // The detector sees the whole frame letterboxed on black, values -1..1; the landmark
    // network the region, edges replicated, values 0..1.
    auto detectorCrop =
        TensorCrop::create({detector->inputWidth, detector->inputHeight, true, BorderMode::Zero, -1,
                            1, options.sampling, options.tensorRead});
    auto landmarkCrop =
        TensorCrop::create({landmarks->inputWidth, landmarks->inputHeight, true,
                            BorderMode::Replicate, 0, 1, options.sampling, options.tensorRead});
    SsdDecoder::Options decoding = SsdDecoder::poseDetector();
    decoding.minScore = options.minDetectionConfidence;
    auto decoder = SsdDecoder::create(decoding);
    auto fromDetection = RegionOfInterest::create(RegionOfInterest::poseFromDetection());
    auto fromLandmarks = RegionOfInterest::create(RegionOfInterest::poseFromLandmarks());
    PoseLandmarkDecoder::Options landmarkDecoding;
    landmarkDecoding.inputWidth = landmarks->inputWidth;
    landmarkDecoding.inputHeight = landmarks->inputHeight;
    landmarkDecoding.presenceThreshold = options.minTrackingConfidence;
    auto landmarkDecoder = PoseLandmarkDecoder::create(landmarkDecoding);
    auto smoother = LandmarkSmoother::create(publicSmoothing());
    auto auxSmoother = LandmarkSmoother::create(auxiliarySmoothing());
    for (const Error* e :
         {detectorCrop ? nullptr : &detectorCrop.error(),
          landmarkCrop ? nullptr : &landmarkCrop.error(), decoder ? nullptr : &decoder.error(),
          fromDetection ? nullptr : &fromDetection.error(),
          fromLandmarks ? nullptr : &fromLandmarks.error(),
          landmarkDecoder ? nullptr : &landmarkDecoder.error(),
          smoother ? nullptr : &smoother.error(), auxSmoother ? nullptr : &auxSmoother.error()}) {
        if (e) return unexpected(*e);
    }
    auto stages = std::unique_ptr<Stages>(
        new Stages{options, std::move(*detector), std::move(*landmarks), std::move(*detectorCrop),
                   std::move(*landmarkCrop), std::move(*decoder), std::move(*fromDetection),
                   std::move(*fromLandmarks), std::move(*landmarkDecoder), std::move(*smoother),
                   std::move(*auxSmoother)});
    return std::unique_ptr<NativePoseLandmarker>(new NativePoseLandmarker(std::move(stages)));
}

void NativePoseLandmarker::loseTracking() {
    TrackingLandmarker::loseTracking();
    m_stages->smoother.reset();
    m_stages->auxSmoother.reset();
}

Result<std::optional<PoseFrame>> NativePoseLandmarker::detect(const Image& image,
                                                              double timestampMs) {
    Stages& s = *m_stages;
    m_times = {};
    return detectTracked(image, timestampMs, s.options.runningMode,
                         {s.detector, s.detectorCrop, s.decoder, s.regionFromDetection,
                          kDetectorBoxes, kDetectorScores, 12},
                         {s.landmarks, s.landmarkCrop, kLandmarks, 39 * 5, kPoseFlag},
                         m_times.detectorMs);
}

Result<std::optional<PoseFrame>> NativePoseLandmarker::decodeLandmarks(const LandmarkPass& pass) {
    Stages& s = *m_stages;
    auto heatmap =
        TRY(outputOfSize(*s.landmarks.network, kHeatmap, kHeatmapSide * kHeatmapSide * 39));
    auto decoded = TRY(s.landmarkDecoder.run({pass.landmarks, pass.flag,
                                              Heatmap{heatmap.data, kHeatmapSide, kHeatmapSide, 39},
                                              pass.region, pass.letterbox}));
    if (!decoded.pose) {
        loseTracking();
        m_times.landmarksMs = pass.watch.elapsedMs();
        return std::optional<PoseFrame>();
    }

    std::vector<NormLandmark> points = std::move(decoded.pose->landmarks);
    if (s.options.runningMode == RunningMode::Video) {
        const ImageSize size = pass.frame;
        const std::vector<NormLandmark>& aux = decoded.pose->auxiliary;
        // The filters measure speed relative to the body's size: the side of the square the
        // unsmoothed auxiliary landmarks span, in px.
        const NormRect body = alignmentPointsRect({aux[0].x, aux[0].y}, {aux[1].x, aux[1].y},
                                                  std::numbers::pi / 2, size);
        const double objectScale = (body.width * size.width + body.height * size.height) / 2;
        if (s.options.smoothLandmarks) {
            points = s.smoother.run({points, pass.timestampMs, size, objectScale}).landmarks;
        }
        const auto smoothedAux =
            s.auxSmoother.run({aux, pass.timestampMs, size, objectScale}).landmarks;
        const Point2 auxPoints[] = {{smoothedAux[0].x, smoothedAux[0].y},
                                    {smoothedAux[1].x, smoothedAux[1].y}};
        auto next = s.regionFromLandmarks.run({pointsToDetection(auxPoints), size});
        keepTracking(next ? std::optional<NormRect>(next->region) : std::nullopt);
    }

    PoseFrame frame;
    frame.reserve(points.size());
    for (const NormLandmark& p : points) frame.push_back(Landmark{p.x, p.y, p.z, p.visibility});
    m_times.landmarksMs = pass.watch.elapsedMs();
    return std::optional<PoseFrame>(std::move(frame));
}

Result<std::unique_ptr<PoseLandmarker>> createPoseLandmarker(const PoseLandmarkerOptions& options) {
    auto landmarker = TRY(NativePoseLandmarker::create(options));
    return std::unique_ptr<PoseLandmarker>(std::move(landmarker));
}

}  // namespace trellan::vision

#include "vision/face_landmarker.h"

#include "vision/face_geometry.h"
#include "vision/face_landmark_decoder.h"
#include "vision/landmarker_support.h"
#include "vision/region_of_interest.h"
#include "vision/ssd_decoder.h"

namespace trellan::vision {

namespace {

// Output names of the npm package's models.
constexpr const char* kDetectorBoxes = "regressors";
constexpr const char* kDetectorScores = "classificators";
constexpr const char* kLandmarks = "conv2d_21";
constexpr const char* kFaceFlag = "conv2d_31";
constexpr int kMeshPoints = 468;

}  // namespace

struct NativeFaceLandmarker::Stages {
    FaceLandmarkerOptions options;
    LoadedNetwork detector;
    LoadedNetwork landmarks;
    TensorCrop detectorCrop;
    TensorCrop landmarkCrop;
    SsdDecoder decoder;
    RegionOfInterest regionFromDetection;
    RegionOfInterest regionFromLandmarks;
    FaceLandmarkDecoder landmarkDecoder;
    std::optional<FaceGeometry> geometry;
};

NativeFaceLandmarker::NativeFaceLandmarker(std::unique_ptr<Stages> stages)
    : m_stages(std::move(stages)) {}
NativeFaceLandmarker::~NativeFaceLandmarker() = default;

Result<std::unique_ptr<NativeFaceLandmarker>> NativeFaceLandmarker::create(
    const FaceLandmarkerOptions& options) {
    auto networks = TRY(loadLandmarkerNetworks(options, {kDetectorBoxes, kDetectorScores},
                                               {kLandmarks, kFaceFlag}));
    LoadedNetwork* detector = &networks.detector;
    LoadedNetwork* landmarks = &networks.landmarks;
    std::optional<FaceGeometry> geometry;
    if (options.transformationMatrix) {
        const auto folder =
            options.modelDirectory.empty() ? modelDirectoryOverride() : options.modelDirectory;
        auto read = [&]() -> Result<GeometryMetadata> {
            if (!folder.empty()) return loadGeometryMetadata(folder / options.geometryMetadata);
            return parseGeometryMetadata(TRY(readPackedModel(options.geometryMetadata)));
        };
        auto metadata = TRY(read());
        if (metadata.canonicalVertices.size() != static_cast<std::size_t>(kMeshPoints)) {
            return unexpected("metadata", "geometry metadata has " +
                                              std::to_string(metadata.canonicalVertices.size()) +
                                              " vertices, the face mesh 468");
        }
        FaceGeometry::Options geometryOptions;
        geometryOptions.verticalFovDegrees = options.verticalFovDegrees;
        auto g = TRY(FaceGeometry::create(geometryOptions, std::move(metadata)));
        geometry = std::move(g);
    }

    // The detector sees the whole frame letterboxed on black, values -1..1; the mesh network
    // the region (already square in px) stretched, edges replicated, values 0..1.
    auto detectorCrop = TensorCrop::create({detector->inputWidth, detector->inputHeight, true,
                                            BorderMode::Zero, -1, 1, options.sampling});
    auto landmarkCrop = TensorCrop::create({landmarks->inputWidth, landmarks->inputHeight, false,
                                            BorderMode::Replicate, 0, 1, options.sampling});
    SsdDecoder::Options decoding = SsdDecoder::faceDetector();
    decoding.minScore = options.minDetectionConfidence;
    auto decoder = SsdDecoder::create(decoding);
    auto fromDetection = RegionOfInterest::create(RegionOfInterest::faceFromDetection());
    auto fromLandmarks = RegionOfInterest::create(RegionOfInterest::faceFromLandmarks());
    FaceLandmarkDecoder::Options landmarkDecoding;
    landmarkDecoding.inputWidth = landmarks->inputWidth;
    landmarkDecoding.inputHeight = landmarks->inputHeight;
    landmarkDecoding.numLandmarks = kMeshPoints;
    landmarkDecoding.presenceThreshold = options.minTrackingConfidence;
    auto landmarkDecoder = FaceLandmarkDecoder::create(landmarkDecoding);
    for (const Error* e :
         {detectorCrop ? nullptr : &detectorCrop.error(),
          landmarkCrop ? nullptr : &landmarkCrop.error(), decoder ? nullptr : &decoder.error(),
          fromDetection ? nullptr : &fromDetection.error(),
          fromLandmarks ? nullptr : &fromLandmarks.error(),
          landmarkDecoder ? nullptr : &landmarkDecoder.error()}) {
        if (e) return unexpected(*e);
    }
    auto stages = std::unique_ptr<Stages>(
        new Stages{options, std::move(*detector), std::move(*landmarks), std::move(*detectorCrop),
                   std::move(*landmarkCrop), std::move(*decoder), std::move(*fromDetection),
                   std::move(*fromLandmarks), std::move(*landmarkDecoder), std::move(geometry)});
    return std::unique_ptr<NativeFaceLandmarker>(new NativeFaceLandmarker(std::move(stages)));
}

Result<std::optional<FaceDetection>> NativeFaceLandmarker::detect(const Image& image,
                                                                  double timestampMs) {
    Stages& s = *m_stages;
    m_times = {};
    return detectTracked(image, timestampMs, s.options.runningMode,
                         {s.detector, s.detectorCrop, s.decoder, s.regionFromDetection,
                          kDetectorBoxes, kDetectorScores, 16},
                         {s.landmarks, s.landmarkCrop, kLandmarks, kMeshPoints * 3, kFaceFlag},
                         m_times.detectorMs);
}

Result<std::optional<FaceDetection>> NativeFaceLandmarker::decodeLandmarks(
    const LandmarkPass& pass) {
    Stages& s = *m_stages;
    auto decoded = TRY(s.landmarkDecoder.run({pass.landmarks, pass.flag, pass.region}));
    m_times.landmarksMs = pass.watch.elapsedMs();
    if (!decoded.landmarks) {
        loseTracking();
        return std::optional<FaceDetection>();
    }
    const std::vector<NormLandmark>& mesh = *decoded.landmarks;

    if (s.options.runningMode == RunningMode::Video) {
        std::vector<Point2> points(mesh.size());
        for (std::size_t i = 0; i < mesh.size(); ++i) points[i] = {mesh[i].x, mesh[i].y};
        auto next = s.regionFromLandmarks.run({pointsToDetection(points), pass.frame});
        keepTracking(next ? std::optional<NormRect>(next->region) : std::nullopt);
    }

    FaceDetection face;
    if (s.geometry) {
        const Stopwatch geometryWatch;
        auto g = TRY(s.geometry->run({mesh, pass.frame}));
        if (g.matrix) {
            face.matrix = FaceMatrix{};
            std::copy(g.matrix->begin(), g.matrix->end(), face.matrix->begin());
        }
        m_times.geometryMs = geometryWatch.elapsedMs();
    }
    FaceLandmarks out;
    out.reserve(mesh.size());
    for (const NormLandmark& p : mesh) out.push_back(Landmark{p.x, p.y, p.z, std::nullopt});
    face.landmarks = std::move(out);
    return std::optional<FaceDetection>(std::move(face));
}

Result<std::unique_ptr<FaceLandmarker>> createFaceLandmarker(const FaceLandmarkerOptions& options) {
    auto landmarker = TRY(NativeFaceLandmarker::create(options));
    return std::unique_ptr<FaceLandmarker>(std::move(landmarker));
}

}  // namespace trellan::vision

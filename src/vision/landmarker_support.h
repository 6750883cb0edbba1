#pragma once
// Pieces both landmarkers share: model loading with checked shapes, output lookup, timestamp
// checks, a stopwatch, and the tracking and network runs at the start of every detect().

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/landmarker.h"
#include "vision/norm_rect.h"
#include "vision/region_of_interest.h"
#include "vision/runtime/network.h"
#include "vision/ssd_decoder.h"
#include "vision/tensor_crop.h"
#include "vision/tracking.h"

namespace trellan::vision {

struct LoadedNetwork {
    std::unique_ptr<Network> network;
    int inputWidth = 0;
    int inputHeight = 0;
};

// Loads the model `file` keeping `outputs`: from `folder`, else from $TRELLAN_MODEL_DIR, else
// from the models packed into the program. "io" when it is missing; "model" error unless the
// input is 1 x H x W x 3.
Result<LoadedNetwork> loadNetwork(const std::filesystem::path& folder, const std::string& file,
                                  std::vector<std::string> outputs, int threads);

// The bytes of a model file packed into the program ("/models/<file>"); "io" when missing.
Result<std::vector<std::uint8_t>> readPackedModel(const std::string& file);

// The named output with exactly `size` values; "runtime" error otherwise.
Result<Tensor> outputOfSize(const Network& network, std::string_view name, std::size_t size);

// Checks options shared by both landmarkers: confidences and threads.
Result<void> validateCommonOptions(double minDetectionConfidence, double minTrackingConfidence,
                                   int threads);

// Video frames need finite, increasing times; image frames only finite ones.
Result<void> checkTimestamp(double timestampMs, const std::optional<double>& previousMs,
                            bool mustIncrease);

// The detector's stages, as a landmarker holds them.
struct DetectorStages {
    LoadedNetwork& detector;
    TensorCrop& crop;
    SsdDecoder& decoder;
    RegionOfInterest& regionFromDetection;
    std::string_view boxesOutput;   // per anchor: box and keypoints
    std::string_view scoresOutput;  // per anchor: score logit
    std::size_t coordsPerAnchor;
};

// The detector pass over the whole image: crop, run, decode and suppress, and the landmark
// region of the best detection; none when nothing was found.
Result<std::optional<NormRect>> detectRegion(const DetectorStages& stages, const Image& image);

struct LandmarkerNetworks {
    LoadedNetwork detector;
    LoadedNetwork landmarks;
};

// The start of both landmarkers' create(): checks the options they share, then loads the
// detector and the landmark network with the outputs each keeps.
template <class Options>
Result<LandmarkerNetworks> loadLandmarkerNetworks(const Options& options,
                                                  std::vector<std::string> detectorOutputs,
                                                  std::vector<std::string> landmarkOutputs) {
    TRY(validateCommonOptions(options.minDetectionConfidence, options.minTrackingConfidence,
                              options.threads));
    auto detector = TRY(loadNetwork(options.modelDirectory, options.detectorModel,
                                    std::move(detectorOutputs), options.threads));
    auto landmarks = TRY(loadNetwork(options.modelDirectory, options.landmarkModel,
                                     std::move(landmarkOutputs), options.threads));
    return LandmarkerNetworks{std::move(detector), std::move(landmarks)};
}

// Where the landmark network looks this frame, as the start of detect() decided it.
struct RegionStep {
    std::optional<NormRect> region;    // none: the detector found nothing; tracking is lost
    std::optional<double> detectorMs;  // none when the tracked region was kept
};

// The start of both landmarkers' detect(): checks the image and the frame time (video times
// must increase), remembers the time, then keeps the tracked region or runs the detector.
Result<RegionStep> beginDetect(const Image& image, double timestampMs, RunningMode mode,
                               std::optional<double>& lastTimestampMs,
                               const std::optional<NormRect>& tracked,
                               const DetectorStages& detector);

class Stopwatch {
public:
    double elapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The landmark network's stages, as a landmarker holds them.
struct LandmarkStages {
    LoadedNetwork& landmarks;
    TensorCrop& crop;
    std::string_view landmarksOutput;  // the landmark tensor
    std::size_t landmarkValues;        // how many values it holds
    std::string_view flagOutput;       // one value: is the subject still in the region
};

// One run of the landmark network, for the landmarker to decode.
struct LandmarkPass {
    NormRect region;                   // where the network looked, normalized to the frame
    std::array<double, 4> letterbox;   // the crop's padding, as TensorCrop::Output
    ImageSize frame;                   // px
    double timestampMs = 0;            // the frame's time
    std::span<const float> landmarks;  // valid until the network runs again
    float flag = 0;                    // the flag output's one value
    Stopwatch watch;                   // started before the crop: the landmark stage's time so far
};

// Crops `region` for the landmark network, runs it and reads its landmarks and flag.
Result<LandmarkPass> runLandmarkNetwork(const LandmarkStages& stages, const Image& image,
                                        const NormRect& region, double timestampMs);

// What both landmarkers keep between frames, and the start of their detect(): check the frame,
// keep the tracked region or find one with the detector, then run the landmark network there.
// A landmarker decodes what the network gave (decodeLandmarks) and, if it keeps more per track
// than the region, forgets that too when tracking is lost (loseTracking).
template <class Output>
class TrackingLandmarker {
public:
    // The region the next video frame will be cropped from, if tracking holds.
    const std::optional<NormRect>& trackedRegion() const { return m_tracked; }

protected:
    TrackingLandmarker() = default;
    ~TrackingLandmarker() = default;

    // The detector's time goes to `detectorMs` (none when the tracked region was kept).
    Result<std::optional<Output>> detectTracked(const Image& image, double timestampMs,
                                                RunningMode mode, const DetectorStages& detector,
                                                const LandmarkStages& landmarks,
                                                std::optional<double>& detectorMs) {
        auto start =
            TRY(beginDetect(image, timestampMs, mode, m_lastTimestampMs, m_tracked, detector));
        detectorMs = start.detectorMs;
        if (!start.region) {
            loseTracking();
            return std::optional<Output>();
        }
        auto pass = TRY(runLandmarkNetwork(landmarks, image, *start.region, timestampMs));
        return decodeLandmarks(pass);
    }

    // Turns the network's outputs into the result. In video mode it either keeps tracking
    // (with the region the landmarks give) or loses it.
    virtual Result<std::optional<Output>> decodeLandmarks(const LandmarkPass& pass) = 0;
    // The next frame goes to the detector.
    virtual void loseTracking() { m_tracked.reset(); }
    // The next video frame is cropped from `next`; none sends it to the detector.
    void keepTracking(std::optional<NormRect> next) { m_tracked = next; }

private:
    std::optional<NormRect> m_tracked;
    std::optional<double> m_lastTimestampMs;
};

}  // namespace trellan::vision

#include "vision/landmarker_support.h"

#include <cmath>

#include "assets/packaged_assets.h"

namespace trellan::vision {

Result<std::vector<std::uint8_t>> readPackedModel(const std::string& file) {
    auto asset = assets::lookupPackagedAsset("/models/" + file);
    if (!asset) return unexpected(ErrorKind::Io, "io", asset.error().message);
    return std::move(asset->bytes);
}

Result<LoadedNetwork> loadNetwork(const std::filesystem::path& folder, const std::string& file,
                                  std::vector<std::string> outputs, int threads) {
    const std::filesystem::path dir = folder.empty() ? modelDirectoryOverride() : folder;
    NetworkOptions options;
    options.threads = threads;
    options.outputs = std::move(outputs);
    std::string name;
    Result<std::unique_ptr<Network>> network = unexpected("io", "not loaded");
    if (dir.empty()) {
        name = "packaged model '/models/" + file + "'";
        auto bytes = TRY(readPackedModel(file));
        network = Network::create(bytes, options);
        if (!network) {
            Error e = network.error();
            e.message = file + ": " + e.message;
            return unexpected(std::move(e));
        }
    } else {
        const std::filesystem::path path = dir / file;
        name = "model '" + path.string() + "'";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            return unexpected(ErrorKind::Io, "io", "model file '" + path.string() + "' is missing");
        }
        network = TRY(Network::load(path, options));
    }
    const std::vector<int>& shape = (*network)->inputShape();
    if (shape.size() != 4 || shape[0] != 1 || shape[3] != 3 || shape[1] <= 0 || shape[2] <= 0) {
        return unexpected("model", name + " does not take one RGB image (1 x H x W x 3)");
    }
    return LoadedNetwork{std::move(*network), shape[2], shape[1]};
}

Result<Tensor> outputOfSize(const Network& network, std::string_view name, std::size_t size) {
    auto tensor = network.output(name);
    if (!tensor) return unexpected("runtime", tensor.error().message);
    if (tensor->data.size() != size) {
        return unexpected("runtime", "output '" + std::string(name) + "' holds " +
                                         std::to_string(tensor->data.size()) + " values, " +
                                         std::to_string(size) + " expected");
    }
    return tensor;
}

Result<void> validateCommonOptions(double minDetectionConfidence, double minTrackingConfidence,
                                   int threads) {
    if (!(minDetectionConfidence >= 0 && minDetectionConfidence <= 1) ||
        !(minTrackingConfidence >= 0 && minTrackingConfidence <= 1)) {
        return unexpected("options", "confidences must be within 0..1");
    }
    if (threads < 1 || threads > 64) return unexpected("options", "threads must be 1..64");
    return {};
}

Result<void> checkTimestamp(double timestampMs, const std::optional<double>& previousMs,
                            bool mustIncrease) {
    if (!std::isfinite(timestampMs)) return unexpected("timestamp", "frame time is not finite");
    if (mustIncrease && previousMs && !(timestampMs > *previousMs)) {
        return unexpected("timestamp", "frame time " + std::to_string(timestampMs) +
                                           " ms is not after the previous " +
                                           std::to_string(*previousMs) + " ms");
    }
    return {};
}

Result<std::optional<NormRect>> detectRegion(const DetectorStages& s, const Image& image) {
    auto crop = TRY(s.crop.run({image, std::nullopt, s.detector.network->input()}));
    TRY(s.detector.network->run());
    const std::size_t anchors = s.decoder.anchorCount();
    const auto boxes =
        TRY(outputOfSize(*s.detector.network, s.boxesOutput, anchors * s.coordsPerAnchor));
    const auto scores = TRY(outputOfSize(*s.detector.network, s.scoresOutput, anchors));
    auto decoded = TRY(s.decoder.run({boxes.data, scores.data, crop.letterbox}));
    if (decoded.detections.empty()) return std::optional<NormRect>();
    // One subject: the best detection after suppression.
    auto region = s.regionFromDetection.run(
        {decoded.detections.front(), ImageSize{image.width, image.height}});
    if (!region) return std::optional<NormRect>();
    return std::optional<NormRect>(region->region);
}

Result<RegionStep> beginDetect(const Image& image, double timestampMs, RunningMode mode,
                               std::optional<double>& lastTimestampMs,
                               const std::optional<NormRect>& tracked,
                               const DetectorStages& detector) {
    TRY(validateImage(image));
    TRY(checkTimestamp(timestampMs, lastTimestampMs, mode == RunningMode::Video));
    lastTimestampMs = timestampMs;
    const RegionChoice choice = chooseRegion(mode, tracked);
    if (!choice.runDetector) return RegionStep{choice.region, std::nullopt};
    const Stopwatch watch;
    auto found = TRY(detectRegion(detector, image));
    return RegionStep{found, watch.elapsedMs()};
}

Result<LandmarkPass> runLandmarkNetwork(const LandmarkStages& s, const Image& image,
                                        const NormRect& region, double timestampMs) {
    const Stopwatch watch;
    auto crop = TRY(s.crop.run({image, region, s.landmarks.network->input()}));
    TRY(s.landmarks.network->run());
    const auto landmarks =
        TRY(outputOfSize(*s.landmarks.network, s.landmarksOutput, s.landmarkValues));
    const auto flag = TRY(outputOfSize(*s.landmarks.network, s.flagOutput, 1));
    return LandmarkPass{region,      crop.letterbox, ImageSize{image.width, image.height},
                        timestampMs, landmarks.data, flag.data[0],
                        watch};
}

}  // namespace trellan::vision

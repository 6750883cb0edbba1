#include "vision/ssd_decoder.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace trellan::vision {

Result<SsdDecoder> SsdDecoder::create(const Options& o) {
    auto anchors = TRY(generateSsdAnchors(o.anchors));
    if (o.numKeypoints < 0 || o.boxCoordOffset < 0 || o.keypointCoordOffset < 0 ||
        o.boxCoordOffset + 4 > o.numCoords ||
        o.keypointCoordOffset + 2 * o.numKeypoints > o.numCoords) {
        return unexpected("options", "box and keypoint offsets do not fit in " +
                                         std::to_string(o.numCoords) + " coordinates");
    }
    if (!(o.xScale > 0 && o.yScale > 0 && o.wScale > 0 && o.hScale > 0)) {
        return unexpected("options", "box scales must be positive");
    }
    if (!(o.minScore >= 0 && o.minScore <= 1) ||
        !(o.minSuppressionThreshold >= 0 && o.minSuppressionThreshold <= 1)) {
        return unexpected("options", "score and suppression thresholds must be within 0..1");
    }
    if (!(o.scoreClippingThreshold > 0)) {
        return unexpected("options", "score clipping threshold must be positive");
    }
    return SsdDecoder(o, std::move(anchors));
}

Result<SsdDecoder::Output> SsdDecoder::run(const Input& input) const {
    const Options& o = m_options;
    const std::size_t n = m_anchors.size();
    const std::size_t coords = static_cast<std::size_t>(o.numCoords);
    if (input.boxes.size() != n * coords || input.scores.size() != n) {
        return unexpected("tensor", "detector output holds " + std::to_string(input.boxes.size()) +
                                        " box and " + std::to_string(input.scores.size()) +
                                        " score values, " + std::to_string(n) + " anchors need " +
                                        std::to_string(n * coords) + " and " + std::to_string(n));
    }

    std::vector<Detection> found;
    for (std::size_t i = 0; i < n; ++i) {
        const double logit = std::clamp<double>(input.scores[i], -o.scoreClippingThreshold,
                                                o.scoreClippingThreshold);
        const double score = 1.0 / (1.0 + std::exp(-logit));
        // Negated so that a NaN score is skipped too.
        if (!(score >= o.minScore)) continue;
        const float* r = input.boxes.data() + i * coords;
        const Anchor& a = m_anchors[i];
        const float* box = r + o.boxCoordOffset;
        const double xc = box[0] / o.xScale * a.width + a.xCenter;
        const double yc = box[1] / o.yScale * a.height + a.yCenter;
        const double w = box[2] / o.wScale * a.width;
        const double h = box[3] / o.hScale * a.height;
        if (!(w >= 0 && h >= 0)) continue;
        Detection d;
        d.xMin = xc - w / 2;
        d.yMin = yc - h / 2;
        d.xMax = xc + w / 2;
        d.yMax = yc + h / 2;
        d.score = score;
        d.keypoints.resize(static_cast<std::size_t>(o.numKeypoints));
        for (int k = 0; k < o.numKeypoints; ++k) {
            const float* kp = r + o.keypointCoordOffset + 2 * k;
            d.keypoints[static_cast<std::size_t>(k)] = {kp[0] / o.xScale * a.width + a.xCenter,
                                                        kp[1] / o.yScale * a.height + a.yCenter};
        }
        found.push_back(std::move(d));
    }

    Output out;
    out.detections = weightedNonMaxSuppression(std::move(found), o.minSuppressionThreshold);
    for (Detection& d : out.detections) d = removeLetterbox(d, input.letterbox);
    return out;
}

// Values from MediaPipe's pose_detection_cpu and face_detection_short_range graphs; the score
// threshold is the solutions' default minDetectionConfidence.
SsdDecoder::Options SsdDecoder::poseDetector() {
    Options o;
    o.anchors.inputWidth = o.anchors.inputHeight = 224;
    o.anchors.strides = {8, 16, 32, 32, 32};
    o.numCoords = 12;
    o.numKeypoints = 4;
    o.xScale = o.yScale = o.wScale = o.hScale = 224;
    return o;
}

SsdDecoder::Options SsdDecoder::faceDetector() {
    Options o;
    o.anchors.inputWidth = o.anchors.inputHeight = 128;
    o.anchors.strides = {8, 16, 16, 16};
    o.numCoords = 16;
    o.numKeypoints = 6;
    o.xScale = o.yScale = o.wScale = o.hScale = 128;
    return o;
}

std::vector<Detection> weightedNonMaxSuppression(std::vector<Detection> detections,
                                                 double threshold) {
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Detection& a, const Detection& b) { return a.score > b.score; });
    std::vector<Detection> out;
    std::vector<std::size_t> remaining(detections.size());
    for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
    std::vector<std::size_t> candidates, rest;
    while (!remaining.empty()) {
        const Detection& best = detections[remaining.front()];
        candidates.clear();
        rest.clear();
        for (std::size_t i : remaining) {
            (intersectionOverUnion(detections[i], best) > threshold ? candidates : rest)
                .push_back(i);
        }
        Detection merged = best;
        if (!candidates.empty()) {
            double total = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            std::vector<Point2> keypoints(best.keypoints.size());
            for (std::size_t i : candidates) {
                const Detection& c = detections[i];
                total += c.score;
                xMin += c.xMin * c.score;
                yMin += c.yMin * c.score;
                xMax += c.xMax * c.score;
                yMax += c.yMax * c.score;
                for (std::size_t k = 0; k < keypoints.size() && k < c.keypoints.size(); ++k) {
                    keypoints[k].x += c.keypoints[k].x * c.score;
                    keypoints[k].y += c.keypoints[k].y * c.score;
                }
            }
            merged.xMin = xMin / total;
            merged.yMin = yMin / total;
            merged.xMax = xMax / total;
            merged.yMax = yMax / total;
            for (Point2& k : keypoints) {
                k.x /= total;
                k.y /= total;
            }
            merged.keypoints = std::move(keypoints);
        }
        out.push_back(std::move(merged));
        // A box with no area overlaps nothing, not even itself: stop rather than loop on it.
        const bool removedAny = !candidates.empty();
        remaining.swap(rest);
        if (!removedAny) break;
    }
    return out;
}

Detection removeLetterbox(const Detection& d, const std::array<double, 4>& letterbox) {
    const double left = letterbox[0], top = letterbox[1];
    const double sx = 1 - letterbox[0] - letterbox[2];
    const double sy = 1 - letterbox[1] - letterbox[3];
    Detection out = d;
    out.xMin = (d.xMin - left) / sx;
    out.yMin = (d.yMin - top) / sy;
    out.xMax = (d.xMax - left) / sx;
    out.yMax = (d.yMax - top) / sy;
    for (Point2& k : out.keypoints) {
        k.x = (k.x - left) / sx;
        k.y = (k.y - top) / sy;
    }
    return out;
}

}  // namespace trellan::vision

#pragma once
// The detector's output stage: raw SSD tensors -> scored boxes with keypoints, merged by
// weighted non-maximum suppression and mapped out of the letterbox (MediaPipe's
// TensorsToDetections, NonMaxSuppression and DetectionLetterboxRemoval calculators).
//
// Input: the box tensor (anchors x numCoords floats: x, y, w, h then keypoint x, y pairs, in
// tensor pixels relative to the anchor), the score tensor (one logit per anchor) and the
// letterbox padding of the crop.
// Output: detections in normalized image coordinates, best score first. Empty when nothing
// scores at least minScore.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "base/result.h"
#include "vision/norm_rect.h"
#include "vision/ssd_anchors.h"

namespace trellan::vision {

class SsdDecoder {
public:
    struct Options {
        SsdAnchorOptions anchors;
        int numCoords = 0;            // floats per anchor in the box tensor
        int boxCoordOffset = 0;       // index of the box's x centre
        int keypointCoordOffset = 4;  // index of the first keypoint's x
        int numKeypoints = 0;         // keypoints per box
        double xScale = 0;            // tensor px per anchor unit, > 0 (input width)
        double yScale = 0;            // (input height)
        double wScale = 0;
        double hScale = 0;
        double scoreClippingThreshold = 100;   // logits are clamped to +-this before the sigmoid
        double minScore = 0.5;                 // sigmoid score a box needs to be kept, 0..1
        double minSuppressionThreshold = 0.3;  // IoU above which boxes are merged, 0..1
    };
    struct Input {
        std::span<const float> boxes;       // anchors * numCoords
        std::span<const float> scores;      // anchors
        std::array<double, 4> letterbox{};  // left, top, right, bottom fractions of the tensor
    };
    struct Output {
        std::vector<Detection> detections;
    };

    static Result<SsdDecoder> create(const Options& options);
    // "tensor" error when the tensors do not match the anchors.
    Result<Output> run(const Input& input) const;
    std::size_t anchorCount() const { return m_anchors.size(); }

    // The decoding of MediaPipe's pose detector (224 x 224, 2254 anchors, 4 keypoints) and
    // short-range face detector (128 x 128, 896 anchors, 6 keypoints).
    static Options poseDetector();
    static Options faceDetector();

private:
    SsdDecoder(const Options& options, std::vector<Anchor> anchors)
        : m_options(options), m_anchors(std::move(anchors)) {}
    Options m_options;
    std::vector<Anchor> m_anchors;
};

// MediaPipe's weighted non-maximum suppression (IoU overlap): repeatedly takes the best
// remaining detection, and every remaining one overlapping it by more than `threshold` is
// merged into it as a score-weighted mean of boxes and keypoints. The merged detection keeps
// the best one's score. Returns the merged detections, best first.
std::vector<Detection> weightedNonMaxSuppression(std::vector<Detection> detections,
                                                 double threshold);

// Maps a detection from letterboxed tensor coordinates to the unpadded region.
Detection removeLetterbox(const Detection& detection, const std::array<double, 4>& letterbox);

}  // namespace trellan::vision

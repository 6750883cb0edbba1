#pragma once
// The pose landmark network's output stage (MediaPipe's pose landmark-by-ROI graph): presence
// gate, landmark decoding, heatmap refinement, letterbox removal and projection to the frame.
//
// Input: the landmark tensor (numLandmarks x 5: x, y, z in tensor px, visibility and presence
// logits), the pose flag (already a probability), the heatmap (optional: empty skips
// refinement), the region the crop was taken from and the crop's letterbox padding.
// Output: none when the flag is not above presenceThreshold; otherwise the public landmarks
// and the two auxiliary ones (body centre, size/rotation point) in normalized frame
// coordinates, z on the x scale.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "vision/landmark_projection.h"

namespace trellan::vision {

class PoseLandmarkDecoder {
public:
    struct Options {
        int inputWidth = 256;  // network input, px
        int inputHeight = 256;
        int numLandmarks = 39;           // rows of the landmark tensor
        int publicLandmarks = 33;        // the first ones are reported
        int auxiliaryLandmarks = 2;      // the next ones feed the tracking region
        double presenceThreshold = 0.5;  // pose flag must be strictly above, 0..1
        HeatmapRefinement refinement;
    };
    struct Input {
        std::span<const float> landmarks;  // numLandmarks * 5
        float poseFlag = 0;
        Heatmap heatmap;  // empty values: no refinement
        NormRect region;
        std::array<double, 4> letterbox{};
    };
    struct Pose {
        std::vector<NormLandmark> landmarks;  // publicLandmarks, frame-normalized
        std::vector<NormLandmark> auxiliary;  // auxiliaryLandmarks, frame-normalized
    };
    struct Output {
        double score = 0;          // the pose flag
        std::optional<Pose> pose;  // none: no pose in the region
    };

    static Result<PoseLandmarkDecoder> create(const Options& options);
    // "tensor" error when the landmark tensor has the wrong size.
    Result<Output> run(const Input& input) const;

private:
    explicit PoseLandmarkDecoder(const Options& options) : m_options(options) {}
    Options m_options;
};

}  // namespace trellan::vision

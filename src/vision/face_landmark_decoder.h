#pragma once
// The face landmark network's output stage (MediaPipe's face landmark graph without
// attention): presence gate on the face flag, decoding and projection to the frame.
//
// Input: the landmark tensor (numLandmarks x 3: x, y, z in tensor px), the face-flag logit and
// the region the crop was taken from (the crop is stretched, so there is no letterbox).
// Output: none when sigmoid(flag) is not above presenceThreshold; otherwise the landmarks in
// normalized frame coordinates, z on the x scale, without visibility.

#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "vision/landmark_projection.h"

namespace trellan::vision {

class FaceLandmarkDecoder {
public:
    struct Options {
        int inputWidth = 192;  // network input, px
        int inputHeight = 192;
        int numLandmarks = 468;
        double presenceThreshold = 0.5;  // sigmoid of the flag must be strictly above, 0..1
    };
    struct Input {
        std::span<const float> landmarks;  // numLandmarks * 3
        float faceFlagLogit = 0;
        NormRect region;
    };
    struct Output {
        double score = 0;                                    // sigmoid of the face flag
        std::optional<std::vector<NormLandmark>> landmarks;  // none: no face in the region
    };

    static Result<FaceLandmarkDecoder> create(const Options& options);
    // "tensor" error when the landmark tensor has the wrong size.
    Result<Output> run(const Input& input) const;

private:
    explicit FaceLandmarkDecoder(const Options& options) : m_options(options) {}
    Options m_options;
};

}  // namespace trellan::vision

#pragma once
// The region stage: a detection (or landmarks turned into one) -> the rotated region the
// landmark network crops next (MediaPipe's AlignmentPointsRects or DetectionsToRects followed
// by RectTransformation).
//
// Input: a detection in normalized frame coordinates with its keypoints, and the frame size in
// px (rotation and squaring are measured in pixels).
// Output: the region in normalized frame coordinates, or an error when it has no usable size.

#include <cstddef>
#include <numbers>

#include "base/result.h"
#include "vision/norm_rect.h"

namespace trellan::vision {

class RegionOfInterest {
public:
    enum class Centre {
        Alignment,  // centred on the start keypoint, square of twice the start-end distance
        Box,        // the detection's box
    };
    struct Options {
        Centre centre = Centre::Box;
        std::size_t startKeypoint = 0;  // rotation runs from this keypoint...
        std::size_t endKeypoint = 1;    // ...to this one
        double targetAngleRad = 0;      // the angle start -> end has in an upright region
        double scaleX = 1;              // applied after squaring, > 0
        double scaleY = 1;
        bool squareLong = true;  // make the region square (px) of its longer side
    };
    struct Input {
        const Detection& detection;
        ImageSize image;
    };
    struct Output {
        NormRect region;
    };

    static Result<RegionOfInterest> create(const Options& options);
    // "region" error when the keypoints are missing, the frame has no size, or the region is
    // not finite or has no area.
    Result<Output> run(const Input& input) const;

    // The regions of MediaPipe's pose and face graphs.
    static Options poseFromDetection();  // detector keypoints 0 -> 1, 90 deg, x1.25
    static Options poseFromLandmarks();  // auxiliary landmarks 0 -> 1, 90 deg, x1.25
    static Options faceFromDetection();  // box, eyes 0 -> 1, 0 deg, x1.5
    static Options faceFromLandmarks();  // hull of the mesh, eye corners 33 -> 263, 0 deg, x1.5

private:
    explicit RegionOfInterest(const Options& options) : m_options(options) {}
    Options m_options;
};

}  // namespace trellan::vision

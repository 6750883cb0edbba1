#pragma once
// SSD anchor boxes, as MediaPipe's SsdAnchorsCalculator generates them (non-multiscale path).
// Centres are fractions of the detector's input; with fixedAnchorSize every anchor is 1 x 1
// and the scales only decide how many anchors each cell has.

#include <vector>

#include "base/result.h"

namespace trellan::vision {

struct Anchor {
    float xCenter = 0;
    float yCenter = 0;
    float width = 0;
    float height = 0;
};

struct SsdAnchorOptions {
    int inputWidth = 0;                         // detector input, px, > 0
    int inputHeight = 0;                        // detector input, px, > 0
    double minScale = 0.1484375;                // scale of the first layer
    double maxScale = 0.75;                     // scale of the last layer
    std::vector<int> strides;                   // one per layer, px, > 0; equal neighbours merge
    std::vector<double> aspectRatios = {1.0};   // width / height, > 0
    double interpolatedScaleAspectRatio = 1.0;  // > 0 adds one anchor between layer scales
    double anchorOffsetX = 0.5;                 // cell fraction of the anchor centre
    double anchorOffsetY = 0.5;
    bool fixedAnchorSize = true;  // every anchor 1 x 1
};

// All anchors in MediaPipe's order: per merged layer, for y, for x, for each anchor of a cell.
// "options" error for sizes, strides or ratios that are not positive.
Result<std::vector<Anchor>> generateSsdAnchors(const SsdAnchorOptions& options);

}  // namespace trellan::vision

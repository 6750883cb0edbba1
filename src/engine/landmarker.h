#pragma once
// The seams between the analysis and the landmark networks: a frame source and the two
// landmarkers. The vision library implements them; tests use fakes.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/analysis.h"
#include "base/result.h"

namespace trellan {

enum class PixelFormat { Bgr8, Rgb8, Gray8 };

// One camera frame as delivered (unmirrored), owned and immutable once shared.
struct Image {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    PixelFormat format = PixelFormat::Bgr8;
    std::vector<std::uint8_t> pixels;
};

// The live camera stream as the analysis sees it.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Whether a current frame is ready for processing.
    virtual bool isFrameReady() const = 0;
    // The current frame; null when none is ready.
    virtual std::shared_ptr<const Image> currentFrame() const = 0;
};

// Video-mode landmarkers: timestamps must increase per landmarker.
class PoseLandmarker {
public:
    virtual ~PoseLandmarker() = default;
    // The first pose found (33 landmarks with visibility), or none.
    virtual Result<std::optional<PoseFrame>> detect(const Image& image, double timestampMs) = 0;
};

class FaceLandmarker {
public:
    virtual ~FaceLandmarker() = default;
    // The first face found, or none.
    virtual Result<std::optional<FaceDetection>> detect(const Image& image,
                                                        double timestampMs) = 0;
};

}  // namespace trellan

#pragma once
// The image-to-tensor stage: samples a rotated region of a frame into a network's float input,
// as MediaPipe's ImageToTensorCalculator does.
//
// Input: a frame (BGR8, RGB8 or Gray8, any size from 1 x 1 up to kMaxImageSide), an optional
// region in normalized image coordinates (none = the whole frame) and the tensor to fill
// (height x width x 3 floats, RGB, NHWC).
// Output: the letterbox padding added to keep the region's aspect ratio, as fractions of the
// tensor: {left, top, right, bottom}. Landmarks and boxes found in the tensor are mapped back
// by removing that padding, then projecting through the region.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "engine/landmarker.h"
#include "vision/norm_rect.h"

namespace trellan::vision {

// Frames larger than this on either side are refused.
inline constexpr int kMaxImageSide = 16384;

// What samples outside the frame become.
enum class BorderMode {
    Zero,       // black, before the value mapping (the detectors' letterbox)
    Replicate,  // the nearest edge pixel (MediaPipe's default)
};

// Where a tensor pixel samples the frame. MediaPipe's web build (WebGL, which the npm packages
// run) samples at output pixel centres with texel centres at half-pixels; its CPU build
// (OpenCV) maps output pixel corners, about half an output pixel away.
enum class SamplingConvention { TextureCentres, PixelCorners };

// How the network's runtime reads the filled tensor.
enum class TensorRead {
    Exact,
    // MediaPipe's web build on WebGL (the npm packages' default) copies the tensor into a
    // texture by fetching pixel i of n at texture coordinate i / n in 32-bit floats: the texel's
    // corner. Where that rounds just below the corner it reads the previous pixel: pixels 31,
    // 62, 117 and 124 of 224 repeat their neighbours, rows and columns alike, while the other
    // networks' sizes (128, 192, 256) read exactly. The pose detector's result depends on it.
    WebGlTexture,
};

// The tensor pixel that `read` delivers at index i of n (0 <= i < n).
int tensorReadIndex(int i, int n, TensorRead read);

// Checks a frame's size, stride and buffer; "image" error naming what is wrong.
Result<void> validateImage(const Image& image);

class TensorCrop {
public:
    struct Options {
        int width = 0;                 // tensor width, px, 1..4096
        int height = 0;                // tensor height, px, 1..4096
        bool keepAspectRatio = false;  // pad the region to the tensor's aspect ratio
        BorderMode border = BorderMode::Replicate;
        float rangeMin = 0;  // value of a black pixel
        float rangeMax = 1;  // value of a white pixel; > rangeMin
        SamplingConvention sampling = SamplingConvention::TextureCentres;
        TensorRead read = TensorRead::Exact;
    };
    struct Input {
        const Image& image;
        std::optional<NormRect> region;  // none: the whole frame, unrotated
        std::span<float> tensor;         // height * width * 3 floats
    };
    struct Output {
        std::array<double, 4> letterbox{};  // left, top, right, bottom, fractions of the tensor
    };

    static Result<TensorCrop> create(const Options& options);
    // Errors: "image" for an unusable frame, "region" for a region that is not finite or has
    // no area, "tensor" for a tensor of the wrong size.
    Result<Output> run(const Input& input);

private:
    explicit TensorCrop(const Options& options);
    Options m_options;
    // The tensor column and row each tensor pixel holds, as the runtime reads them.
    std::vector<int> m_columns;
    std::vector<int> m_rows;
};

}  // namespace trellan::vision

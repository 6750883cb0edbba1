#include "vision/tensor_crop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace trellan::vision {

namespace {

int channelsOf(PixelFormat format) {
    return format == PixelFormat::Gray8 ? 1 : 3;
}

std::string sizeText(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Fills the tensor as the web build's texture unit samples the frame: tensor pixel (i, j) reads
// the frame at A * (columns[i], rows[j], 1) (the pixel the runtime reads there), integer
// coordinates at pixel centres, blending the four nearest pixels with exact weights and no
// rounding of the result. Pixels beyond the edges repeat the edge; with a zero border a sample
// whose position lies off the frame is black instead, as MediaPipe's shader decides from the
// texture coordinate (so no blend with black at the edge). OpenCV's warps are not used here: they
// snap positions to 1/32 px and round to 8 bits, and the pose networks on a chest-up frame are
// sensitive enough for that to move their landmarks.
void sampleBilinear(const Image& image, const double* a, const TensorCrop::Options& o,
                    std::span<const int> columns, std::span<const int> rows,
                    std::span<float> tensor) {
    const int w = image.width;
    const int h = image.height;
    const int channels = channelsOf(image.format);
    const bool swap = image.format == PixelFormat::Bgr8;
    const bool zero = o.border == BorderMode::Zero;
    const float scale = (o.rangeMax - o.rangeMin) / 255.0f;
    const float offset = o.rangeMin;
    const std::uint8_t* pixels = image.pixels.data();
    const auto clampTo = [](double v, int n) {
        return v <= 0 ? 0 : v >= n - 1 ? n - 1 : static_cast<int>(v);
    };
    // The shader tests the interpolated texture coordinate in 32-bit floats, so a sample that
    // lands on the frame's edge (row 24 of 224 for a 512 x 400 frame, say) reads the frame on
    // nearly every pixel of the GPU: within that precision the edge counts as inside.
    constexpr double kEdgeSlack = 1e-6;  // in texture coordinates
    const double slackX = kEdgeSlack * w;
    const double slackY = kEdgeSlack * h;
    float* dst = tensor.data();
    for (int jj = 0; jj < o.height; ++jj) {
        const int j = rows[jj];
        for (int ii = 0; ii < o.width; ++ii, dst += 3) {
            const int i = columns[ii];
            const double x = a[0] * i + a[1] * j + a[2];
            const double y = a[3] * i + a[4] * j + a[5];
            // A position that overflowed (a region vastly larger than the frame) reads black.
            const bool off = zero ? !(x >= -0.5 - slackX && x <= w - 0.5 + slackX &&
                                      y >= -0.5 - slackY && y <= h - 0.5 + slackY)
                                  : !(std::isfinite(x) && std::isfinite(y));
            if (off) {
                dst[0] = dst[1] = dst[2] = offset;
                continue;
            }
            const double left = std::floor(x);
            const double top = std::floor(y);
            const float fx = static_cast<float>(x - left);
            const float fy = static_cast<float>(y - top);
            const std::size_t x0 = static_cast<std::size_t>(clampTo(left, w)) * channels;
            const std::size_t x1 = static_cast<std::size_t>(clampTo(left + 1, w)) * channels;
            const std::uint8_t* row0 =
                pixels + static_cast<std::size_t>(clampTo(top, h)) * image.stride;
            const std::uint8_t* row1 =
                pixels + static_cast<std::size_t>(clampTo(top + 1, h)) * image.stride;
            float v[3];
            for (int c = 0; c < 3; ++c) {
                const std::size_t k = channels == 1 ? 0 : static_cast<std::size_t>(c);
                const float upper = row0[x0 + k] + (row0[x1 + k] - row0[x0 + k]) * fx;
                const float lower = row1[x0 + k] + (row1[x1 + k] - row1[x0 + k]) * fx;
                v[c] = upper + (lower - upper) * fy;
            }
            dst[0] = v[swap ? 2 : 0] * scale + offset;
            dst[1] = v[1] * scale + offset;
            dst[2] = v[swap ? 0 : 2] * scale + offset;
        }
    }
}

}  // namespace

int tensorReadIndex(int i, int n, TensorRead read) {
    if (read == TensorRead::Exact) return i;
    // The shader's arithmetic: a 32-bit coordinate, scaled back to texels by the sampler.
    const float u = static_cast<float>(i) / static_cast<float>(n);
    const float texel = std::floor(u * static_cast<float>(n));
    return std::clamp(static_cast<int>(texel), 0, n - 1);
}

Result<void> validateImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0) {
        return unexpected("image",
                          "frame of " + sizeText(image.width, image.height) + " px has no pixels");
    }
    if (image.width > kMaxImageSide || image.height > kMaxImageSide) {
        return unexpected("image", "frame of " + sizeText(image.width, image.height) +
                                       " px is larger than " + std::to_string(kMaxImageSide) +
                                       " px on a side");
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channelsOf(image.format));
    if (image.stride < 0 || static_cast<std::size_t>(image.stride) < rowBytes) {
        return unexpected("image", "frame stride " + std::to_string(image.stride) +
                                       " is shorter than a row of " + std::to_string(rowBytes) +
                                       " bytes");
    }
    const std::size_t needed =
        static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height - 1) +
        rowBytes;
    if (image.pixels.size() < needed) {
        return unexpected("image", "frame buffer holds " + std::to_string(image.pixels.size()) +
                                       " bytes, " + sizeText(image.width, image.height) +
                                       " px need " + std::to_string(needed));
    }
    return {};
}

Result<TensorCrop> TensorCrop::create(const Options& options) {
    if (options.width < 1 || options.width > 4096 || options.height < 1 || options.height > 4096) {
        return unexpected("options", "tensor size " + sizeText(options.width, options.height) +
                                         " must be 1..4096 on each side");
    }
    if (!(options.rangeMax > options.rangeMin) || !std::isfinite(options.rangeMin) ||
        !std::isfinite(options.rangeMax)) {
        return unexpected("options", "value range must be finite with max > min");
    }
    return TensorCrop(options);
}

TensorCrop::TensorCrop(const Options& options)
    : m_options(options),
      m_columns(static_cast<std::size_t>(options.width)),
      m_rows(static_cast<std::size_t>(options.height)) {
    for (int i = 0; i < options.width; ++i)
        m_columns[i] = tensorReadIndex(i, options.width, options.read);
    for (int j = 0; j < options.height; ++j)
        m_rows[j] = tensorReadIndex(j, options.height, options.read);
}

Result<TensorCrop::Output> TensorCrop::run(const Input& input) {
    const Image& image = input.image;
    TRY(validateImage(image));
    const int tw = m_options.width;
    const int th = m_options.height;
    if (input.tensor.size() != static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 3) {
        return unexpected("tensor", "tensor holds " + std::to_string(input.tensor.size()) +
                                        " floats, a " + sizeText(tw, th) + " RGB crop needs " +
                                        std::to_string(tw * th * 3));
    }

    const double imageW = image.width;
    const double imageH = image.height;
    double cx = imageW / 2, cy = imageH / 2, rw = imageW, rh = imageH, angle = 0;
    if (input.region) {
        if (!isUsableRect(*input.region)) {
            return unexpected("region", "region is not finite or has no area");
        }
        cx = input.region->xCenter * imageW;
        cy = input.region->yCenter * imageH;
        rw = input.region->width * imageW;
        rh = input.region->height * imageH;
        angle = input.region->rotation;
    }

    Output out;
    if (m_options.keepAspectRatio) {
        const double tensorAspect = static_cast<double>(th) / tw;
        const double regionAspect = rh / rw;
        if (tensorAspect > regionAspect) {
            rh = rw * tensorAspect;
            const double pv = (1 - regionAspect / tensorAspect) / 2;
            out.letterbox = {0, pv, 0, pv};
        } else {
            rw = rh / tensorAspect;
            const double ph = (1 - tensorAspect / regionAspect) / 2;
            out.letterbox = {ph, 0, ph, 0};
        }
    }

    // Tensor pixel (i, j) samples the frame at (x, y) = A * (i, j, 1); see SamplingConvention.
    const bool centres = m_options.sampling == SamplingConvention::TextureCentres;
    const double o = centres ? 0.5 : 0.0;
    const double d = centres ? -0.5 : 0.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double u0 = o / tw * rw - rw / 2;
    const double v0 = o / th * rh - rh / 2;
    const double affine[6] = {rw / tw * c, -rh / th * s, cx + u0 * c - v0 * s + d,
                              rw / tw * s, rh / th * c,  cy + u0 * s + v0 * c + d};

    sampleBilinear(image, affine, m_options, m_columns, m_rows, input.tensor);
    return out;
}

}  // namespace trellan::vision

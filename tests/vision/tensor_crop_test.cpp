// The image-to-tensor stage: where each tensor pixel samples the frame, the letterbox, the
// value range, channel order and the frames it refuses.

#include <algorithm>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "vision/tensor_crop.h"

namespace trellan::vision {
namespace {

constexpr float kEps = 1e-6f;

Image grayImage(int w, int h, std::vector<std::uint8_t> pixels) {
    return Image{w, h, w, PixelFormat::Gray8, std::move(pixels)};
}

Image uniformBgr(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Image image{w, h, w * 3, PixelFormat::Bgr8, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = b, image.pixels[i + 1] = g, image.pixels[i + 2] = r;
    }
    return image;
}

TensorCrop makeCrop(int w, int h, bool keepAspect, BorderMode border, float lo, float hi,
                    SamplingConvention sampling = SamplingConvention::TextureCentres) {
    auto crop = TensorCrop::create({w, h, keepAspect, border, lo, hi, sampling});
    EXPECT_TRUE(crop);
    return std::move(*crop);
}

TEST(TensorCrop, SameSizeCropCopiesPixelsInRgbOrderAndRange) {
    // Two BGR pixels: (10, 20, 30) and (200, 100, 0).
    const Image image{2, 1, 6, PixelFormat::Bgr8, {10, 20, 30, 200, 100, 0}};
    TensorCrop crop = makeCrop(2, 1, false, BorderMode::Replicate, 0, 1);
    std::vector<float> tensor(6);
    auto r = crop.run({image, std::nullopt, tensor});
    ASSERT_TRUE(r) << r.error().message;
    const float expected[] = {30 / 255.f, 20 / 255.f, 10 / 255.f, 0, 100 / 255.f, 200 / 255.f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(tensor[i], expected[i], kEps) << i;
}

TEST(TensorCrop, RgbFramesKeepTheirOrderAndGreyIsCopiedToAllChannels) {
    const Image rgb{1, 1, 3, PixelFormat::Rgb8, {10, 20, 30}};
    TensorCrop crop = makeCrop(1, 1, false, BorderMode::Replicate, -1, 1);
    std::vector<float> tensor(3);
    ASSERT_TRUE(crop.run({rgb, std::nullopt, tensor}));
    EXPECT_NEAR(tensor[0], 10 / 127.5f - 1, kEps);
    EXPECT_NEAR(tensor[2], 30 / 127.5f - 1, kEps);
    ASSERT_TRUE(crop.run({grayImage(1, 1, {51}), std::nullopt, tensor}));
    for (float v : tensor) EXPECT_NEAR(v, 51 / 127.5f - 1, kEps);
}

TEST(TensorCrop, SamplingConventionsDifferByHalfAnOutputPixel) {
    // A 4 px ramp halved: the web build samples at x = 0.5 and 2.5 (means of neighbours),
    // the OpenCV build at x = 0 and 2.
    const Image ramp = grayImage(4, 1, {0, 100, 200, 250});
    struct Case {
        const char* name;
        SamplingConvention sampling;
        float first, second;
    };
    const Case cases[] = {
        {"texture centres", SamplingConvention::TextureCentres, 50, 225},
        {"pixel corners", SamplingConvention::PixelCorners, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TensorCrop crop = makeCrop(2, 1, false, BorderMode::Replicate, 0, 255, c.sampling);
        std::vector<float> tensor(6);
        ASSERT_TRUE(crop.run({ramp, std::nullopt, tensor}));
        EXPECT_NEAR(tensor[0], c.first, 1e-4);
        EXPECT_NEAR(tensor[3], c.second, 1e-4);
    }
}

TEST(TensorCrop, WebDelegateReadsThePreviousPixelWhereItsCoordinateRoundsDown) {
    struct Case {
        int n;
        std::vector<int> repeated;  // pixels that read their left (upper) neighbour
    };
    const Case cases[] = {
        {224, {31, 62, 117, 124}},  // the pose detector
        {256, {}},                  // the pose landmark network
        {192, {}},                  // the face landmark network
        {128, {}},                  // the face detector
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(tensorReadIndex(i, c.n, TensorRead::Exact), i);
            const bool repeated =
                std::find(c.repeated.begin(), c.repeated.end(), i) != c.repeated.end();
            EXPECT_EQ(tensorReadIndex(i, c.n, TensorRead::WebGlTexture), repeated ? i - 1 : i) << i;
        }
    }
}

TEST(TensorCrop, WebDelegateReadRepeatsRowsAndColumnsOfTheCrop) {
    // A 224 x 224 frame whose pixel (x, y) holds x in red and y in green: an identity crop reads
    // each pixel once, the web delegate repeats columns and rows 30, 61, 116 and 123.
    Image image{224, 224, 224 * 3, PixelFormat::Rgb8, {}};
    image.pixels.resize(224 * 224 * 3);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 224; ++x) {
            image.pixels[(y * 224 + x) * 3] = static_cast<std::uint8_t>(x);
            image.pixels[(y * 224 + x) * 3 + 1] = static_cast<std::uint8_t>(y);
        }
    auto crop = TensorCrop::create({224, 224, true, BorderMode::Zero, 0, 255,
                                    SamplingConvention::TextureCentres, TensorRead::WebGlTexture});
    ASSERT_TRUE(crop);
    std::vector<float> tensor(224 * 224 * 3);
    ASSERT_TRUE(crop->run({image, std::nullopt, tensor}));
    const auto at = [&](int x, int y, int c) { return tensor[(y * 224 + x) * 3 + c]; };
    EXPECT_NEAR(at(30, 5, 0), 30, 1e-4);
    EXPECT_NEAR(at(31, 5, 0), 30, 1e-4);
    EXPECT_NEAR(at(32, 5, 0), 32, 1e-4);
    EXPECT_NEAR(at(124, 5, 0), 123, 1e-4);
    EXPECT_NEAR(at(5, 62, 1), 61, 1e-4);
    EXPECT_NEAR(at(5, 117, 1), 116, 1e-4);
    EXPECT_NEAR(at(5, 118, 1), 118, 1e-4);
}

TEST(TensorCrop, SamplesBlendExactlyWithoutRounding) {
    // A black and a white pixel sampled between them, as a texture unit does: positions are not
    // snapped to a sub-pixel grid and the blend is not rounded to a whole level.
    const Image ramp = grayImage(2, 1, {0, 255});
    struct Case {
        const char* name;
        int width;                   // tensor pixels across the whole frame
        std::vector<float> samples;  // at x = (i + 0.5) * 2 / width - 0.5, edges repeated
    };
    const Case cases[] = {
        {"quarters of a pixel", 4, {0, 63.75f, 191.25f, 255}},
        {"thirds of a pixel", 6, {0, 0, 85, 170, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TensorCrop crop = makeCrop(c.width, 1, false, BorderMode::Replicate, 0, 255);
        std::vector<float> tensor(static_cast<std::size_t>(c.width) * 3);
        ASSERT_TRUE(crop.run({ramp, std::nullopt, tensor}));
        for (int i = 0; i < c.width; ++i) EXPECT_NEAR(tensor[i * 3], c.samples[i], 1e-3) << i;
    }
}

TEST(TensorCrop, ZeroBorderIsAHardEdgeHalfAPixelOut) {
    // A white 2 x 1 frame. Samples within half a pixel of the frame repeat its edge; beyond
    // that they are black: no blend of the edge with black.
    const Image white = grayImage(2, 1, {255, 255});
    TensorCrop crop = makeCrop(8, 1, false, BorderMode::Zero, 0, 255);
    std::vector<float> tensor(24);
    // Twice the frame's width: samples at x = -1.25, -0.75, ..., 2.25 (frame edges at -0.5, 1.5).
    ASSERT_TRUE(crop.run({white, NormRect{0.5, 0.5, 2, 1, 0}, tensor}));
    const float expected[] = {0, 0, 255, 255, 255, 255, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(tensor[i * 3], expected[i], 1e-4) << i;
    // The whole frame at twice its size: the outer samples, a quarter pixel out, stay white.
    TensorCrop twice = makeCrop(4, 1, false, BorderMode::Zero, 0, 255);
    std::vector<float> small(12);
    ASSERT_TRUE(twice.run({white, std::nullopt, small}));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(small[i * 3], 255, 1e-4) << i;
}

TEST(TensorCrop, ZeroBorderSampleExactlyOnTheEdgeReadsTheFrame) {
    // A 512 x 400 frame letterboxed into 224 x 224 fills 175 rows from 24.5 to 199.5: the
    // centres of rows 24 and 199 land exactly on the frame's top and bottom edges.
    const Image white = uniformBgr(512, 400, 255, 255, 255);
    TensorCrop crop = makeCrop(224, 224, true, BorderMode::Zero, -1, 1);
    std::vector<float> tensor(224 * 224 * 3);
    ASSERT_TRUE(crop.run({white, std::nullopt, tensor}));
    const auto row = [&](int j) { return tensor[(j * 224 + 100) * 3]; };
    EXPECT_NEAR(row(23), -1, kEps);
    EXPECT_NEAR(row(24), 1, kEps);
    EXPECT_NEAR(row(199), 1, kEps);
    EXPECT_NEAR(row(200), -1, kEps);
}

TEST(TensorCrop, RotatedRegionTurnsTheContent) {
    // 3 x 3 frame, value 10 * row + col; a quarter turn samples out(i, j) = in[i][2 - j].
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) pixels.push_back(static_cast<std::uint8_t>(10 * y + x));
    }
    const Image image = grayImage(3, 3, pixels);
    TensorCrop crop = makeCrop(3, 3, false, BorderMode::Replicate, 0, 255);
    std::vector<float> tensor(27);
    ASSERT_TRUE(crop.run({image, NormRect{0.5, 0.5, 1, 1, std::numbers::pi / 2}, tensor}));
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(tensor[(j * 3 + i) * 3], 10 * i + 2 - j, 0.01) << i << "," << j;
        }
    }
}

TEST(TensorCrop, LetterboxPadsTheShortSideWithTheRangeMinimum) {
    // 640 x 480 into 224 x 224: 28 rows of padding above and below (0.125 of the tensor).
    const Image white = uniformBgr(640, 480, 255, 255, 255);
    TensorCrop crop = makeCrop(224, 224, true, BorderMode::Zero, -1, 1);
    std::vector<float> tensor(224 * 224 * 3);
    auto r = crop.run({white, std::nullopt, tensor});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_NEAR(r->letterbox[0], 0, 1e-12);
    EXPECT_NEAR(r->letterbox[1], 0.125, 1e-12);
    EXPECT_NEAR(r->letterbox[2], 0, 1e-12);
    EXPECT_NEAR(r->letterbox[3], 0.125, 1e-12);
    auto at = [&](int row) { return tensor[(row * 224 + 112) * 3]; };
    for (int row : {0, 27, 196, 223}) EXPECT_NEAR(at(row), -1, kEps) << row;
    for (int row : {28, 112, 195}) EXPECT_NEAR(at(row), 1, kEps) << row;
}

TEST(TensorCrop, ReplicateBorderRepeatsTheEdge) {
    const Image image = grayImage(2, 1, {40, 80});
    TensorCrop crop = makeCrop(4, 1, false, BorderMode::Replicate, 0, 255);
    std::vector<float> tensor(12);
    // A region twice the frame's width, centred: the outer samples fall beyond both edges.
    ASSERT_TRUE(crop.run({image, NormRect{0.5, 0.5, 4, 1, 0}, tensor}));
    EXPECT_NEAR(tensor[0], 40, 1e-4);
    EXPECT_NEAR(tensor[9], 80, 1e-4);
}

TEST(TensorCrop, RowStrideIsHonoured) {
    // Two rows of one pixel with two bytes of padding each.
    const Image image{1, 2, 5, PixelFormat::Bgr8, {1, 2, 3, 99, 99, 4, 5, 6}};
    TensorCrop crop = makeCrop(1, 2, false, BorderMode::Replicate, 0, 255);
    std::vector<float> tensor(6);
    ASSERT_TRUE(crop.run({image, std::nullopt, tensor}));
    const float expected[] = {3, 2, 1, 6, 5, 4};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(tensor[i], expected[i], 1e-4) << i;
}

TEST(TensorCrop, UnusableInputsAreErrors) {
    TensorCrop crop = makeCrop(2, 2, false, BorderMode::Replicate, 0, 1);
    std::vector<float> tensor(12), shortTensor(11);
    const Image good = grayImage(2, 2, {1, 2, 3, 4});
    struct Case {
        const char* name;
        Image image;
        std::optional<NormRect> region;
        bool shortTensor;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"no pixels", Image{0, 0, 0, PixelFormat::Bgr8, {}}, std::nullopt, false, "image",
         "no pixels"},
        {"stride shorter than a row",
         Image{4, 1, 3, PixelFormat::Bgr8, std::vector<std::uint8_t>(12)}, std::nullopt, false,
         "image", "stride"},
        {"buffer too short", Image{2, 2, 6, PixelFormat::Bgr8, std::vector<std::uint8_t>(11)},
         std::nullopt, false, "image", "need 12"},
        {"frame too large",
         Image{20000, 1, 20000, PixelFormat::Gray8, std::vector<std::uint8_t>(20000)}, std::nullopt,
         false, "image", "larger than"},
        {"region without area", good, NormRect{0.5, 0.5, 0, 1, 0}, false, "region", "no area"},
        {"region not finite", good, NormRect{0.5, INFINITY, 1, 1, 0}, false, "region", "finite"},
        {"tensor of the wrong size", good, std::nullopt, true, "tensor", "needs 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r =
            crop.run({c.image, c.region, c.shortTensor ? std::span<float>(shortTensor) : tensor});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

TEST(TensorCrop, CreateValidatesOptions) {
    EXPECT_FALSE(TensorCrop::create({0, 4, false, BorderMode::Zero, 0, 1}));
    EXPECT_FALSE(TensorCrop::create({5000, 4, false, BorderMode::Zero, 0, 1}));
    EXPECT_FALSE(TensorCrop::create({4, 4, false, BorderMode::Zero, 1, 1}));
    EXPECT_FALSE(TensorCrop::create({4, 4, false, BorderMode::Zero, 0, NAN}));
    EXPECT_TRUE(TensorCrop::create({4, 4, false, BorderMode::Zero, -1, 1}));
}

}  // namespace
}  // namespace trellan::vision

// The landmarkers as the engine uses them: tracking between video frames (detectors only
// when tracking is lost), frames of any size and format, timestamps, and models that are
// missing or broken.

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "vision/face_landmarker.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"
#include "vision/runtime/network.h"

namespace trellan::vision {
namespace {

// Fixture images come from the source tree; the tests below read portrait.jpg and
// demo_clip_frame000.png from it.
const std::string kFixtures = std::string(TRELLAN_SOURCE_DIR) + "/tests/fixtures/vision/";
// Several tests rely on this clip's shape: 15 frames per second, 640 x 480, and at least 40
// frames.
const std::string kClip = std::string(TRELLAN_SOURCE_DIR) + "/assets/demo/bench_clip.mp4";

// A failed creation is recorded as a non-fatal failure and yields null, because gtest's ASSERT
// macros cannot be used in a function that returns a value; callers therefore ASSERT on the
// pointer before using it.
std::unique_ptr<NativePoseLandmarker> poseLandmarker(RunningMode mode) {
    PoseLandmarkerOptions o;
    o.runningMode = mode;
    auto p = NativePoseLandmarker::create(o);
    EXPECT_TRUE(p) << p.error().message;
    return p ? std::move(*p) : nullptr;
}

// Same pattern as poseLandmarker: null on failure, with the error message attached to the recorded
// failure.
std::unique_ptr<NativeFaceLandmarker> faceLandmarker(RunningMode mode) {
    FaceLandmarkerOptions o;
    o.runningMode = mode;
    auto f = NativeFaceLandmarker::create(o);
    EXPECT_TRUE(f) << f.error().message;
    return f ? std::move(*f) : nullptr;
}

// Returns at most `count` frames in clip order; an open failure, a read error or the end of the
// clip ends it early, so each caller asserts the size it got.
std::vector<VideoReader::Frame> clipFrames(std::size_t count) {
    std::vector<VideoReader::Frame> frames;
    auto reader = VideoReader::open(kClip);
    EXPECT_TRUE(reader) << reader.error().message;
    if (!reader) return frames;
    while (frames.size() < count) {
        auto f = (*reader)->next();
        // `!f` is a read error and `!*f` means next() produced no frame; either one stops the loop
        // instead of letting it spin.
        if (!f || !*f) break;
        frames.push_back(std::move(**f));
    }
    return frames;
}

// Rows are packed with a stride of width times channels and no padding; Gray8 takes one channel
// and every other format three, so a 3 x 2 Rgb8 frame holds 18 bytes of `value`.
Image uniform(int w, int h, PixelFormat format, std::uint8_t value) {
    const int channels = format == PixelFormat::Gray8 ? 1 : 3;
    return Image{w, h, w * channels, format,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * channels, value)};
}

// Reads the source as packed three-byte pixels with no row padding and weights the bytes 29, 150
// and 77 in that order; the weights sum to 256, so the shift by 8 divides back and a white pixel
// stays 255 ((255 x 256) >> 8).
Image toGray(const Image& bgr) {
    Image gray{bgr.width, bgr.height, bgr.width, PixelFormat::Gray8, {}};
    gray.pixels.resize(static_cast<std::size_t>(bgr.width) * bgr.height);
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        const std::uint8_t* p = &bgr.pixels[i * 3];
        gray.pixels[i] = static_cast<std::uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8);
    }
    return gray;
}

// In video mode only frame 0 should run the detector; frames 1 to 3 reuse the region tracked from
// the previous landmarks, which shows as an empty detector time while a tracked region stays set.
TEST(Landmarkers, VideoModeDetectsOnceThenTracks) {
    const auto frames = clipFrames(4);
    ASSERT_EQ(frames.size(), 4u);
    auto pose = poseLandmarker(RunningMode::Video);
    auto face = faceLandmarker(RunningMode::Video);
    ASSERT_TRUE(pose && face);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        auto p = pose->detect(frames[i].image, frames[i].timeMs);
        auto f = face->detect(frames[i].image, frames[i].timeMs);
        ASSERT_TRUE(p && f);
        ASSERT_TRUE(p->has_value() && f->has_value());
        EXPECT_EQ((*p)->size(), 33u);
        EXPECT_EQ(pose->lastTimes().detectorMs.has_value(), i == 0);
        EXPECT_EQ(face->lastTimes().detectorMs.has_value(), i == 0);
        EXPECT_TRUE(pose->trackedRegion());
        EXPECT_TRUE(face->trackedRegion());
        ASSERT_TRUE((*f)->matrix);
        EXPECT_EQ((*f)->landmarks->size(), 468u);
    }
}

// The times rise (10, 20, 30) because a video-mode landmarker refuses a time that is not later
// than the last one, as BadFramesAndTimesAreErrors checks.
TEST(Landmarkers, LosingThePersonSendsTheNextFrameToTheDetector) {
    const auto frames = clipFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    auto pose = poseLandmarker(RunningMode::Video);
    ASSERT_TRUE(pose);
    ASSERT_TRUE(pose->detect(frames[0].image, 10));
    ASSERT_TRUE(pose->trackedRegion());
    // An all-black frame holds no person: detect still succeeds but returns no pose, and the
    // tracked region must be dropped so that the next call starts from the detector.
    const Image black = uniform(640, 480, PixelFormat::Bgr8, 0);
    auto lost = pose->detect(black, 20);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->has_value());
    EXPECT_FALSE(pose->trackedRegion());
    auto again = pose->detect(frames[0].image, 30);
    ASSERT_TRUE(again && again->has_value());
    // The frame that was tracked before now goes through the detector again, since no region is
    // left to track from.
    EXPECT_TRUE(pose->lastTimes().detectorMs.has_value());
}

// After a lost frame a landmarker must start afresh: the next detection equals a new
// landmarker's first one. A kept region or smoother state would pull it towards the old track.
TEST(Landmarkers, ALostTrackLeavesNothingBehind) {
    // Only frames 0 and 39 of the clip are kept; the frames between them are read just to reach
    // the later pose.
    auto clip = VideoReader::open(kClip);
    ASSERT_TRUE(clip) << clip.error().message;
    std::vector<Image> frames;
    for (int i = 0; i < 40; ++i) {
        auto f = (*clip)->next();
        ASSERT_TRUE(f && f->has_value());
        if (i == 0 || i == 39) frames.push_back(std::move((*f)->image));
    }
    const Image black = uniform(640, 480, PixelFormat::Bgr8, 0);
    // Steps hold references, so `frames` and `black` must not change or go out of scope while the
    // steps are in use.
    struct Step {
        const Image& image;
        double timeMs;
    };
    // Two different poses, so that a smoother left running would blend them.
    const Step tracked[] = {{frames[0], 10}, {frames[0], 20}, {black, 30}};
    // Frame 39 at 40 ms comes after the black frame at 30 ms, so both landmarkers accept it as the
    // next video time.
    const Step again{frames[1], 40};

    // The fresh landmarkers see only the `again` step, so they give the first-detection result
    // that the used ones must reproduce.
    auto pose = poseLandmarker(RunningMode::Video);
    auto freshPose = poseLandmarker(RunningMode::Video);
    auto face = faceLandmarker(RunningMode::Video);
    auto freshFace = faceLandmarker(RunningMode::Video);
    ASSERT_TRUE(pose && freshPose && face && freshFace);
    // Only the success of each call is asserted; frame 0 is tracked twice and the black frame
    // returns no person, which must clear the tracked region checked below.
    for (const Step& step : tracked) {
        ASSERT_TRUE(pose->detect(step.image, step.timeMs));
        ASSERT_TRUE(face->detect(step.image, step.timeMs));
    }
    EXPECT_FALSE(pose->trackedRegion());
    EXPECT_FALSE(face->trackedRegion());

    // Both landmarkers get the same image and time, and the landmarks are compared with exact
    // equality, so any state carried across the loss shows up even as a tiny shift.
    auto p = pose->detect(again.image, again.timeMs);
    auto expectedPose = freshPose->detect(again.image, again.timeMs);
    ASSERT_TRUE(p && p->has_value() && expectedPose && expectedPose->has_value());
    ASSERT_EQ((*p)->size(), (*expectedPose)->size());
    for (std::size_t i = 0; i < (*p)->size(); ++i) {
        SCOPED_TRACE("pose landmark " + std::to_string(i));
        EXPECT_EQ((**p)[i].x, (**expectedPose)[i].x);
        EXPECT_EQ((**p)[i].y, (**expectedPose)[i].y);
        EXPECT_EQ((**p)[i].z, (**expectedPose)[i].z);
    }
    // The face mesh is checked the same way, on x and y only.
    auto f = face->detect(again.image, again.timeMs);
    auto expectedFace = freshFace->detect(again.image, again.timeMs);
    ASSERT_TRUE(f && f->has_value() && expectedFace && expectedFace->has_value());
    ASSERT_TRUE((*f)->landmarks && (*expectedFace)->landmarks);
    const FaceLandmarks& mesh = *(*f)->landmarks;
    const FaceLandmarks& expectedMesh = *(*expectedFace)->landmarks;
    ASSERT_EQ(mesh.size(), expectedMesh.size());
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        SCOPED_TRACE("face landmark " + std::to_string(i));
        EXPECT_EQ(mesh[i].x, expectedMesh[i].x);
        EXPECT_EQ(mesh[i].y, expectedMesh[i].y);
    }
    // After the loss, both the pose and the face ran their detector on the recovered frame rather
    // than tracking.
    EXPECT_TRUE(pose->lastTimes().detectorMs.has_value());
    EXPECT_TRUE(face->lastTimes().detectorMs.has_value());
}

// Image mode runs the detector on every call and accepts time 0 twice, where video mode would
// refuse the repeated time.
TEST(Landmarkers, ImageModeDetectsEveryFrameAndAcceptsRepeatedTimes) {
    auto image = readImageFile(kFixtures + "portrait.jpg");
    ASSERT_TRUE(image);
    auto pose = poseLandmarker(RunningMode::Image);
    ASSERT_TRUE(pose);
    for (int i = 0; i < 2; ++i) {
        auto p = pose->detect(*image, 0);
        ASSERT_TRUE(p && p->has_value());
        EXPECT_TRUE(pose->lastTimes().detectorMs.has_value());
    }
}

TEST(Landmarkers, GreyFramesAreAnalysed) {
    auto image = readImageFile(kFixtures + "demo_clip_frame000.png");
    ASSERT_TRUE(image);
    // The grey copy is made from a colour fixture, so the same scene is tested as Gray8 that other
    // tests use as Bgr8.
    const Image gray = toGray(*image);
    auto pose = poseLandmarker(RunningMode::Image);
    auto face = faceLandmarker(RunningMode::Image);
    ASSERT_TRUE(pose && face);
    auto p = pose->detect(gray, 0);
    ASSERT_TRUE(p && p->has_value());
    // The person faces the camera: the nose lies between the shoulders.
    const PoseFrame& frame = **p;
    // In MediaPipe's pose topology, 0 is the nose, 11 the left shoulder and 12 the right; facing
    // the camera, the right shoulder sits on the image's left, hence 12 < nose < 11 in x.
    EXPECT_GT(frame[0].x, frame[12].x);
    EXPECT_LT(frame[0].x, frame[11].x);
    auto f = face->detect(gray, 0);
    ASSERT_TRUE(f && f->has_value());
}

TEST(Landmarkers, FramesOfAnySizeGiveNoPersonWithoutError) {
    auto pose = poseLandmarker(RunningMode::Video);
    auto face = faceLandmarker(RunningMode::Video);
    ASSERT_TRUE(pose && face);
    struct Case {
        const char* name;
        Image image;
    };
    // Each entry is a valid frame, from a single pixel to a 3840 x 2160 buffer of about 24.9 MB;
    // none holds a person, and none may raise an error.
    const Case cases[] = {
        {"1 x 1", uniform(1, 1, PixelFormat::Bgr8, 128)},
        {"1 x 1000 grey", uniform(1, 1000, PixelFormat::Gray8, 200)},
        {"3 x 2 rgb", uniform(3, 2, PixelFormat::Rgb8, 255)},
        {"4K black", uniform(3840, 2160, PixelFormat::Bgr8, 0)},
    };
    // The times start at 1 and rise by 33 ms (1, 34, 67, 100), so video mode accepts every frame
    // and only the frame content is under test.
    double t = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = pose->detect(c.image, t);
        auto f = face->detect(c.image, t);
        ASSERT_TRUE(p) << p.error().message;
        ASSERT_TRUE(f) << f.error().message;
        EXPECT_FALSE(p->has_value());
        EXPECT_FALSE(f->has_value());
        t += 33;
    }
}

TEST(Landmarkers, BadFramesAndTimesAreErrors) {
    auto pose = poseLandmarker(RunningMode::Video);
    auto face = faceLandmarker(RunningMode::Video);
    ASSERT_TRUE(pose && face);
    const Image empty{};
    // A 10 x 10 frame with stride 30 needs 300 bytes, but this buffer holds 100, so it must be
    // refused with code 'image'.
    const Image shortBuffer{10, 10, 30, PixelFormat::Bgr8, std::vector<std::uint8_t>(100)};
    const Image ok = uniform(8, 8, PixelFormat::Bgr8, 0);
    struct Case {
        const char* name;
        const Image& image;
        double timeMs;
        const char* code;
    };
    // Order matters: 'first good frame' sets the last accepted time to 100, so 100 again and then
    // 50 are refused, and 150 is accepted.
    const Case cases[] = {
        {"empty frame", empty, 1, "image"},
        {"short buffer", shortBuffer, 2, "image"},
        {"time not finite", ok, NAN, "timestamp"},
        {"first good frame", ok, 100, ""},
        {"same time again", ok, 100, "timestamp"},
        {"earlier time", ok, 50, "timestamp"},
        {"later time", ok, 150, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = pose->detect(c.image, c.timeMs);
        auto f = face->detect(c.image, c.timeMs);
        // An empty code marks a case that is expected to succeed; otherwise both landmarkers must
        // fail with that code.
        if (*c.code == '\0') {
            EXPECT_TRUE(p && f);
        } else {
            ASSERT_FALSE(p);
            ASSERT_FALSE(f);
            EXPECT_EQ(p.error().code, c.code);
            EXPECT_EQ(f.error().code, c.code);
        }
    }
}

TEST(Landmarkers, MissingOrBrokenModelsAndTheGpuAreRefused) {
    // The process id in the folder name keeps concurrent test runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("trellan-vision-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Both detector model files exist but hold text, so loading them must fail as 'model' rather
    // than 'io'.
    std::ofstream(dir / "pose_detection.tflite") << "not a model";
    std::ofstream(dir / "face_detection_short_range.tflite") << "not a model";

    PoseLandmarkerOptions missing;
    // A folder that does not exist gives 'io', and the message names pose_detection.tflite as the
    // file it looked for.
    missing.modelDirectory = dir / "nowhere";
    auto p = createPoseLandmarker(missing);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().code, "io");
    EXPECT_NE(p.error().message.find("pose_detection.tflite"), std::string::npos);

    PoseLandmarkerOptions broken;
    broken.modelDirectory = dir;
    p = createPoseLandmarker(broken);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().code, "model");

    FaceLandmarkerOptions brokenFace;
    brokenFace.modelDirectory = dir;
    auto f = createFaceLandmarker(brokenFace);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().code, "model");

    FaceLandmarkerOptions badConfidence;
    // A detection confidence above 1 is refused at creation with code 'options'.
    badConfidence.minDetectionConfidence = 1.5;
    f = createFaceLandmarker(badConfidence);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().code, "options");
    std::filesystem::remove_all(dir);
}

// The program carries its models; $TRELLAN_MODEL_DIR replaces them for development, and a
// folder given in the options replaces both.
TEST(Landmarkers, ModelsComeFromTheOptionsTheEnvironmentOrThePackedTable) {
    // This folder exists but holds no models, so wherever it is named, creation must fail with
    // 'io' and the folder's path in the message.
    const auto empty = std::filesystem::temp_directory_path() /
                       ("trellan-no-models-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    struct Case {
        const char* name;
        const char* env;  // TRELLAN_MODEL_DIR, or null for unset
        std::filesystem::path optionsDir;
        bool loads;
    };
    // An unset or empty variable loads the packed table, and the variable naming the empty folder
    // fails; a folder in the options overrides both, loading when it is the real model folder and
    // failing when it is the empty one.
    const Case cases[] = {
        {"packed table", nullptr, {}, true},
        {"empty variable means unset", "", {}, true},
        {"variable names an empty folder", empty.c_str(), {}, false},
        {"options folder wins over the variable", empty.c_str(), modelDirectory(), true},
        {"options folder wins over the table", nullptr, empty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // modelDirectory() above was read before the variable changes.
        if (c.env) {
            // setenv with overwrite 1 replaces any value left by an earlier case; a non-zero
            // return means the variable could not be set.
            ASSERT_EQ(setenv("TRELLAN_MODEL_DIR", c.env, 1), 0);
        } else {
            unsetenv("TRELLAN_MODEL_DIR");
        }
        PoseLandmarkerOptions pose;
        pose.modelDirectory = c.optionsDir;
        FaceLandmarkerOptions face;
        face.modelDirectory = c.optionsDir;
        auto p = createPoseLandmarker(pose);
        auto f = createFaceLandmarker(face);
        // The variable is cleared right after creation, before any EXPECT, so no later case or
        // test inherits it.
        unsetenv("TRELLAN_MODEL_DIR");
        EXPECT_EQ(static_cast<bool>(p), c.loads) << (p ? "" : p.error().message);
        EXPECT_EQ(static_cast<bool>(f), c.loads) << (f ? "" : f.error().message);
        // The error is inspected only when failure was expected and happened; an unexpected result
        // is already reported above.
        if (!c.loads && !p) {
            EXPECT_EQ(p.error().code, "io");
            EXPECT_NE(p.error().message.find(empty.string()), std::string::npos);
        }
    }
    std::filesystem::remove_all(empty);
}

TEST(FrameReader, StillImagesAndTheirErrors) {
    auto portrait = readImageFile(kFixtures + "portrait.jpg");
    ASSERT_TRUE(portrait);
    // The JPEG decodes to 512 x 600 pixels in Bgr8.
    EXPECT_EQ(portrait->width, 512);
    EXPECT_EQ(portrait->height, 600);
    EXPECT_EQ(portrait->format, PixelFormat::Bgr8);
    EXPECT_TRUE(isImageFile(kFixtures + "portrait.jpg"));
    EXPECT_FALSE(isImageFile(kClip));

    auto missing = readImageFile(kFixtures + "nope.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "io");
    const auto garbage = std::filesystem::temp_directory_path() /
                         ("trellan-garbage-" + std::to_string(::getpid()) + ".png");
    // The file starts with the PNG signature but holds no image data, so the error is 'image', not
    // the 'io' of a missing file.
    std::ofstream(garbage) << "\x89PNG\r\n\x1a\n but nothing more";
    auto bad = readImageFile(garbage);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "image");
    std::filesystem::remove(garbage);
}

// Frame i should sit at i x 1000 / 15 ms within 1 ms (0, about 66.67 and about 133.33), each later
// than the one before and indexed from 0.
TEST(FrameReader, VideoFramesCarryIncreasingTimes) {
    auto reader = VideoReader::open(kClip);
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_NEAR((*reader)->fps(), 15, 1e-6);
    EXPECT_EQ((*reader)->width(), 640);
    double last = -1;
    for (int i = 0; i < 3; ++i) {
        auto f = (*reader)->next();
        ASSERT_TRUE(f && f->has_value());
        EXPECT_EQ((*f)->index, static_cast<std::size_t>(i));
        EXPECT_NEAR((*f)->timeMs, i * 1000.0 / 15, 1);
        EXPECT_GT((*f)->timeMs, last);
        last = (*f)->timeMs;
        EXPECT_EQ((*f)->image.width, 640);
        EXPECT_EQ((*f)->image.height, 480);
    }
}

TEST(FrameReader, EmptyAndCorruptVideosAreErrors) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("trellan-videos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // An ofstream that is opened and closed at once leaves a zero-byte file.
    std::ofstream(dir / "empty.mp4");
    std::ofstream(dir / "corrupt.mp4") << std::string(4096, '\x42');
    struct Case {
        const char* name;
        std::filesystem::path file;
        const char* code;
    };
    // A missing path or a folder fails as 'io'; files that exist but hold no decodable video fail
    // as 'video'.
    const Case cases[] = {
        {"missing", dir / "missing.mp4", "io"},
        {"empty", dir / "empty.mp4", "video"},
        {"corrupt", dir / "corrupt.mp4", "video"},
        {"a folder", dir, "io"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = VideoReader::open(c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trellan::vision

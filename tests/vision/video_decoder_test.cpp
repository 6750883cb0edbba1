// The FFmpeg decoder on the demo clip and on damaged copies of it: what the container states,
// frame times, the reused picture buffer, rewinding, and errors that name the file.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "vision/frame_reader.h"
#include "vision/regular_file.h"
#include "vision/video_decoder.h"

namespace trellan::vision {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

const fs::path kDemoClip = fs::path(TRELLAN_SOURCE_DIR) / "assets/demo/demo.mp4";

// What scripts/make-demo-clip writes: 640 x 480 at 15 frames a second.
constexpr double kDemoFps = 15;
// Times are whole ticks of the stream's clock; a frame's time may be off by one tick of 1/15 s
// rounded to the time base.
constexpr double kTimeToleranceMs = 0.5;

fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() / ("trellan-video-decoder-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

Bytes readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path writeBytes(const std::string& name, const Bytes& bytes) {
    const fs::path p = scratch() / name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// 20 frames of 64 x 48 Motion JPEG in AVI, each a different flat colour.
fs::path smallClip(const std::string& name) {
    const fs::path file = scratch() / name;
    cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(64, 48));
    EXPECT_TRUE(writer.isOpened());
    for (int i = 0; i < 20; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(i * 10, 128, 0)));
    return file;
}

// The demo clip with its track's display matrix set to a quarter turn clockwise, as phones
// record portrait video: the matrix sits at a fixed place in the track header (tkhd).
fs::path quarterTurnedDemoClip() {
    Bytes clip = readBytes(kDemoClip);
    const std::string tag = "tkhd";
    const auto at = std::search(clip.begin(), clip.end(), tag.begin(), tag.end());
    EXPECT_NE(at, clip.end());
    if (at == clip.end()) return kDemoClip;
    // After the tag: version and flags, times, track, duration, layer, group, volume: 40
    // bytes, then nine big-endian 32-bit numbers.
    const std::size_t matrix = static_cast<std::size_t>(at - clip.begin()) + 4 + 40;
    const std::int32_t turned[9] = {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i) {
        const auto v = static_cast<std::uint32_t>(turned[i]);
        for (int b = 0; b < 4; ++b) {
            clip[matrix + 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(b)] =
                static_cast<char>(v >> (24 - 8 * b));
        }
    }
    return writeBytes("turned.mp4", clip);
}

std::vector<std::uint8_t> copyOf(const VideoDecoder::Frame& frame) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.bgr + static_cast<std::size_t>(y) * frame.stride;
        pixels.insert(pixels.end(), row, row + static_cast<std::size_t>(frame.width) * 3);
    }
    return pixels;
}

TEST(VideoDecoder, ReadsTheDemoClipAsItsContainerStates) {
    auto opened = VideoDecoder::open(kDemoClip);
    ASSERT_TRUE(opened) << opened.error().message;
    VideoDecoder& decoder = **opened;
    EXPECT_DOUBLE_EQ(decoder.statedFps(), kDemoFps);
    EXPECT_EQ(decoder.width(), 640);
    EXPECT_EQ(decoder.height(), 480);
    ASSERT_GT(decoder.statedFrameCount(), 100);

    std::size_t frames = 0;
    const std::uint8_t* buffer = nullptr;
    double lastMs = -1;
    while (true) {
        auto frame = decoder.next();
        ASSERT_TRUE(frame) << frame.error().message;
        if (!*frame) break;
        const VideoDecoder::Frame& f = **frame;
        SCOPED_TRACE("frame " + std::to_string(frames));
        ASSERT_EQ(f.width, 640);
        ASSERT_EQ(f.height, 480);
        ASSERT_GE(f.stride, 640u * 3u);
        // One buffer for the whole clip: no frame allocates.
        if (!buffer) buffer = f.bgr;
        ASSERT_EQ(f.bgr, buffer);
        ASSERT_NEAR(f.timeMs, static_cast<double>(frames) * 1000.0 / kDemoFps, kTimeToleranceMs);
        ASSERT_GT(f.timeMs, lastMs);
        lastMs = f.timeMs;
        ++frames;
    }
    EXPECT_EQ(static_cast<double>(frames), decoder.statedFrameCount());
    // The end stays the end.
    auto after = decoder.next();
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

// The same pixels and times as OpenCV's FFmpeg reader gave before: BGR order, the colour matrix
// and range of each stream (limited-range H.264, full-range Motion JPEG) and the times. A
// display matrix turns the picture as FFmpeg's own players turn it: OpenCV 4.6 turned a
// quarter turn the other way round, so its unturned picture is the reference there.
TEST(VideoDecoder, MatchesWhatOpenCvsReaderDecoded) {
    struct Case {
        const char* name;
        fs::path file;
        int width;  // as shown, after any turn
        int height;
        bool quarterTurned;
    };
    const Case cases[] = {
        {"H.264 in MP4, limited range", kDemoClip, 640, 480, false},
        {"Motion JPEG in AVI, full range", smallClip("colours.avi"), 64, 48, false},
        {"H.264 turned clockwise by its display matrix", quarterTurnedDemoClip(), 480, 640, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::VideoCapture reference(c.file.string(), cv::CAP_FFMPEG);
        ASSERT_TRUE(reference.isOpened());
        reference.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
        auto decoder = VideoDecoder::open(c.file);
        ASSERT_TRUE(decoder) << decoder.error().message;
        EXPECT_EQ((*decoder)->width(), c.width);
        EXPECT_EQ((*decoder)->height(), c.height);
        EXPECT_DOUBLE_EQ((*decoder)->statedFps(), reference.get(cv::CAP_PROP_FPS));
        EXPECT_DOUBLE_EQ((*decoder)->statedFrameCount(), reference.get(cv::CAP_PROP_FRAME_COUNT));
        cv::Mat unturned;
        for (int i = 0; i < 12 && reference.read(unturned); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            cv::Mat expected = unturned;
            if (c.quarterTurned) cv::rotate(unturned, expected, cv::ROTATE_90_CLOCKWISE);
            auto frame = (*decoder)->next();
            ASSERT_TRUE(frame && *frame);
            ASSERT_EQ((*frame)->width, expected.cols);
            ASSERT_EQ((*frame)->height, expected.rows);
            EXPECT_NEAR((*frame)->timeMs, reference.get(cv::CAP_PROP_POS_MSEC), kTimeToleranceMs);
            const cv::Mat got(expected.rows, expected.cols, CV_8UC3,
                              const_cast<std::uint8_t*>((*frame)->bgr), (*frame)->stride);
            EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0);
        }
    }
}

TEST(VideoDecoder, RewindStartsAgainFromTheFirstFrame) {
    struct Case {
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"H.264 in MP4", kDemoClip},
        {"Motion JPEG in AVI", smallClip("rewind.avi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = VideoDecoder::open(c.file);
        ASSERT_TRUE(opened) << opened.error().message;
        VideoDecoder& decoder = **opened;
        auto first = decoder.next();
        ASSERT_TRUE(first && *first);
        const std::vector<std::uint8_t> firstPixels = copyOf(**first);
        const double firstMs = (*first)->timeMs;
        // Part way in, and again from the very end.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "after 5 frames" : "after the end");
            std::size_t read = 0;
            while (round == 1 || read < 5) {
                auto frame = decoder.next();
                ASSERT_TRUE(frame);
                if (!*frame) break;
                ++read;
            }
            ASSERT_TRUE(decoder.rewind());
            auto again = decoder.next();
            ASSERT_TRUE(again && *again);
            EXPECT_DOUBLE_EQ((*again)->timeMs, firstMs);
            EXPECT_EQ(copyOf(**again), firstPixels);
        }
    }
}

TEST(VideoDecoder, DamagedFilesAreErrorsThatNameTheFile) {
    const Bytes clip = readBytes(kDemoClip);
    ASSERT_GT(clip.size(), 100000u);
    std::mt19937 random(7);
    Bytes garbage(200000);
    for (char& b : garbage) b = static_cast<char>(random());

    struct Case {
        const char* name;
        Bytes bytes;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"garbage bytes", garbage, "not-video", "does not open as a video: "},
        {"an empty file", {}, "not-video", "does not open as a video: "},
        {"only the first kilobyte", Bytes(clip.begin(), clip.begin() + 1024), "not-video",
         "does not open as a video: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = writeBytes(std::string(c.name) + ".mp4", c.bytes);
        auto decoder = VideoDecoder::open(file);
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error().code, c.code);
        EXPECT_EQ(decoder.error().message.rfind(quoted(file), 0), 0u) << decoder.error().message;
        EXPECT_NE(decoder.error().message.find(c.message), std::string::npos)
            << decoder.error().message;
    }
}

// A cut copy of the demo clip opens (its index comes first) and plays until the cut; the
// reader then says how far it got.
TEST(VideoDecoder, ATruncatedClipEndsEarlyAndTheReaderSaysSo) {
    const Bytes clip = readBytes(kDemoClip);
    const fs::path cut = writeBytes(
        "cut.mp4", Bytes(clip.begin(), clip.begin() + static_cast<long>(clip.size() / 2)));

    auto decoder = VideoDecoder::open(cut);
    ASSERT_TRUE(decoder) << decoder.error().message;
    const double stated = (*decoder)->statedFrameCount();
    std::size_t frames = 0;
    while (true) {
        auto frame = (*decoder)->next();
        ASSERT_TRUE(frame) << frame.error().message;
        if (!*frame) break;
        ++frames;
    }
    EXPECT_GT(frames, 0u);
    EXPECT_LT(static_cast<double>(frames), stated * 0.8);
    ASSERT_TRUE((*decoder)->rewind());
    auto again = (*decoder)->next();
    EXPECT_TRUE(again && *again) << "a cut clip still plays from the start";

    auto reader = VideoReader::open(cut);
    ASSERT_TRUE(reader) << reader.error().message;
    std::optional<Error> error;
    std::size_t read = 0;
    while (true) {
        auto frame = (*reader)->next();
        if (!frame) {
            error = frame.error();
            break;
        }
        if (!*frame) break;
        ++read;
    }
    EXPECT_EQ(read, frames);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "video");
    EXPECT_NE(error->message.find("decoding stopped early at "), std::string::npos)
        << error->message;
}

TEST(VideoDecoder, SpecialFilesAreRefusedWithoutBlocking) {
    const fs::path fifo = scratch() / "fifo";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path file;
        const char* message;
    };
    const Case cases[] = {
        {"a FIFO nobody writes to", fifo, "a FIFO, not a regular file"},
        {"a folder", scratch(), "a folder, not a regular file"},
        {"a device", "/dev/zero", "a device, not a regular file"},
        {"a missing file", scratch() / "none.mp4", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = VideoDecoder::open(c.file);
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error().code, "io");
        EXPECT_NE(decoder.error().message.find(c.message), std::string::npos)
            << decoder.error().message;
        EXPECT_NE(decoder.error().message.find(c.file.string()), std::string::npos);
    }
}

}  // namespace
}  // namespace trellan::vision

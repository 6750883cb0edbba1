// The FFmpeg decoder on the demo clip and on damaged copies of it: what the container states,
// frame times, the reused picture buffer, rewinding, and errors that name the file; and the
// same clips decoded from bytes in memory.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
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

// MPEG-4 part 2 in MP4 as OpenCV's writer makes it: the index comes after the pictures, so a
// reader must seek to the end and back before the first frame.
fs::path indexAtTheEndClip(const std::string& name) {
    const fs::path file = scratch() / name;
    cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 10,
                           cv::Size(96, 64));
    EXPECT_TRUE(writer.isOpened());
    for (int i = 0; i < 15; ++i) {
        cv::Mat picture(64, 96, CV_8UC3, cv::Scalar(200, 40 + i * 10, 90));
        picture(cv::Rect(i * 5, 10, 20, 30)).setTo(cv::Scalar(0, 0, 0));
        writer.write(picture);
    }
    writer.release();
    const Bytes bytes = readBytes(file);
    const std::string index = "moov", pictures = "mdat";
    EXPECT_GT(std::search(bytes.begin(), bytes.end(), index.begin(), index.end()),
              std::search(bytes.begin(), bytes.end(), pictures.begin(), pictures.end()))
        << "the index follows the pictures";
    return file;
}

VideoDecoder::Bytes sharedBytes(const fs::path& file) {
    const Bytes bytes = readBytes(file);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

// Each frame's pixels as a hash: the demo clip's frames would take hundreds of megabytes.
struct Decoded {
    std::vector<std::size_t> pixels;
    std::vector<double> timesMs;
};

std::size_t hashOf(const VideoDecoder::Frame& frame) {
    const std::vector<std::uint8_t> pixels = copyOf(frame);
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

Decoded decodeAll(VideoDecoder& decoder) {
    Decoded out;
    while (true) {
        auto frame = decoder.next();
        EXPECT_TRUE(frame) << frame.error().message;
        if (!frame || !*frame) break;
        out.pixels.push_back(hashOf(**frame));
        out.timesMs.push_back((*frame)->timeMs);
    }
    return out;
}

// Bytes in memory decode to exactly what the file gives, also after the caller has let go of
// them, and rewind the same way, part way in and from the end.
TEST(VideoDecoderInMemory, DecodesTheSameFramesAsTheFile) {
    struct Case {
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"H.264 in MP4, index first (the demo clip)", kDemoClip},
        {"MPEG-4 in MP4, index at the end", indexAtTheEndClip("index-at-end.mp4")},
        {"Motion JPEG in AVI", smallClip("memory.avi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fromFile = VideoDecoder::open(c.file);
        ASSERT_TRUE(fromFile) << fromFile.error().message;
        const Decoded expected = decodeAll(**fromFile);
        ASSERT_GT(expected.pixels.size(), 10u);

        VideoDecoder::Bytes bytes = sharedBytes(c.file);
        const std::weak_ptr<const std::vector<std::uint8_t>> watch = bytes;
        auto opened = VideoDecoder::open(std::move(bytes), "clip in memory");
        ASSERT_TRUE(opened) << opened.error().message;
        ASSERT_FALSE(watch.expired()) << "the decoder keeps the bytes";
        VideoDecoder& decoder = **opened;
        EXPECT_EQ(decoder.width(), (*fromFile)->width());
        EXPECT_EQ(decoder.height(), (*fromFile)->height());
        EXPECT_DOUBLE_EQ(decoder.statedFps(), (*fromFile)->statedFps());
        EXPECT_DOUBLE_EQ(decoder.statedFrameCount(), (*fromFile)->statedFrameCount());

        const Decoded got = decodeAll(decoder);
        ASSERT_EQ(got.pixels.size(), expected.pixels.size());
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ASSERT_EQ(got.timesMs[i], expected.timesMs[i]);
            ASSERT_EQ(got.pixels[i], expected.pixels[i]);
        }
        // From the end, and again from part way in.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "rewound at the end" : "rewound after 4 frames");
            ASSERT_TRUE(decoder.rewind());
            const std::size_t read = round == 0 ? 4 : expected.pixels.size();
            for (std::size_t i = 0; i < read; ++i) {
                auto frame = decoder.next();
                ASSERT_TRUE(frame && *frame);
                ASSERT_EQ(hashOf(**frame), expected.pixels[i]);
            }
        }
        opened->reset();
        EXPECT_TRUE(watch.expired()) << "the decoder lets the bytes go when it ends";
    }
}

TEST(VideoDecoderInMemory, DamagedBytesAreErrorsThatNameTheClip) {
    const Bytes clip = readBytes(kDemoClip);
    std::mt19937 random(11);
    std::vector<std::uint8_t> garbage(200000);
    for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(random());
    // The demo clip's header followed by noise where the pictures were.
    std::vector<std::uint8_t> noisyPictures(clip.begin(), clip.end());
    for (std::size_t i = noisyPictures.size() / 10; i < noisyPictures.size(); ++i) {
        noisyPictures[i] = static_cast<std::uint8_t>(random());
    }

    struct Case {
        const char* name;
        VideoDecoder::Bytes bytes;
        const char* message;  // empty: it opens, plays what it can and ends without an error
    };
    const Case cases[] = {
        {"no bytes at all (null)", nullptr, "does not open as a video: "},
        {"an empty buffer", std::make_shared<const std::vector<std::uint8_t>>(),
         "does not open as a video: "},
        {"garbage bytes", std::make_shared<const std::vector<std::uint8_t>>(garbage),
         "does not open as a video: "},
        {"only the first kilobyte",
         std::make_shared<const std::vector<std::uint8_t>>(clip.begin(), clip.begin() + 1024),
         "does not open as a video: "},
        {"the header, then noise",
         std::make_shared<const std::vector<std::uint8_t>>(std::move(noisyPictures)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = VideoDecoder::open(c.bytes, "/videos/clip.mp4");
        if (*c.message) {
            ASSERT_FALSE(decoder);
            EXPECT_EQ(decoder.error().code, "not-video");
            EXPECT_EQ(
                decoder.error().message.rfind("'/videos/clip.mp4' does not open as a video", 0), 0u)
                << decoder.error().message;
            EXPECT_NE(decoder.error().message.find(c.message), std::string::npos);
            continue;
        }
        ASSERT_TRUE(decoder) << decoder.error().message;
        for (int round = 0; round < 2; ++round) {
            std::size_t frames = 0;
            while (frames < 1000) {
                auto frame = (*decoder)->next();
                ASSERT_TRUE(frame) << frame.error().message;
                if (!*frame) break;
                ++frames;
            }
            EXPECT_LT(frames, 1000u) << "the stream ends";
            ASSERT_TRUE((*decoder)->rewind());
        }
    }
}

// Bytes cut short open (the demo clip's index comes first), play until the cut, and rewind.
TEST(VideoDecoderInMemory, TruncatedBytesEndEarlyAndRewind) {
    const Bytes clip = readBytes(kDemoClip);
    auto whole = VideoDecoder::open(kDemoClip);
    ASSERT_TRUE(whole);
    const double all = (*whole)->statedFrameCount();
    for (const double kept : {0.25, 0.9}) {
        SCOPED_TRACE("kept " + std::to_string(kept));
        const auto cut = static_cast<long>(static_cast<double>(clip.size()) * kept);
        auto decoder = VideoDecoder::open(
            std::make_shared<const std::vector<std::uint8_t>>(clip.begin(), clip.begin() + cut),
            "cut.mp4");
        ASSERT_TRUE(decoder) << decoder.error().message;
        const std::size_t frames = decodeAll(**decoder).pixels.size();
        EXPECT_GT(frames, 0u);
        EXPECT_LT(static_cast<double>(frames), all);
        ASSERT_TRUE((*decoder)->rewind());
        EXPECT_EQ(decodeAll(**decoder).pixels.size(), frames) << "the same frames again";
    }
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

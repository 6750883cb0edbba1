// Frames from files under hostile input: special files that would block, images whose header
// claims more pixels than memory holds, damaged images, and videos that stop decoding early.
// Cases that could hang or exhaust memory run in a child process with a watchdog alarm and,
// where it matters, an address-space limit, so a regression fails instead of hanging or
// swapping.

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "muxed_clip.h"
#include "vision/frame_reader.h"

#if defined(__SANITIZE_ADDRESS__)
#define TRELLAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLAN_ASAN 1
#endif
#endif

namespace trellan::vision {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() / ("trellan-frame-reader-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path p = scratch() / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
}

Bytes encode(const std::string& ext, int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    cv::randu(picture, 0, 255);
    std::vector<uchar> out;
    // Lossy WebP: OpenCV writes lossless WebP by default.
    const std::vector<int> params{cv::IMWRITE_WEBP_QUALITY, 90};
    EXPECT_TRUE(cv::imencode(ext, picture, out, params)) << ext;
    return Bytes(out.begin(), out.end());
}

void putBigEndian16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

void putBigEndian32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// A valid PNG whose header states `width` x `height`; its pixel data is a small image's.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = encode(".png", 8, 8);
    // Signature (8), chunk length (4), "IHDR" (4), width, height, ..., CRC over type and data.
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

// A whole grey JPEG of `width` x `height`, written a row at a time so that a large one needs
// no large buffer here. Unused where AddressSanitizer rules out the memory limit it serves.
[[maybe_unused]] Bytes greyJpeg(unsigned width, unsigned height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(width, 128);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A valid JPEG whose frame header states `width` x `height`.
Bytes jpegClaiming(unsigned width, unsigned height) {
    Bytes jpeg = encode(".jpg", 16, 16);
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline frame header
            putBigEndian16(jpeg, i + 5, height);
            putBigEndian16(jpeg, i + 7, width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header in the encoded JPEG";
    return jpeg;
}

// A lossy WebP whose key frame header states `width` x `height` (14 bits each).
Bytes webpClaiming(unsigned width, unsigned height) {
    Bytes webp = encode(".webp", 16, 16);
    // RIFF header (12), "VP8 " chunk header (8), frame tag (3), start code (3), then
    // little-endian width and height.
    EXPECT_EQ(std::memcmp(webp.data() + 12, "VP8 ", 4), 0);
    webp[26] = static_cast<unsigned char>(width);
    webp[27] = static_cast<unsigned char>(width >> 8);
    webp[28] = static_cast<unsigned char>(height);
    webp[29] = static_cast<unsigned char>(height >> 8);
    return webp;
}

struct ChildOutcome {
    bool finished = false;  // exited normally; otherwise `signal` killed it
    int signal = 0;
    std::string code;
    std::string message;
};

// Runs `body` in a child: a watchdog alarm ends it if it blocks, and with `memoryLimitMb` its
// address space may grow only that much beyond what it holds at the start.
ChildOutcome inChild(const std::function<Error()>& body, unsigned alarmSeconds,
                     long memoryLimitMb = 0) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(alarmSeconds);
        if (memoryLimitMb > 0) {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize());
            const rlimit limit{now + static_cast<rlim_t>(memoryLimitMb) * (1 << 20),
                               now + static_cast<rlim_t>(memoryLimitMb) * (1 << 20)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        const Error e = body();
        const std::string text = e.code + '\n' + e.message;
        [[maybe_unused]] auto n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildOutcome outcome;
    outcome.finished = WIFEXITED(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const auto newline = text.find('\n');
    outcome.code = text.substr(0, newline);
    if (newline != std::string::npos) outcome.message = text.substr(newline + 1);
    return outcome;
}

Error errorOf(const Result<Image>& r) {
    return r ? Error{"ok", ""} : r.error();
}

// The child's end, as a test failure message.
std::string describe(const ChildOutcome& o) {
    if (o.finished) return o.code + ": " + o.message;
    if (o.signal == SIGALRM) return "blocked until the watchdog fired";
    return "died of signal " + std::to_string(o.signal) + " (" + strsignal(o.signal) + ")";
}

TEST(FrameReader, SpecialFilesAreRefusedWithoutBlocking) {
    const fs::path fifo = scratch() / "frames.fifo";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = scratch() / "fifo-link.png";
    fs::remove(link);
    fs::create_symlink(fifo, link);
    const fs::path socketPath = scratch() / "s.sock";
    fs::remove(socketPath);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        {"FIFO", fifo, "a FIFO, not a regular file"},
        {"link to a FIFO", link, "a FIFO, not a regular file"},
        {"folder", scratch(), "a folder, not a regular file"},
        {"device", "/dev/zero", "a device, not a regular file"},
        {"socket", socketPath, "a socket, not a regular file"},
        {"missing", scratch() / "none.png", "cannot read"},
    };
    struct Probe {
        const char* name;
        std::function<Error(const fs::path&)> run;
    };
    const Probe probes[] = {
        {"probeMedia",
         [](const fs::path& p) {
             auto r = probeMedia(p);
             return r ? Error{"ok", ""} : r.error();
         }},
        {"isImageFile",
         [](const fs::path& p) {
             return isImageFile(p) ? Error{"image", "judged an image"} : Error{"io", "cannot read"};
         }},
        {"readImageFile", [](const fs::path& p) { return errorOf(readImageFile(p)); }},
        {"VideoReader::open",
         [](const fs::path& p) {
             auto r = VideoReader::open(p);
             return r ? Error{"ok", ""} : r.error();
         }},
    };
    for (const Case& c : cases) {
        for (const Probe& probe : probes) {
            SCOPED_TRACE(std::string(c.name) + " through " + probe.name);
            const ChildOutcome o = inChild([&] { return probe.run(c.path); }, 10);
            ASSERT_TRUE(o.finished) << describe(o);
            EXPECT_EQ(o.code, "io") << describe(o);
            if (std::string(probe.name) != "isImageFile") {
                EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
            }
        }
    }
    ::close(sock);
}

// A header that claims more pixels than the limit is refused before any pixel is allocated:
// the child may grow by 256 MB only, far less than the claimed image.
TEST(FrameReader, HugeDimensionsAreRefusedFromTheHeader) {
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        const char* size;
    };
    const Case cases[] = {
        {"PNG of 30000 x 30000", "huge.png", pngClaiming(30000, 30000), "30000 x 30000"},
        {"PNG one pixel wider than the side limit", "wide.png", pngClaiming(16385, 1), "16385 x 1"},
        {"PNG just over the pixel limit", "over.png", pngClaiming(12000, 10001), "12000 x 10001"},
        {"PNG at the side limit both ways", "square.png", pngClaiming(16384, 16384),
         "16384 x 16384"},
        {"JPEG of 30000 x 30000", "huge.jpg", jpegClaiming(30000, 30000), "30000 x 30000"},
        {"JPEG of 65500 x 65500", "max.jpg", jpegClaiming(65500, 65500), "65500 x 65500"},
        {"WebP of 16383 x 16383", "huge.webp", webpClaiming(16383, 16383), "16383 x 16383"},
        {"PNG named as a video", "huge.mp4", pngClaiming(30000, 30000), "30000 x 30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.file, c.bytes);
#ifdef TRELLAN_ASAN
        const long limitMb = 0;  // the sanitizer's shadow memory needs the whole address space
#else
        const long limitMb = 256;
#endif
        const ChildOutcome o = inChild([&] { return errorOf(readImageFile(file)); }, 30, limitMb);
        ASSERT_TRUE(o.finished) << describe(o);
        EXPECT_EQ(o.code, "image") << describe(o);
        EXPECT_NE(o.message.find(c.size), std::string::npos) << o.message;
        EXPECT_NE(o.message.find("the limit is 120 megapixels and 16384 pixels a side"),
                  std::string::npos)
            << o.message;
        EXPECT_NE(o.message.find(file.string()), std::string::npos) << o.message;
    }
}

// Within the limits but beyond the memory at hand: the decoder's failed allocation is an
// error, never an abort.
TEST(FrameReader, AnAllocationFailureWhileDecodingIsAnError) {
#ifdef TRELLAN_ASAN
    GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
#else
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
    };
    const Case cases[] = {
        {"PNG of 100 megapixels", "big.png", pngClaiming(10000, 10000)},
        // Whole: one whose header states more than its data holds ends early instead.
        {"JPEG of 100 megapixels", "big.jpg", greyJpeg(10000, 10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.file, c.bytes);
        const ChildOutcome o = inChild([&] { return errorOf(readImageFile(file)); }, 30, 128);
        ASSERT_TRUE(o.finished) << describe(o);
        EXPECT_EQ(o.code, "image") << describe(o);
        EXPECT_NE(o.message.find("does not fit in memory"), std::string::npos) << o.message;
    }
    // The same limit leaves room for an ordinary photo, so the cases above fail for their size.
    const fs::path photo = write("photo.jpg", encode(".jpg", 1280, 960));
    const ChildOutcome o = inChild([&] { return errorOf(readImageFile(photo)); }, 30, 128);
    ASSERT_TRUE(o.finished) << describe(o);
    EXPECT_EQ(o.code, "ok") << describe(o);
#endif
}

TEST(FrameReader, ReadsEachFormatAtItsSize) {
    for (const char* ext : {".png", ".jpg", ".webp"}) {
        SCOPED_TRACE(ext);
        const Bytes bytes = encode(ext, 40, 30);
        auto header = readImageHeader(bytes.data(), bytes.size());
        ASSERT_TRUE(header) << header.error().message;
        EXPECT_EQ(header->width, 40);
        EXPECT_EQ(header->height, 30);
        const fs::path file = write(std::string("small") + ext, bytes);
        EXPECT_TRUE(isImageFile(file));
        auto image = readImageFile(file);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->height, 30);
        EXPECT_EQ(image->format, PixelFormat::Bgr8);
    }
}

// An image that does not decode is reported as an unreadable image, whatever its name says;
// a file that is neither says both.
TEST(FrameReader, DamagedInputsAreNamedForWhatTheyAre) {
    const Bytes png = encode(".png", 64, 48);
    const Bytes jpeg = encode(".jpg", 64, 48);
    const Bytes garbage(2048, 'x');
    auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
    // An end marker after the cut, so that the file looks whole to a reader of markers.
    auto cutAndEnded = [&cut](const Bytes& b, std::size_t keep) {
        Bytes out = cut(b, keep);
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    };
    Bytes flipped = jpeg;
    for (std::size_t i = 2; i < 40; ++i) flipped[i] ^= 0xFF;

    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        MediaKind kind;
        const char* message;  // from readImageFile or VideoReader::open, by kind
    };
    const Case cases[] = {
        {"garbage named .png", "garbage.png", garbage, MediaKind::Image,
         "is not a readable image (PNG, JPEG or WebP)"},
        {"empty .jpg", "empty.jpg", {}, MediaKind::Image, "is not a readable image"},
        {"PNG cut in half", "cut.png", cut(png, png.size() / 2), MediaKind::Image,
         "is not a readable image"},
        {"PNG cut after its header", "header-only.png", cut(png, 33), MediaKind::Image,
         "is not a readable image"},
        {"JPEG cut in half", "cut.jpg", cut(jpeg, jpeg.size() / 2), MediaKind::Image,
         "the JPEG data ends early"},
        {"JPEG cut in half, an end marker appended", "cut-ended.jpg",
         cutAndEnded(jpeg, jpeg.size() / 2), MediaKind::Image,
         "the JPEG data ends early, before the 64 x 48 pixels its header states"},
        {"JPEG cut at three quarters, an end marker appended", "cut-late-ended.jpg",
         cutAndEnded(jpeg, jpeg.size() * 3 / 4), MediaKind::Image, "the JPEG data ends early"},
        {"JPEG whose header states twice its height", "tall.jpg", jpegClaiming(16, 32),
         MediaKind::Image, "the JPEG data ends early, before the 16 x 32 pixels"},
        {"JPEG whose header states five times its width", "wide.jpg", jpegClaiming(80, 16),
         MediaKind::Image, "the JPEG data ends early, before the 80 x 16 pixels"},
        {"JPEG with its header flipped", "flipped.jpg", flipped, MediaKind::Image,
         "is not a readable image"},
        {"BMP, a format not read", "picture.bmp", encode(".bmp", 8, 8), MediaKind::Image,
         "is not a readable image (PNG, JPEG or WebP)"},
        {"garbage named .mp4", "garbage.mp4", garbage, MediaKind::Video,
         "does not open as a video"},
        {"garbage without an extension", "garbage", garbage, MediaKind::Video,
         "does not open as a video, nor is it a readable image (PNG, JPEG or WebP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = write(c.file, c.bytes);
        auto kind = probeMedia(file);
        ASSERT_TRUE(kind) << kind.error().message;
        EXPECT_EQ(*kind, c.kind);
        const Error e = c.kind == MediaKind::Image ? errorOf(readImageFile(file)) : [&] {
            auto r = VideoReader::open(file);
            return r ? Error{"ok", ""} : r.error();
        }();
        EXPECT_EQ(e.code, c.kind == MediaKind::Image ? "image" : "video") << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        EXPECT_NE(e.message.find(file.string()), std::string::npos) << e.message;
    }
    // A photo under a video's name is still a photo.
    const fs::path misnamed = write("photo.mp4", png);
    EXPECT_TRUE(isImageFile(misnamed));
    EXPECT_TRUE(readImageFile(misnamed));
}

struct VideoRun {
    std::size_t frames = 0;
    std::optional<Error> error;
};

VideoRun readAll(const fs::path& file) {
    VideoRun run;
    auto reader = VideoReader::open(file);
    if (!reader) {
        run.error = reader.error();
        return run;
    }
    while (true) {
        auto frame = (*reader)->next();
        if (!frame) {
            run.error = frame.error();
            // The error is the end: the stream does not go on after it.
            auto after = (*reader)->next();
            EXPECT_TRUE(after && !*after);
            return run;
        }
        if (!*frame) return run;
        ++run.frames;
    }
}

// 4 s at 25 frames a second, Motion JPEG in AVI: every frame stands alone, so what a damaged
// file still holds decodes.
Bytes fourSecondClip() {
    const fs::path file = scratch() / "clip-source.avi";
    {
        cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                               cv::Size(64, 48));
        EXPECT_TRUE(writer.isOpened());
        for (int i = 0; i < 100; ++i) {
            cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(i * 2, 128, 255 - i * 2));
            writer.write(frame);
        }
    }
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(VideoReader, AStreamThatStopsEarlyEndsInAnError) {
    const Bytes clip = fourSecondClip();
    ASSERT_GT(clip.size(), 10000u);
    Bytes zeroed = clip;
    std::fill(zeroed.begin() + static_cast<long>(clip.size() * 3 / 10),
              zeroed.begin() + static_cast<long>(clip.size() * 9 / 10), 0);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;  // none: a normal end
    };
    const Case cases[] = {
        {"intact", clip, nullptr},
        {"cut to 40 %", Bytes(clip.begin(), clip.begin() + static_cast<long>(clip.size() * 4 / 10)),
         "decoding stopped early at "},
        {"60 % zeroed", zeroed, "decoding stopped early at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoRun run = readAll(write(std::string(c.name) + ".avi", c.bytes));
        if (!c.message) {
            EXPECT_FALSE(run.error) << run.error->message;
            EXPECT_EQ(run.frames, 100u);
            continue;
        }
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->code, "video");
        EXPECT_NE(run.error->message.find(c.message), std::string::npos) << run.error->message;
        EXPECT_NE(run.error->message.find(" of 4.0 s"), std::string::npos) << run.error->message;
        EXPECT_LT(run.frames, 80u);
    }
}

// A clip whose timestamps jump far ahead decodes to its end: every frame, no early stop.
TEST(VideoReader, TimestampsThatJumpStillReadToTheEnd) {
    struct Case {
        const char* name;
        std::int64_t jumpMs;
    };
    const Case cases[] = {
        {"a jump of 2e10 s", 20'000'000'000'000},
        {"a jump of a day", 86'400'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> times;
        for (int i = 0; i < 100; ++i) times.push_back(i * 40 + (i >= 50 ? c.jumpMs : 0));
        const fs::path file = scratch() / "jump.mkv";
        ASSERT_TRUE(testing::writeTimedClip(file, times, 64, 48, 25, 40));
        const VideoRun run = readAll(file);
        EXPECT_FALSE(run.error) << run.error->message;
        EXPECT_EQ(run.frames, 100u);
    }
}

TEST(VideoReader, TheEndIsJudgedAgainstTheStatedFrameCount) {
    struct Case {
        const char* name;
        std::size_t decoded;
        double stated;
        double fps;
        const char* message;  // none: a normal end
        std::optional<double> latestFrameMs = std::nullopt;
    };
    const Case cases[] = {
        {"all frames", 1320, 1320, 30, nullptr},
        {"more than stated", 1400, 1320, 30, nullptr},
        {"no count stated", 120, 0, 30, nullptr},
        {"count not finite", 120, std::numeric_limits<double>::infinity(), 30, nullptr},
        {"count not a number", 120, std::numeric_limits<double>::quiet_NaN(), 30, nullptr},
        {"within 2 % of a long clip", 1294, 1320, 30, nullptr},
        {"beyond 2 % of a long clip", 1290, 1320, 30, "at 43.0 s of 44.0 s (1290 of 1320 frames)"},
        {"within half a second of a short clip", 88, 100, 25, nullptr},
        {"beyond half a second of a short clip", 87, 100, 25, "at 3.5 s of 4.0 s"},
        {"4 s of 44 s", 120, 1320, 30, "decoding stopped early at 4.0 s of 44.0 s"},
        {"no frame at all", 0, 1320, 30, "at 0.0 s of 44.0 s"},
        // A count worked out from a duration that timestamps stretched: the frames reached
        // the end all the same.
        {"timestamps that jump 2e10 s", 100, (2e10 + 4) * 25, 25, nullptr, (2e10 + 3.96) * 1000},
        {"timestamps that jump a day", 100, (86400 + 4) * 25, 25, nullptr, (86400 + 3.96) * 1000},
        {"the last frame far from the stated end", 40, 100, 25, "at 1.6 s of 4.0 s", 1560},
        {"the last frame just short of the slack", 60, 100, 25, "at 2.4 s of 4.0 s", 3400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = checkVideoEnd(c.decoded, c.stated, c.fps, c.latestFrameMs);
        if (!c.message) {
            EXPECT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "video");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

}  // namespace
}  // namespace trellan::vision

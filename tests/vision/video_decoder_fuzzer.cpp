// Video files come from the user: any bytes must decode or fail with an error, never crash,
// and every frame handed out must lie inside its buffer. The bytes are given as a file in
// memory (memfd), read through its /proc/self/fd name like any other path, and once more as
// bytes in memory, which must open, decode and fail exactly as the file does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vision/video_decoder.h"

namespace {

using trellan::vision::VideoDecoder;

// Enough frames to reach past the header and through a few decoded pictures; more only slows
// the campaign down.
constexpr int kFramesPerInput = 24;

volatile std::uint8_t sink;

// How far a decoder got, to compare the two inputs.
struct Outcome {
    int frames = 0;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

Outcome readFrames(VideoDecoder& decoder) {
    Outcome outcome;
    for (int i = 0; i < kFramesPerInput; ++i) {
        auto frame = decoder.next();
        if (!frame) {
            if (frame.error().message.empty()) std::abort();
            outcome.failed = true;
            return outcome;
        }
        if (!*frame) return outcome;
        ++outcome.frames;
        const VideoDecoder::Frame& f = **frame;
        if (f.width <= 0 || f.height <= 0 || f.stride < static_cast<std::size_t>(f.width) * 3) {
            std::abort();
        }
        // The first and the last byte of the picture: the sanitizer checks both are in it.
        sink = f.bgr[0];
        sink = f.bgr[(static_cast<std::size_t>(f.height) - 1) * f.stride +
                     static_cast<std::size_t>(f.width) * 3 - 1];
    }
    return outcome;
}

// Opens, reads, rewinds and reads again; an empty list when it does not open.
std::vector<Outcome> play(trellan::Result<std::unique_ptr<VideoDecoder>> decoder) {
    if (!decoder) {
        const std::string& code = decoder.error().code;
        if (code != "not-video" && code != "video") std::abort();
        return {};
    }
    std::vector<Outcome> outcomes{readFrames(**decoder)};
    if ((*decoder)->rewind()) outcomes.push_back(readFrames(**decoder));
    return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("video", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) std::abort();
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::vector<Outcome> fromFile = play(VideoDecoder::open(path));
    const std::vector<Outcome> fromMemory = play(VideoDecoder::open(
        std::make_shared<const std::vector<std::uint8_t>>(data, data + size), "input"));
    if (fromFile != fromMemory) std::abort();
    return 0;
}

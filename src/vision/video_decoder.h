#pragma once
// Decodes the video track of a file or of bytes in memory with FFmpeg's libraries into packed
// BGR frames. Used by the command-line tools (VideoReader), by the video file camera and by
// the clips packaged inside the program, so none of them needs a video layer of its own.
//
// The file is opened only after it is known to be a regular file, and FFmpeg reads it through
// that very descriptor: a FIFO or a device is an error at once, and the name is never read as
// a protocol or URL. Bytes in memory are read through the same kind of custom input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace trellan::vision {

// The largest image or video frame decoded, in pixels. The largest photos in common use come
// from 108 MP phone sensors (12000 x 9000) and 102 MP medium-format cameras; decoded as BGR,
// 120 MP is 360 MB, so a small file that claims more is refused before any pixel is allocated.
inline constexpr std::int64_t kMaxImagePixels = 120'000'000;

class VideoDecoder {
public:
    struct Options {
        // Decoding threads: 1 decodes on the caller's thread; 0 lets FFmpeg pick (one per core,
        // frame threads, each holding frames of its own). One is enough for the frame rates
        // read here and keeps the memory of the all-day program low (measured; see
        // video_decoder.cpp).
        int threads = 1;
    };

    // One decoded frame. The pixels belong to the decoder and stay valid until the next call
    // of next(), rewind() or the decoder's end.
    struct Frame {
        const std::uint8_t* bgr = nullptr;  // packed B, G, R bytes
        int width = 0;
        int height = 0;
        std::size_t stride = 0;  // bytes per row, at least width * 3
        // Presentation time from the start of the stream, in ms; NaN when the file gives none.
        double timeMs = 0;
    };

    // "io" when the file is missing, unreadable or not a regular file; "not-video" when no
    // demuxer or decoder opens it, with a message that starts with the quoted file name and
    // " does not open as a video"; "video" for any other failure.
    static Result<std::unique_ptr<VideoDecoder>> open(const std::filesystem::path& file,
                                                      Options options);
    static Result<std::unique_ptr<VideoDecoder>> open(const std::filesystem::path& file) {
        return open(file, Options{});
    }

    // Encoded bytes of a whole video file. The decoder shares them, so the caller may drop its
    // own reference at once; they are never copied.
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Decodes `bytes` as if they were a file called `name` (used only in messages): the same
    // errors, frames and rewinding as open(file). A null pointer counts as no bytes.
    static Result<std::unique_ptr<VideoDecoder>> open(Bytes bytes, const std::string& name,
                                                      Options options);
    static Result<std::unique_ptr<VideoDecoder>> open(Bytes bytes, const std::string& name) {
        return open(std::move(bytes), name, Options{});
    }
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The frame rate the container states: the stream's average rate, else FFmpeg's guess,
    // else the inverse of its time base; 0 when none of them is known.
    double statedFps() const { return m_statedFps; }
    // The picture size the stream states, turned as the file's display rotation says; 0 when
    // unknown. Frames may still differ from it.
    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }
    // The frame count the container states, else its duration times statedFps(); 0 when it
    // states neither.
    double statedFrameCount() const { return m_statedFrames; }

    // The next frame, or none at the end of the stream. A damaged stretch is skipped; a stream
    // that cannot be decoded any further ends. "video" when a frame is larger than
    // kMaxImagePixels or cannot be converted to BGR.
    Result<std::optional<Frame>> next();

    // Starts again from the first frame: a seek, or opening the file again when it cannot seek.
    Result<void> rewind();

    struct State;
    struct InMemory {
        Bytes bytes;
        std::string name;
    };
    using Source = std::variant<std::filesystem::path, InMemory>;

private:
    VideoDecoder(Source source, Options options, std::unique_ptr<State> state);

    Source m_source;
    Options m_options;
    std::unique_ptr<State> m_state;
    double m_statedFps = 0;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    double m_statedFrames = 0;
};

}  // namespace trellan::vision

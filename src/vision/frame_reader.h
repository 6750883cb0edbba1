#pragma once
// Frames from files: still images decoded with OpenCV and videos decoded with FFmpeg
// (VideoDecoder), as engine Images (BGR8, unmirrored). Used by the command-line tools only:
// the image codecs are not linked into the desktop program.
//
// Every input is opened only after it is known to be a regular file, so a FIFO, a folder or a
// device is an error at once, never a read that blocks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/landmarker.h"
#include "base/result.h"
#include "vision/video_decoder.h"

namespace trellan::vision {

// The largest image file read into memory. A photo of kMaxImagePixels stays far below it even
// stored without compression (3 bytes a pixel).
inline constexpr std::uintmax_t kMaxImageFileBytes = 512ull << 20;

// The still image formats read; the header of each is read by its own library first.
inline constexpr const char* kImageFormats = "PNG, JPEG or WebP";

enum class MediaKind { Image, Video };

// Decides from the file's first bytes (and, when they say nothing, its extension) whether it
// is a still image or a video. "io" when the file is missing or is not a regular file (a
// FIFO, a folder, a device); then nothing is opened.
Result<MediaKind> probeMedia(const std::filesystem::path& file);

// probeMedia() said Image. False for anything that is not a regular file.
bool isImageFile(const std::filesystem::path& file);

struct ImageHeader {
    const char* format = "";  // "PNG", "JPEG" or "WebP"
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The format and size an image's header states, read without decoding a pixel. "image" when
// the bytes are none of kImageFormats.
Result<ImageHeader> readImageHeader(const void* data, std::size_t size);

// Decodes a still image. "io" when the file cannot be read or is not a regular file; "image"
// when it is not a readable image of kImageFormats, states more than kMaxImagePixels or
// kMaxImageSide, or its pixels do not fit in memory.
Result<Image> readImageFile(const std::filesystem::path& file);

class VideoReader {
public:
    struct Frame {
        Image image;
        double timeMs = 0;      // presentation time; strictly increasing
        std::size_t index = 0;  // 0-based frame number
    };

    // "io" when the file is missing or not a regular file, "video" when no decoder opens it
    // or its frames are larger than kMaxImagePixels. Frames come out rotated as the file's
    // display matrix says.
    static Result<std::unique_ptr<VideoReader>> open(const std::filesystem::path& file);
    // The same for a whole video file held in memory, called `name` in messages.
    static Result<std::unique_ptr<VideoReader>> open(VideoDecoder::Bytes bytes,
                                                     const std::string& name);
    ~VideoReader();

    // The next frame, or none at the end of the stream. When decoding ends well before the
    // frame count the container states (a cut or damaged file), the end is a "video" error
    // instead, once. A frame that cannot be converted is a "video" error and ends the stream.
    Result<std::optional<Frame>> next();
    // Frames per second the container declares (30 when it declares none).
    double fps() const { return m_fps; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    VideoReader(std::unique_ptr<VideoDecoder> decoder, double fps, int width, int height,
                double statedFrames);
    static Result<std::unique_ptr<VideoReader>> fromDecoder(
        Result<std::unique_ptr<VideoDecoder>> decoder, const std::filesystem::path& file);
    std::unique_ptr<VideoDecoder> m_decoder;
    double m_fps;
    int m_width;
    int m_height;
    double m_statedFrames;  // 0 when the container states none
    std::size_t m_index = 0;
    std::optional<double> m_lastTimeMs;
    std::optional<double> m_latestContainerMs;  // the latest time the container gave a frame
    bool m_ended = false;
};

// How the end of a video stream is judged: an error when `decodedFrames` falls short of the
// container's `statedFrames` by more than half a second or 2 % (the larger), none when the
// container states no count (statedFrames <= 0 or not finite). A count worked out from the
// duration is too high when timestamps jump, so a stream whose latest frame time
// (`latestFrameMs`, from the container) reached the stated length within that slack ended
// where the file ends, whatever the count.
Result<void> checkVideoEnd(std::size_t decodedFrames, double statedFrames, double fps,
                           std::optional<double> latestFrameMs = std::nullopt);

}  // namespace trellan::vision

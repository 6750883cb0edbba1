#include "vision/frame_reader.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/regular_file.h"
#include "vision/tensor_crop.h"

namespace trellan::vision {

namespace {

std::string lowerExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool hasExtension(const std::filesystem::path& file, std::initializer_list<std::string_view> list) {
    const std::string ext = lowerExtension(file);
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// Extensions that name a still image; a file so named is judged as one even when its bytes
// are damaged, so that the message speaks of an image.
bool hasImageExtension(const std::filesystem::path& file) {
    return hasExtension(file, {".png", ".jpg",  ".jpeg", ".jpe",  ".jfif", ".webp", ".bmp",
                               ".dib", ".gif",  ".tif",  ".tiff", ".pbm",  ".pgm",  ".ppm",
                               ".pnm", ".heic", ".heif", ".avif", ".jp2",  ".exr",  ".hdr"});
}

bool hasVideoExtension(const std::filesystem::path& file) {
    return hasExtension(file, {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".mpg", ".mpeg",
                               ".ts", ".mts", ".m2ts", ".wmv", ".flv", ".ogv", ".3gp", ".mjpeg"});
}

std::string notReadableImage(const std::filesystem::path& file) {
    return quoted(file) + " is not a readable image (" + kImageFormats + ")";
}

Result<std::vector<unsigned char>> readWhole(const std::filesystem::path& file) {
    auto opened = TRY(openRegularFile(file));
    if (opened.size > kMaxImageFileBytes) {
        return unexpected("image", quoted(file) + " holds " + std::to_string(opened.size) +
                                       " bytes; images up to " +
                                       std::to_string(kMaxImageFileBytes >> 20) + " MiB are read");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(opened.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(opened.fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return unexpected(ErrorKind::Io, "io",
                              "cannot read " + quoted(file) + ": " + std::strerror(errno));
        }
        if (n == 0) break;  // the file shrank while being read
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// libjpeg ends the process on an error unless error_exit does not return; it jumps back here.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool endedEarly = false;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings are not printed; a premature end is remembered, since libjpeg then pads the
// picture with grey and reports success. The data ends early when the file does (EOF), and
// when a marker comes before the picture the header states is complete: a cut file with an
// end marker appended, or a header that states a larger picture than the data holds.
void jpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = errors->manager.msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        errors->endedEarly = true;
    }
}

enum class JpegPass { Header, WholeStream };

// Reads the header, and for WholeStream every scan at 1/8 scale (DC coefficients only, a
// small fraction of a full decode), so that a cut file shows. Only trivially destructible
// objects live in this frame: longjmp skips destructors.
bool readJpeg(const unsigned char* data, std::size_t size, JpegPass pass, ImageHeader& header) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    header = {"JPEG", info.image_width, info.image_height};
    if (ok && pass == JpegPass::WholeStream) {
        info.scale_num = 1;
        info.scale_denom = 8;
        info.buffered_image = FALSE;
        jpeg_start_decompress(&info);
        // A row is at most 65500 / 8 pixels of at most 4 samples.
        std::array<JSAMPLE, 32768> row;
        JSAMPROW rows[1] = {row.data()};
        while (info.output_scanline < info.output_height && !errors.endedEarly) {
            jpeg_read_scanlines(&info, rows, 1);
        }
        ok = !errors.endedEarly;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

Image imageFromBgr(const std::uint8_t* bgr, int width, int height, std::size_t stride) {
    Image image;
    image.width = width;
    image.height = height;
    image.stride = width * 3;
    image.format = PixelFormat::Bgr8;
    image.pixels.resize(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * image.stride,
                    bgr + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(image.stride));
    }
    return image;
}

Image imageFromBgr(const cv::Mat& bgr) {
    return imageFromBgr(bgr.ptr(), bgr.cols, bgr.rows, bgr.step[0]);
}

// Any 8-bit frame as BGR: decoders may hand out grey or BGRA frames.
Result<Image> toImage(const cv::Mat& frame) {
    if (frame.empty() || frame.depth() != CV_8U)
        return unexpected("image", "frame is empty or not 8-bit");
    if (frame.channels() == 3) return imageFromBgr(frame);
    cv::Mat bgr;
    if (frame.channels() == 1) {
        cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    } else if (frame.channels() == 4) {
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
    } else {
        return unexpected("image", "frame has " + std::to_string(frame.channels()) + " channels");
    }
    return imageFromBgr(bgr);
}

std::string megapixels(double pixels) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.0f", pixels / 1e6);
    return text.data();
}

Result<void> checkFrameSize(const std::filesystem::path& file, std::int64_t width,
                            std::int64_t height) {
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels > static_cast<double>(kMaxImagePixels) || width > kMaxImageSide ||
        height > kMaxImageSide) {
        return unexpected("image", quoted(file) + " is " + std::to_string(width) + " x " +
                                       std::to_string(height) + " pixels (" + megapixels(pixels) +
                                       " megapixels); the limit is " +
                                       megapixels(static_cast<double>(kMaxImagePixels)) +
                                       " megapixels and " + std::to_string(kMaxImageSide) +
                                       " pixels a side");
    }
    return {};
}

}  // namespace

Result<MediaKind> probeMedia(const std::filesystem::path& file) {
    auto opened = TRY(openRegularFile(file));
    try {
        // OpenCV reads the signature itself; the file is known to be regular by now.
        if (cv::haveImageReader(file.string())) return MediaKind::Image;
    } catch (const cv::Exception&) {
    }
    return hasImageExtension(file) ? MediaKind::Image : MediaKind::Video;
}

bool isImageFile(const std::filesystem::path& file) {
    auto kind = probeMedia(file);
    return kind && *kind == MediaKind::Image;
}

Result<ImageHeader> readImageHeader(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= 8 && png_sig_cmp(bytes, 0, 8) == 0) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&png, bytes, size)) {
            return unexpected("image", std::string("PNG header: ") + png.message);
        }
        ImageHeader header{"PNG", png.width, png.height};
        png_image_free(&png);
        return header;
    }
    int width = 0;
    int height = 0;
    if (WebPGetInfo(bytes, size, &width, &height)) return ImageHeader{"WebP", width, height};
    ImageHeader header;
    if (readJpeg(bytes, size, JpegPass::Header, header)) return header;
    return unexpected("image", std::string("not a ") + kImageFormats + " header");
}

Result<Image> readImageFile(const std::filesystem::path& file) {
    // Allocation fails for a large image under a memory limit; that is the image's error.
    try {
        auto bytes = TRY(readWhole(file));
        auto header = readImageHeader(bytes.data(), bytes.size());
        if (!header) return unexpected("image", notReadableImage(file));
        TRY(checkFrameSize(file, header->width, header->height));
        ImageHeader whole;
        if (std::string_view(header->format) == "JPEG" &&
            !readJpeg(bytes.data(), bytes.size(), JpegPass::WholeStream, whole)) {
            return unexpected("image",
                              notReadableImage(file) + ": the JPEG data ends early, before the " +
                                  std::to_string(header->width) + " x " +
                                  std::to_string(header->height) + " pixels its header states");
        }
        cv::Mat decoded = cv::imdecode(
            cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, bytes.data()), cv::IMREAD_COLOR);
        bytes.clear();
        bytes.shrink_to_fit();
        if (decoded.empty()) return unexpected("image", notReadableImage(file));
        auto image = toImage(decoded);
        if (!image) return unexpected("image", notReadableImage(file));
        return image;
    } catch (const std::bad_alloc&) {
        return unexpected("image", quoted(file) + " does not fit in memory");
    } catch (const cv::Exception& e) {
        if (e.code == cv::Error::StsNoMem) {
            return unexpected("image", quoted(file) + " does not fit in memory");
        }
        return unexpected("image", notReadableImage(file) + ": " + e.what());
    }
}

VideoReader::VideoReader(std::unique_ptr<VideoDecoder> decoder, double fps, int width, int height,
                         double statedFrames)
    : m_decoder(std::move(decoder)),
      m_fps(fps),
      m_width(width),
      m_height(height),
      m_statedFrames(statedFrames) {}
VideoReader::~VideoReader() = default;

Result<std::unique_ptr<VideoReader>> VideoReader::open(const std::filesystem::path& file) {
    return fromDecoder(VideoDecoder::open(file), file);
}

Result<std::unique_ptr<VideoReader>> VideoReader::open(VideoDecoder::Bytes bytes,
                                                       const std::string& name) {
    return fromDecoder(VideoDecoder::open(std::move(bytes), name), name);
}

Result<std::unique_ptr<VideoReader>> VideoReader::fromDecoder(
    Result<std::unique_ptr<VideoDecoder>> decoder, const std::filesystem::path& file) {
    if (!decoder) {
        if (decoder.error().kind != ErrorKind::NotAVideo) return unexpected(decoder.error());
        // The decoder's message starts with what every unreadable input is told; a file that
        // is not named as a video may have been meant as an image.
        const std::string prefix = quoted(file) + " does not open as a video";
        const std::string& message = decoder.error().message;
        const std::string why =
            message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : "";
        return unexpected(
            "video", prefix +
                         (hasVideoExtension(file) ? ""
                                                  : std::string(", nor is it a readable image (") +
                                                        kImageFormats + ")") +
                         why);
    }
    double fps = (*decoder)->statedFps();
    if (!(fps > 0 && fps < 1000)) fps = 30;
    // A stated size beyond int's range is refused by the pixel limit below.
    const std::int64_t width = (*decoder)->width();
    const std::int64_t height = (*decoder)->height();
    if (auto r = checkFrameSize(file, width, height); !r) {
        return unexpected("video", r.error().message);
    }
    const double statedFrames = (*decoder)->statedFrameCount();
    return std::unique_ptr<VideoReader>(new VideoReader(
        std::move(*decoder), fps, static_cast<int>(width), static_cast<int>(height), statedFrames));
}

Result<std::optional<VideoReader::Frame>> VideoReader::next() {
    if (m_ended) return std::optional<Frame>();
    auto decoded = m_decoder->next();
    if (!decoded) {
        m_ended = true;
        return unexpected(decoded.error());
    }
    if (!*decoded) {
        m_ended = true;
        TRY(checkVideoEnd(m_index, m_statedFrames, m_fps, m_latestContainerMs));
        return std::optional<Frame>();
    }
    const VideoDecoder::Frame& picture = **decoded;
    Frame frame;
    try {
        frame.image = imageFromBgr(picture.bgr, picture.width, picture.height, picture.stride);
    } catch (const std::bad_alloc&) {
        m_ended = true;
        return unexpected("video", "frame " + std::to_string(m_index) + " does not fit in memory");
    }
    // The container's time, unless it is missing or goes backwards; then the frame rate's.
    const double step = 1000.0 / m_fps;
    double t = picture.timeMs;
    if (std::isfinite(t)) m_latestContainerMs = std::max(m_latestContainerMs.value_or(t), t);
    if (!std::isfinite(t) || t < 0) t = static_cast<double>(m_index) * step;
    if (m_lastTimeMs && !(t > *m_lastTimeMs)) t = *m_lastTimeMs + step;
    m_lastTimeMs = t;
    frame.timeMs = t;
    frame.index = m_index++;
    return std::optional<Frame>(std::move(frame));
}

Result<void> checkVideoEnd(std::size_t decodedFrames, double statedFrames, double fps,
                           std::optional<double> latestFrameMs) {
    if (!std::isfinite(statedFrames) || !(statedFrames > 0) || !(fps > 0)) return {};
    // Stated counts are exact in MP4 and AVI and rounded from the duration elsewhere; the
    // slack absorbs the rounding and an audio track that outlasts the picture.
    const double slack = std::max(0.5 * fps, 0.02 * statedFrames);
    const double decoded = static_cast<double>(decodedFrames);
    if (decoded + slack >= statedFrames) return {};
    // The same slack in time: the last frame starts one frame before the stated end.
    if (latestFrameMs && *latestFrameMs / 1000 * fps + 1 + slack >= statedFrames) return {};
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  "decoding stopped early at %.1f s of %.1f s (%zu of %.0f frames)", decoded / fps,
                  statedFrames / fps, decodedFrames, statedFrames);
    return unexpected("video", text.data());
}

}  // namespace trellan::vision

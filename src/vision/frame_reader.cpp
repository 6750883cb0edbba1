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
#include <opencv2/videoio.hpp>

#include "vision/tensor_crop.h"

namespace trellan::vision {

namespace {

// The file name in quotes, for messages.
std::string quoted(const std::filesystem::path& file) {
    std::string text(1, '\'');
    text.append(file.string()).push_back('\'');
    return text;
}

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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

const char* fileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

struct OpenedFile {
    std::unique_ptr<FileDescriptor> fd;
    std::uintmax_t size = 0;
};

// A plain open() of a FIFO waits for a writer; O_NONBLOCK returns at once, and fstat on the
// open descriptor then judges the very file that would be read.
Result<OpenedFile> openRegularFile(const std::filesystem::path& file) {
    auto fd = std::make_unique<FileDescriptor>(
        ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (fd->get() < 0) {
        const int openError = errno;
        // A socket does not open at all; name it as the other special files are named.
        if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return unexpected("io", "cannot read " + quoted(file) + ": it is " +
                                        fileTypeName(info.st_mode) + ", not a regular file");
        }
        return unexpected("io", "cannot read " + quoted(file) + ": " + std::strerror(openError));
    }
    if (::fstat(fd->get(), &info) != 0) {
        return unexpected("io", "cannot read " + quoted(file) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return unexpected("io", "cannot read " + quoted(file) + ": it is " +
                                    fileTypeName(info.st_mode) + ", not a regular file");
    }
    return OpenedFile{std::move(fd), static_cast<std::uintmax_t>(info.st_size)};
}

Result<std::vector<unsigned char>> readWhole(const std::filesystem::path& file) {
    auto opened = openRegularFile(file);
    if (!opened) return unexpected(opened.error());
    if (opened->size > kMaxImageFileBytes) {
        return unexpected("image", quoted(file) + " holds " + std::to_string(opened->size) +
                                       " bytes; images up to " +
                                       std::to_string(kMaxImageFileBytes >> 20) + " MiB are read");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(opened->size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(opened->fd->get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return unexpected("io", "cannot read " + quoted(file) + ": " + std::strerror(errno));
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
// picture with grey and reports success.
void jpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->endedEarly = true;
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

Image imageFromBgr(const cv::Mat& bgr) {
    Image image;
    image.width = bgr.cols;
    image.height = bgr.rows;
    image.stride = bgr.cols * 3;
    image.format = PixelFormat::Bgr8;
    image.pixels.resize(static_cast<std::size_t>(image.stride) *
                        static_cast<std::size_t>(bgr.rows));
    for (int y = 0; y < bgr.rows; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * image.stride, bgr.ptr(y),
                    static_cast<std::size_t>(image.stride));
    }
    return image;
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
    auto opened = openRegularFile(file);
    if (!opened) return unexpected(opened.error());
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
        auto bytes = readWhole(file);
        if (!bytes) return unexpected(bytes.error());
        auto header = readImageHeader(bytes->data(), bytes->size());
        if (!header) return unexpected("image", notReadableImage(file));
        if (auto r = checkFrameSize(file, header->width, header->height); !r) {
            return unexpected(r.error());
        }
        ImageHeader whole;
        if (std::string_view(header->format) == "JPEG" &&
            !readJpeg(bytes->data(), bytes->size(), JpegPass::WholeStream, whole)) {
            return unexpected("image", notReadableImage(file) + ": the JPEG data ends early");
        }
        cv::Mat decoded = cv::imdecode(
            cv::Mat(1, static_cast<int>(bytes->size()), CV_8U, bytes->data()), cv::IMREAD_COLOR);
        bytes->clear();
        bytes->shrink_to_fit();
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

struct VideoReader::Capture {
    cv::VideoCapture capture;
    cv::Mat frame;
};

VideoReader::VideoReader(std::unique_ptr<Capture> capture, double fps, int width, int height,
                         double statedFrames)
    : m_capture(std::move(capture)),
      m_fps(fps),
      m_width(width),
      m_height(height),
      m_statedFrames(statedFrames) {}
VideoReader::~VideoReader() = default;

Result<std::unique_ptr<VideoReader>> VideoReader::open(const std::filesystem::path& file) {
    if (auto opened = openRegularFile(file); !opened) return unexpected(opened.error());
    const std::string notVideo =
        quoted(file) + " does not open as a video" +
        (hasVideoExtension(file)
             ? ""
             : std::string(", nor is it a readable image (") + kImageFormats + ")");
    try {
        auto capture = std::make_unique<Capture>();
        if (!capture->capture.open(file.string(), cv::CAP_FFMPEG) || !capture->capture.isOpened()) {
            return unexpected("video", notVideo);
        }
        double fps = capture->capture.get(cv::CAP_PROP_FPS);
        if (!(fps > 0 && fps < 1000)) fps = 30;
        // A stated size beyond int's range is refused by the pixel limit below.
        auto dimension = [&](int property) -> std::int64_t {
            const double v = capture->capture.get(property);
            return std::isfinite(v) && v > 0 ? static_cast<std::int64_t>(std::min(v, 1e12)) : 0;
        };
        const std::int64_t width = dimension(cv::CAP_PROP_FRAME_WIDTH);
        const std::int64_t height = dimension(cv::CAP_PROP_FRAME_HEIGHT);
        if (auto r = checkFrameSize(file, width, height); !r) {
            return unexpected("video", r.error().message);
        }
        double statedFrames = capture->capture.get(cv::CAP_PROP_FRAME_COUNT);
        if (!std::isfinite(statedFrames) || statedFrames < 0) statedFrames = 0;
        return std::unique_ptr<VideoReader>(
            new VideoReader(std::move(capture), fps, static_cast<int>(width),
                            static_cast<int>(height), statedFrames));
    } catch (const cv::Exception& e) {
        return unexpected("video", notVideo + ": " + e.what());
    } catch (const std::bad_alloc&) {
        return unexpected("video", quoted(file) + " does not fit in memory");
    }
}

Result<std::optional<VideoReader::Frame>> VideoReader::next() {
    if (m_ended) return std::optional<Frame>();
    try {
        if (!m_capture->capture.read(m_capture->frame) || m_capture->frame.empty()) {
            m_ended = true;
            if (auto r = checkVideoEnd(m_index, m_statedFrames, m_fps); !r) {
                return unexpected(r.error());
            }
            return std::optional<Frame>();
        }
        auto image = toImage(m_capture->frame);
        if (!image)
            return unexpected("video",
                              "frame " + std::to_string(m_index) + ": " + image.error().message);
        // The container's time, unless it is missing or goes backwards; then the frame rate's.
        const double step = 1000.0 / m_fps;
        double t = m_capture->capture.get(cv::CAP_PROP_POS_MSEC);
        if (!std::isfinite(t) || t < 0) t = static_cast<double>(m_index) * step;
        if (m_lastTimeMs && !(t > *m_lastTimeMs)) t = *m_lastTimeMs + step;
        m_lastTimeMs = t;
        Frame frame{std::move(*image), t, m_index++};
        return std::optional<Frame>(std::move(frame));
    } catch (const cv::Exception& e) {
        return unexpected("video",
                          "frame " + std::to_string(m_index) + " does not decode: " + e.what());
    } catch (const std::bad_alloc&) {
        return unexpected("video", "frame " + std::to_string(m_index) + " does not fit in memory");
    }
}

Result<void> checkVideoEnd(std::size_t decodedFrames, double statedFrames, double fps) {
    if (!std::isfinite(statedFrames) || !(statedFrames > 0) || !(fps > 0)) return {};
    // Stated counts are exact in MP4 and AVI and rounded from the duration elsewhere; the
    // slack absorbs the rounding and an audio track that outlasts the picture.
    const double slack = std::max(0.5 * fps, 0.02 * statedFrames);
    const double decoded = static_cast<double>(decodedFrames);
    if (decoded + slack >= statedFrames) return {};
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  "decoding stopped early at %.1f s of %.1f s (%zu of %.0f frames)", decoded / fps,
                  statedFrames / fps, decodedFrames, statedFrames);
    return unexpected("video", text.data());
}

}  // namespace trellan::vision

#include "vision/video_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include "vision/regular_file.h"
#include "vision/tensor_crop.h"

// Decoder threads, measured with `trellan-cli bench` on the bundled H.264 clips (640 x 480) on a
// two-core machine: FFmpeg's automatic count (frame threads) raised the peak memory by about
// 8 MB over one thread (135 against 128 MB) for the same CPU time, and the frame rate is bound
// by the landmark networks, not by decoding (about 1 ms a frame). Hence one thread.

namespace trellan::vision {

namespace {

// FFmpeg reads files in blocks of this size.
constexpr int kReadBlockBytes = 64 * 1024;

// Damaged packets in a row that are skipped before the stream counts as ended; a few broken
// packets are common in cut or streamed files, a long run means nothing more will decode.
constexpr int kMaxDecodeErrorsInARow = 64;

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

double rational(AVRational r) {
    return r.num == 0 || r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den;
}

// Only errors reach the terminal, as they did through OpenCV; the messages that matter come
// back as Results.
void quietenLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

int readBlock(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = *static_cast<const int*>(opaque);
    while (true) {
        const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<const int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

struct VideoDecoder::State {
    OpenedFile file;
    int fd = -1;  // what the read callbacks see; the descriptor stays owned by `file`
    // Bytes in memory instead of a file, and where the next read starts in them. Shared, so
    // they live as long as the decoder reads them whatever the caller does with its copy.
    VideoDecoder::Bytes memory;
    std::int64_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int rotationDeg = 0;  // clockwise turn that shows the picture upright: 0, 90, 180 or 270
    // The conversion's parameters, to set the colour details only when it changes.
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = AV_PIX_FMT_NONE;
    std::vector<std::uint8_t> bgr;  // reused for every frame
    cv::Mat turned;                 // reused when the file asks for a rotation
    bool draining = false;
    bool ended = false;
    std::size_t decoded = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

namespace {

using State = VideoDecoder::State;
using Source = VideoDecoder::Source;

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    State& state = *static_cast<State*>(opaque);
    const auto total = static_cast<std::int64_t>(state.memory->size());
    if (state.position >= total) return AVERROR_EOF;
    const std::int64_t n = std::min<std::int64_t>(size, total - state.position);
    std::memcpy(buffer, state.memory->data() + state.position, static_cast<std::size_t>(n));
    state.position += n;
    return static_cast<int>(n);
}

// Seeks as lseek() does on a file: anywhere from the start on, past the end too (reads there
// find the end), never before the start.
std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    State& state = *static_cast<State*>(opaque);
    const auto total = static_cast<std::int64_t>(state.memory->size());
    if (whence & AVSEEK_SIZE) return total;
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = state.position;
            break;
        case SEEK_END:
            base = total;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Offsets come from the container's own numbers, so they may be anything.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0) {
        return AVERROR(EINVAL);
    }
    state.position = base + offset;
    return state.position;
}

// The source's name in quotes, for messages.
std::string labelOf(const Source& source) {
    if (const auto* file = std::get_if<std::filesystem::path>(&source)) return quoted(*file);
    return quoted(std::filesystem::path(std::get<VideoDecoder::InMemory>(source).name));
}

// The clockwise turn the stream's display matrix asks for, as FFmpeg's own players apply it:
// the matrix rotates counterclockwise by the angle it gives. (OpenCV 4.6 turned quarter turns
// the other way round, showing portrait phone videos upside down.)
int rotationOf(const AVStream& stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) return 0;
    int degrees = -static_cast<int>(std::lround(counterClockwise));
    degrees = ((degrees % 360) + 360) % 360;
    return degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0;
}

Result<std::unique_ptr<State>> openState(const Source& source, int threads) {
    quietenLibraries();
    auto state = std::make_unique<State>();
    const std::string label = labelOf(source);
    if (const auto* file = std::get_if<std::filesystem::path>(&source)) {
        auto opened = TRY(openRegularFile(*file));
        state->file = std::move(opened);
        state->fd = state->file.fd.get();
    } else {
        state->memory = std::get<VideoDecoder::InMemory>(source).bytes;
        if (!state->memory) state->memory = std::make_shared<const std::vector<std::uint8_t>>();
    }
    const std::string notVideo = label + " does not open as a video";
    const auto failure = [&](const std::string& why) {
        return unexpected(ErrorKind::NotAVideo, "not-video", notVideo + ": " + why);
    };
    const auto outOfMemory = [&] { return unexpected("video", label + " does not fit in memory"); };

    auto* block = static_cast<std::uint8_t*>(av_malloc(kReadBlockBytes));
    if (!block) return outOfMemory();
    state->io = state->memory ? avio_alloc_context(block, kReadBlockBytes, 0, state.get(),
                                                   readMemory, nullptr, seekMemory)
                              : avio_alloc_context(block, kReadBlockBytes, 0, &state->fd, readBlock,
                                                   nullptr, seekTo);
    if (!state->io) {
        av_free(block);
        return outOfMemory();
    }
    state->format = avformat_alloc_context();
    if (!state->format) return outOfMemory();
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure FFmpeg frees the context itself.
    if (const int r = avformat_open_input(&state->format, nullptr, nullptr, nullptr); r < 0) {
        return failure(ffmpegError(r));
    }
    if (const int r = avformat_find_stream_info(state->format, nullptr); r < 0) {
        return failure(ffmpegError(r));
    }
    // The first video track, as OpenCV took it; cover pictures are single stills.
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        const AVStream* s = state->format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            state->stream = static_cast<int>(i);
            break;
        }
    }
    if (state->stream < 0) return failure("it has no video track");
    const AVStream& stream = *state->format->streams[state->stream];
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) {
        return failure(std::string("no decoder for ") +
                       avcodec_get_name(stream.codecpar->codec_id));
    }
    state->codec = avcodec_alloc_context3(decoder);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame) return outOfMemory();
    if (const int r = avcodec_parameters_to_context(state->codec, stream.codecpar); r < 0) {
        return failure(ffmpegError(r));
    }
    state->codec->thread_count = threads;
    if (const int r = avcodec_open2(state->codec, decoder, nullptr); r < 0) {
        return failure(ffmpegError(r));
    }
    state->rotationDeg = rotationOf(stream);
    return state;
}

double statedFpsOf(AVFormatContext& format, AVStream& stream) {
    double fps = rational(stream.avg_frame_rate);
    if (!(fps > 0)) fps = rational(av_guess_frame_rate(&format, &stream, nullptr));
    if (!(fps > 0)) {
        const double tick = rational(stream.time_base);
        fps = tick > 0 ? 1.0 / tick : 0;
    }
    return std::isfinite(fps) && fps > 0 ? fps : 0;
}

double statedFrameCountOf(const AVFormatContext& format, const AVStream& stream, double fps) {
    if (stream.nb_frames > 0) return static_cast<double>(stream.nb_frames);
    double seconds = 0;
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0) {
        seconds = static_cast<double>(format.duration) / AV_TIME_BASE;
    } else if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        seconds = static_cast<double>(stream.duration) * rational(stream.time_base);
    }
    const double frames = std::floor(seconds * fps + 0.5);
    return std::isfinite(frames) && frames > 0 ? frames : 0;
}

}  // namespace

VideoDecoder::VideoDecoder(Source source, Options options, std::unique_ptr<State> state)
    : m_source(std::move(source)), m_options(options), m_state(std::move(state)) {
    AVStream& stream = *m_state->format->streams[m_state->stream];
    m_statedFps = statedFpsOf(*m_state->format, stream);
    m_statedFrames = statedFrameCountOf(*m_state->format, stream, m_statedFps);
    m_width = std::max(0, stream.codecpar->width);
    m_height = std::max(0, stream.codecpar->height);
    if (m_state->rotationDeg % 180 != 0) std::swap(m_width, m_height);
}

VideoDecoder::~VideoDecoder() = default;

Result<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const std::filesystem::path& file,
                                                         Options options) {
    auto state = TRY(openState(file, options.threads));
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(file, options, std::move(state)));
}

Result<std::unique_ptr<VideoDecoder>> VideoDecoder::open(Bytes bytes, const std::string& name,
                                                         Options options) {
    Source source = InMemory{std::move(bytes), name};
    auto state = TRY(openState(source, options.threads));
    return std::unique_ptr<VideoDecoder>(
        new VideoDecoder(std::move(source), options, std::move(state)));
}

namespace {

// Converts the decoded picture to BGR in the reused buffer.
Result<VideoDecoder::Frame> convert(State& state, const Source& source) {
    const AVFrame& picture = *state.frame;
    const std::string which = labelOf(source) + " frame " + std::to_string(state.decoded);
    const std::int64_t width = picture.width;
    const std::int64_t height = picture.height;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height > kMaxImagePixels) {
        return unexpected(
            "video", which + " is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels; the limit is " + std::to_string(kMaxImagePixels / 1'000'000) +
                         " megapixels and " + std::to_string(kMaxImageSide) + " pixels a side");
    }
    state.scaler = sws_getCachedContext(
        state.scaler, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
        picture.width, picture.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!state.scaler) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
        return unexpected("video", which + " has pixels in " + (name ? name : "an unknown format") +
                                       ", which cannot be converted to BGR");
    }
    if (picture.width != state.scalerWidth || picture.height != state.scalerHeight ||
        picture.format != state.scalerFormat) {
        state.scalerWidth = picture.width;
        state.scalerHeight = picture.height;
        state.scalerFormat = picture.format;
        // The stream's own colour matrix and range, as OpenCV set them: without it every
        // picture would be read as limited-range BT.601.
        if (picture.colorspace != AVCOL_SPC_UNSPECIFIED &&
            (picture.color_range == AVCOL_RANGE_MPEG || picture.color_range == AVCOL_RANGE_JPEG)) {
            const int* coefficients = sws_getCoefficients(picture.colorspace);
            const int sourceRange = picture.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            sws_setColorspaceDetails(state.scaler, coefficients, sourceRange, coefficients, 0, 0,
                                     1 << 16, 1 << 16);
        }
    }
    // Rows padded to 32 bytes, which the converter's vector code prefers.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 31) & ~std::size_t{31};
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (state.bgr.size() != bytes) {
        try {
            state.bgr.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return unexpected("video", which + " does not fit in memory");
        }
    }
    std::uint8_t* planes[4] = {state.bgr.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(state.scaler, picture.data, picture.linesize, 0, picture.height, planes, strides);

    VideoDecoder::Frame out{state.bgr.data(), picture.width, picture.height, stride,
                            std::numeric_limits<double>::quiet_NaN()};
    // The decoder's best guess of the presentation time, else the packet's decoding time, as
    // OpenCV read them.
    std::int64_t pts = picture.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || pts == 0) pts = picture.pkt_dts;
    const AVStream& stream = *state.format->streams[state.stream];
    if (pts != AV_NOPTS_VALUE) {
        const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
        out.timeMs = static_cast<double>(pts - start) * rational(stream.time_base) * 1000.0;
    }
    if (state.rotationDeg != 0) {
        try {
            const cv::Mat upright(picture.height, picture.width, CV_8UC3, state.bgr.data(), stride);
            const int code = state.rotationDeg == 90    ? cv::ROTATE_90_CLOCKWISE
                             : state.rotationDeg == 180 ? cv::ROTATE_180
                                                        : cv::ROTATE_90_COUNTERCLOCKWISE;
            cv::rotate(upright, state.turned, code);
        } catch (const cv::Exception&) {
            return unexpected("video", which + " does not fit in memory");
        }
        out.bgr = state.turned.ptr();
        out.width = state.turned.cols;
        out.height = state.turned.rows;
        out.stride = state.turned.step[0];
    }
    ++state.decoded;
    return out;
}

}  // namespace

Result<std::optional<VideoDecoder::Frame>> VideoDecoder::next() {
    State& s = *m_state;
    if (s.ended) return std::optional<Frame>();
    int errorsInARow = 0;
    while (true) {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received >= 0) {
            auto frame = convert(s, m_source);
            av_frame_unref(s.frame);
            if (!frame) {
                s.ended = true;
                return unexpected(frame.error());
            }
            return std::optional<Frame>(*frame);
        }
        if (received == AVERROR_EOF || s.draining) {
            s.ended = true;
            return std::optional<Frame>();
        }
        if (received != AVERROR(EAGAIN)) {
            if (++errorsInARow > kMaxDecodeErrorsInARow) {
                s.ended = true;
                return std::optional<Frame>();
            }
            continue;
        }
        const int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR(EAGAIN)) continue;
        if (read < 0) {
            // The end of the file, or a read that fails: what the decoder still holds comes
            // out first.
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet);
            continue;
        }
        const int sent = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++errorsInARow > kMaxDecodeErrorsInARow) {
            s.ended = true;
            return std::optional<Frame>();
        }
    }
}

Result<void> VideoDecoder::rewind() {
    State& s = *m_state;
    const AVStream& stream = *s.format->streams[s.stream];
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    if (av_seek_frame(s.format, s.stream, start, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(s.codec);
        s.draining = false;
        s.ended = false;
        s.decoded = 0;
        return {};
    }
    // Some files cannot seek; opening them again starts them over.
    auto fresh = openState(m_source, m_options.threads);
    if (!fresh) {
        s.ended = true;
        return unexpected(fresh.error());
    }
    m_state = std::move(*fresh);
    return {};
}

}  // namespace trellan::vision

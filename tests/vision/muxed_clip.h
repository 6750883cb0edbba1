#pragma once
// A Matroska clip of Motion JPEG frames whose timestamps the test chooses, muxed with FFmpeg's
// own libraries: OpenCV's writer gives every frame its place in time, so it cannot make a
// clip whose timestamps jump.

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace trellan::testing {

// Writes `timesMs.size()` frames of `width` x `height` to `file`, frame i at timesMs[i]
// (milliseconds), each stated to last `frameMs`, with `fps` as the stream's stated rate.
// False when FFmpeg refuses.
inline bool writeTimedClip(const std::filesystem::path& file,
                           const std::vector<std::int64_t>& timesMs, int width, int height, int fps,
                           std::int64_t frameMs) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", file.c_str()) < 0) return false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    bool ok = stream != nullptr;
    if (ok) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
        stream->codecpar->width = width;
        stream->codecpar->height = height;
        stream->time_base = AVRational{1, 1000};
        stream->avg_frame_rate = AVRational{fps, 1};
        ok = avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(out, nullptr) >= 0;
    }
    for (std::size_t i = 0; ok && i < timesMs.size(); ++i) {
        cv::Mat picture(height, width, CV_8UC3,
                        cv::Scalar(static_cast<double>(i * 20 % 255), 128, 64));
        std::vector<uchar> jpeg;
        ok = cv::imencode(".jpg", picture, jpeg);
        AVPacket* packet = av_packet_alloc();
        ok = ok && packet && av_new_packet(packet, static_cast<int>(jpeg.size())) >= 0;
        if (ok) {
            std::copy(jpeg.begin(), jpeg.end(), packet->data);
            packet->pts = packet->dts =
                av_rescale_q(timesMs[i], AVRational{1, 1000}, stream->time_base);
            packet->duration = av_rescale_q(frameMs, AVRational{1, 1000}, stream->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            packet->stream_index = stream->index;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
        av_packet_free(&packet);
    }
    if (ok) ok = av_write_trailer(out) >= 0;
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace trellan::testing

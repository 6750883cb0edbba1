#include "monitor/camera/video_file_camera.h"

#include <chrono>
#include <cmath>
#include <string_view>
#include <system_error>

#include "assets/packaged_assets.h"
#include "monitor/camera/camera_device.h"
#include "monitor/monitor_status.h"
#include "vision/video_decoder.h"

namespace trellan {

namespace {

// Files that report no usable rate play at a common webcam rate.
constexpr double kFallbackFps = 15;

}  // namespace

struct VideoFileCamera::Player {
    std::unique_ptr<vision::VideoDecoder> decoder;
    vision::VideoDecoder::Frame picture;

    // The next frame, from the start again at the end; false when nothing can be decoded.
    bool read() {
        if (!decoder) return false;
        if (auto frame = decoder->next(); frame && *frame) {
            picture = **frame;
            return true;
        }
        // At the end, or at a stretch that no longer decodes: play again from the start.
        if (!decoder->rewind()) return false;
        if (auto frame = decoder->next(); frame && *frame) {
            picture = **frame;
            return true;
        }
        return false;
    }
};

VideoFileCamera::VideoFileCamera(std::filesystem::path demoClip)
    : m_demoClip(std::move(demoClip)), m_player(std::make_unique<Player>()) {}

VideoFileCamera::~VideoFileCamera() {
    stop();
}

Result<void> VideoFileCamera::open(const std::optional<std::string>& deviceId, std::string& name) {
    const CameraTarget target = parseCameraDeviceId(deviceId);
    std::filesystem::path file;
    if (target.kind == CameraKind::DemoClip) {
        file = m_demoClip.empty() ? std::filesystem::path(kPackedDemoClip) : m_demoClip;
        name = "Demo video";
    } else if (target.kind == CameraKind::VideoFile) {
        file = target.path;
        name = file.filename().string();
    } else {
        return unexpected("camera", deviceId.value_or("") + " is not a video id");
    }
    Result<std::unique_ptr<vision::VideoDecoder>> decoder = unexpected("camera", "not opened");
    if (target.kind == CameraKind::DemoClip && m_demoClip.empty()) {
        auto clip = assets::packagedBytes(kPackedDemoClip);
        if (!clip) return cameraError(CameraProblem::NotFound, clip.error().message);
        decoder = vision::VideoDecoder::open(std::move(*clip), "the packed demo clip");
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            // A pipe or a device would block the player; a missing file is simply not there.
            return cameraError(CameraProblem::NotFound, "the video '" + file.string() +
                                                            "' is not a file that can be played");
        }
        decoder = vision::VideoDecoder::open(file);
    }
    if (!decoder) {
        // FFmpeg found no video in it: a text, a document, a sound file.
        if (decoder.error().kind == ErrorKind::NotAVideo) {
            // The decoder's message names the file too; only its reason is added here.
            const std::string& message = decoder.error().message;
            constexpr std::string_view kReasonAfter = "does not open as a video: ";
            const auto at = message.find(kReasonAfter);
            const std::string why =
                at == std::string::npos ? message : message.substr(at + kReasonAfter.size());
            return cameraError(CameraProblem::NotAVideo,
                               "the file '" + file.string() + "' is not a video (" + why + ")");
        }
        return unexpected("camera", "the video '" + file.string() + "' could not be opened (" +
                                        decoder.error().message + ")");
    }
    m_player->decoder = std::move(*decoder);
    const double fps = m_player->decoder->statedFps();
    m_fps = std::isfinite(fps) && fps > 0 && fps <= 240 ? fps : kFallbackFps;
    // The first frame is there before start returns, as a webcam's is once it plays.
    if (!m_player->read()) {
        m_player->decoder.reset();
        return unexpected("camera", "the video '" + file.string() + "' has no frames");
    }
    const auto& first = m_player->picture;
    deliver(first.bgr, first.width, first.height, first.stride);
    return {};
}

void VideoFileCamera::close() {
    m_player->decoder.reset();
}

void VideoFileCamera::capture() {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_fps));
    auto due = Clock::now() + period;
    while (true) {
        if (waitUntil(due)) return;
        if (!m_player->read()) {
            endStream();
            return;
        }
        const auto& picture = m_player->picture;
        deliver(picture.bgr, picture.width, picture.height, picture.stride);
        // Frames keep the file's rate; if the thread fell behind, it skips ahead rather than
        // playing the missed frames in a burst.
        due += period;
        const auto now = Clock::now();
        if (due < now) due = now;
    }
}

}  // namespace trellan

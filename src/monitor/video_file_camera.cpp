#include "monitor/video_file_camera.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include <opencv2/videoio.hpp>

#include "monitor/camera_device.h"
#include "monitor/monitor_status.h"

namespace trellan {

namespace {

// Files that report no usable rate play at a common webcam rate.
constexpr double kFallbackFps = 15;

}  // namespace

struct VideoFileCamera::Player {
    std::filesystem::path file;
    cv::VideoCapture capture;
    cv::Mat picture;

    // The next frame, from the start again at the end; false when nothing can be decoded.
    bool read() {
        try {
            if (capture.read(picture) && !picture.empty()) return true;
            // At the end: play again from the start.
            capture.set(cv::CAP_PROP_POS_FRAMES, 0);
            if (capture.read(picture) && !picture.empty()) return true;
            // Some files cannot seek; opening them again starts them over.
            capture.release();
            return capture.open(file.string(), cv::CAP_FFMPEG) && capture.read(picture) &&
                   !picture.empty();
        } catch (const cv::Exception&) {
            return false;
        }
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
        file = m_demoClip;
        name = "Demo video";
    } else if (target.kind == CameraKind::VideoFile) {
        file = target.path;
        name = file.filename().string();
    } else {
        return unexpected("camera", deviceId.value_or("") + " is not a video id");
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        // A pipe or a device would block the player; a missing file is simply not there.
        return unexpected(std::string(kCameraNotFoundCode),
                          "the video '" + file.string() + "' is not a file that can be played");
    }
    m_player->file = file;
    if (!m_player->capture.open(file.string(), cv::CAP_FFMPEG)) {
        return unexpected("camera", "the video '" + file.string() + "' could not be opened");
    }
    const double fps = m_player->capture.get(cv::CAP_PROP_FPS);
    m_fps = std::isfinite(fps) && fps > 0 && fps <= 240 ? fps : kFallbackFps;
    // The first frame is there before start returns, as a webcam's is once it plays.
    if (!m_player->read() || m_player->picture.type() != CV_8UC3) {
        m_player->capture.release();
        return unexpected("camera", "the video '" + file.string() + "' has no frames");
    }
    const cv::Mat& first = m_player->picture;
    deliver(first.ptr(), first.cols, first.rows, first.step[0]);
    return {};
}

void VideoFileCamera::close() {
    if (m_player->capture.isOpened()) m_player->capture.release();
}

void VideoFileCamera::capture() {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_fps));
    auto due = Clock::now() + period;
    while (true) {
        if (waitUntil(due)) return;
        if (!m_player->read() || m_player->picture.type() != CV_8UC3) {
            endStream();
            return;
        }
        const cv::Mat& picture = m_player->picture;
        deliver(picture.ptr(), picture.cols, picture.rows, picture.step[0]);
        // Frames keep the file's rate; if the thread fell behind, it skips ahead rather than
        // playing the missed frames in a burst.
        due += period;
        const auto now = Clock::now();
        if (due < now) due = now;
    }
}

}  // namespace trellan

#include "monitor/v4l2_camera.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <opencv2/videoio.hpp>

#include "monitor/camera_device.h"
#include "monitor/monitor_status.h"

namespace trellan {

namespace fs = std::filesystem;

struct V4l2Camera::Device {
    cv::VideoCapture capture;
    fs::path node;
};

namespace {

// Asks the kernel directly, so that the cause of a refusal can be told: OpenCV only says
// that opening failed.
Result<void> probeNode(const fs::path& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    const std::string where = "the camera at '" + node.string() + "'";
    switch (error) {
        case EACCES:
        case EPERM:
            return unexpected(std::string(kCameraPermissionCode),
                              where + " may not be opened: " + std::strerror(error));
        case EBUSY:
            return unexpected(std::string(kCameraBusyCode),
                              where + " is in use by another program");
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return unexpected(std::string(kCameraNotFoundCode),
                              "no camera at '" + node.string() + "'");
        default:
            return unexpected("camera", where + " could not be opened: " + std::strerror(error));
    }
}

}  // namespace

V4l2Camera::V4l2Camera(Options options)
    : m_options(std::move(options)), m_device(std::make_unique<Device>()) {}

V4l2Camera::~V4l2Camera() {
    stop();
}

Result<void> V4l2Camera::open(const std::optional<std::string>& deviceId, std::string& name) {
    const CameraTarget target = parseCameraDeviceId(deviceId);
    if (target.kind != CameraKind::DefaultWebcam && target.kind != CameraKind::Webcam) {
        return unexpected("camera", deviceId.value_or("") + " is not a webcam id");
    }
    const auto devices =
        listCameraDevices(m_options.sysClassDir, m_options.devDir, m_options.byIdDir);
    fs::path node;
    if (target.kind == CameraKind::Webcam) {
        std::error_code ec;
        node = fs::weakly_canonical(target.path, ec);
        if (ec || !fs::exists(node, ec)) {
            return unexpected(std::string(kCameraNotFoundCode),
                              "no camera at '" + target.path + "'");
        }
    } else {
        if (devices.empty()) return unexpected(std::string(kCameraNotFoundCode), "no camera found");
        node = devices.front().node;
    }
    if (auto usable = probeNode(node); !usable) return usable;
    if (!m_device->capture.open(node.string(), cv::CAP_V4L2)) {
        return unexpected("camera", "the camera at '" + node.string() +
                                        "' could not be opened (it may be in use by another "
                                        "program)");
    }
    if (target.kind == CameraKind::DefaultWebcam) {
        // Preferred, not exact: the driver picks its nearest mode.
        m_device->capture.set(cv::CAP_PROP_FRAME_WIDTH, m_options.preferredWidth);
        m_device->capture.set(cv::CAP_PROP_FRAME_HEIGHT, m_options.preferredHeight);
    }
    m_device->node = node;
    name = node.string();
    for (const CameraDevice& device : devices) {
        if (device.node == node && !device.name.empty()) name = device.name;
    }
    return {};
}

void V4l2Camera::close() {
    if (m_device->capture.isOpened()) m_device->capture.release();
}

void V4l2Camera::capture() {
    using Clock = std::chrono::steady_clock;
    auto lastFrame = Clock::now();
    bool muted = false;
    cv::Mat picture;
    std::vector<cv::VideoCapture> streams{m_device->capture};
    std::vector<int> ready;
    const auto pollNs = static_cast<std::int64_t>(m_options.pollMs * 1e6);
    while (!stopRequested()) {
        bool got = false;
        const auto waitStart = Clock::now();
        try {
            // waitAny returns at the latest after the poll time, so stop() is never held up
            // by a camera that has gone quiet.
            if (cv::VideoCapture::waitAny(streams, ready, pollNs) && !ready.empty()) {
                got = m_device->capture.retrieve(picture) && !picture.empty();
            }
        } catch (const cv::Exception&) {
            got = false;  // a failing device is judged below like a silent one
        }
        if (got && picture.type() == CV_8UC3) {
            deliver(picture.ptr(), picture.cols, picture.rows, picture.step[0]);
            lastFrame = Clock::now();
            if (muted) {
                muted = false;
                signalUnmuted();
            }
            continue;
        }
        std::error_code ec;
        if (!fs::exists(m_device->node, ec)) {
            endStream();
            return;
        }
        // A device that fails at once must not turn this loop into a spin.
        if (Clock::now() - waitStart < std::chrono::milliseconds(1)) {
            if (waitUntil(Clock::now() +
                          std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double, std::milli>(m_options.pollMs)))) {
                return;
            }
        }
        const double quietMs =
            std::chrono::duration<double, std::milli>(Clock::now() - lastFrame).count();
        if (!muted && quietMs >= m_options.muteAfterMs) {
            muted = true;
            signalMuted();
        }
    }
}

}  // namespace trellan

#include "monitor/camera/v4l2_camera.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "monitor/camera/camera_device.h"
#include "monitor/camera/camera_list.h"
#include "monitor/monitor_status.h"

namespace trellan {

namespace fs = std::filesystem;

namespace {

// Buffers the driver fills in turn: one being read, the others being filled, as OpenCV had.
constexpr unsigned kBufferCount = 4;

// The rate asked for; the driver picks its nearest.
constexpr unsigned kFramesPerSecond = 30;

// ioctl through libv4l2, again when a signal interrupted it.
int control(int fd, unsigned long request, void* argument) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, argument);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Asks the kernel directly, so that the cause of a refusal can be told.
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
            return cameraError(CameraProblem::Permission,
                               where + " may not be opened: " + std::strerror(error));
        case EBUSY:
            return cameraError(CameraProblem::Busy, where + " is in use by another program");
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return cameraError(CameraProblem::NotFound, "no camera at '" + node.string() + "'");
        default:
            return unexpected("camera", where + " could not be opened: " + std::strerror(error));
    }
}

}  // namespace

struct V4l2Camera::Device {
    struct Buffer {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    int fd = -1;
    fs::path node;
    std::vector<Buffer> buffers;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    bool streaming = false;

    // Stops the stream and gives everything back to the driver; safe to call twice.
    void release() {
        if (fd < 0) return;
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            control(fd, VIDIOC_STREAMOFF, &type);
            streaming = false;
        }
        for (Buffer& buffer : buffers) {
            if (buffer.start != MAP_FAILED) v4l2_munmap(buffer.start, buffer.length);
        }
        if (!buffers.empty()) {
            v4l2_requestbuffers none{};
            none.count = 0;
            none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            none.memory = V4L2_MEMORY_MMAP;
            control(fd, VIDIOC_REQBUFS, &none);
            buffers.clear();
        }
        v4l2_close(fd);
        fd = -1;
    }

    // Format, buffers and stream; the error names what the device refused.
    Result<void> setUp(int preferredWidth, int preferredHeight) {
        const std::string where = "the camera at '" + node.string() + "'";
        const auto refused = [&](const char* what) {
            return unexpected("camera", where + " " + what + ": " + std::strerror(errno));
        };
        // Preferred, not exact: the driver picks its nearest mode. BGR24 is converted by
        // libv4lconvert from what the camera sends (MJPEG, YUYV, ...).
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<unsigned>(preferredWidth);
        format.fmt.pix.height = static_cast<unsigned>(preferredHeight);
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (control(fd, VIDIOC_S_FMT, &format) < 0) return refused("refused the picture format");
        if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 || format.fmt.pix.width == 0 ||
            format.fmt.pix.height == 0) {
            return unexpected("camera", where + " gives no picture that can be read as BGR");
        }
        width = static_cast<int>(format.fmt.pix.width);
        height = static_cast<int>(format.fmt.pix.height);
        stride = std::max<std::size_t>(format.fmt.pix.bytesperline, std::size_t(width) * 3);

        // A rate is a wish: cameras that cannot set one keep theirs.
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rate.parm.capture.timeperframe = {1, kFramesPerSecond};
        control(fd, VIDIOC_S_PARM, &rate);

        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (control(fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
            return refused("gave no capture buffers");
        }
        buffers.resize(request.count);
        for (unsigned i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (control(fd, VIDIOC_QUERYBUF, &buffer) < 0)
                return refused("gave no capture buffers");
            buffers[i].length = buffer.length;
            buffers[i].start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                         fd, buffer.m.offset);
            if (buffers[i].start == MAP_FAILED) return refused("could not share its buffers");
            if (control(fd, VIDIOC_QBUF, &buffer) < 0) return refused("refused a buffer");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (control(fd, VIDIOC_STREAMON, &type) < 0) return refused("did not start streaming");
        streaming = true;
        return {};
    }
};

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
            return cameraError(CameraProblem::NotFound, "no camera at '" + target.path + "'");
        }
    } else {
        if (devices.empty()) return cameraError(CameraProblem::NotFound, "no camera found");
        node = devices.front().node;
    }
    if (auto usable = probeNode(node); !usable) return usable;

    const std::string where = "the camera at '" + node.string() + "'";
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return unexpected("camera", where +
                                        " could not be opened (it may be in use by another "
                                        "program)");
    }
    // Asked before libv4l2 takes the descriptor: it would print its own complaint about a file
    // that is no video device.
    v4l2_capability capability{};
    const bool answers = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    if (!answers || !isVideoCaptureNode({capability.capabilities, capability.device_caps})) {
        ::close(fd);
        return unexpected("camera", where + " is not a video capture device");
    }
    if (v4l2_fd_open(fd, 0) < 0) {
        const int error = errno;
        ::close(fd);
        return unexpected("camera", where + " could not be opened: " + std::strerror(error));
    }
    m_device->fd = fd;
    m_device->node = node;
    if (auto ready = m_device->setUp(m_options.preferredWidth, m_options.preferredHeight); !ready) {
        m_device->release();
        return ready;
    }
    name = node.string();
    for (const CameraDevice& device : devices) {
        if (device.node == node && !device.name.empty()) name = device.name;
    }
    return {};
}

void V4l2Camera::close() {
    m_device->release();
}

void V4l2Camera::capture() {
    using Clock = std::chrono::steady_clock;
    Device& device = *m_device;
    auto lastFrame = Clock::now();
    bool muted = false;
    const int pollMs = std::max(1, static_cast<int>(m_options.pollMs));
    while (!stopRequested()) {
        bool got = false;
        const auto waitStart = Clock::now();
        // The wait ends at the latest after the poll time, so stop() is never held up by a
        // camera that has gone quiet.
        pollfd ready{device.fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, pollMs);
        if (polled > 0 && (ready.revents & POLLIN)) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (control(device.fd, VIDIOC_DQBUF, &buffer) == 0) {
                const std::size_t needed = device.stride * static_cast<std::size_t>(device.height);
                const bool known = buffer.index < device.buffers.size();
                const std::size_t length = known ? device.buffers[buffer.index].length : 0;
                // Some drivers leave bytesused at 0 for a full buffer.
                const std::size_t used = buffer.bytesused ? buffer.bytesused : length;
                if (known && !(buffer.flags & V4L2_BUF_FLAG_ERROR) && used >= needed &&
                    length >= needed) {
                    deliver(static_cast<const std::uint8_t*>(device.buffers[buffer.index].start),
                            device.width, device.height, device.stride);
                    got = true;
                }
                control(device.fd, VIDIOC_QBUF, &buffer);
            }
        }
        if (got) {
            lastFrame = Clock::now();
            if (muted) {
                muted = false;
                signalUnmuted();
            }
            continue;
        }
        std::error_code ec;
        if (!fs::exists(device.node, ec)) {
            endStream();
            return;
        }
        // A device that fails at once (poll reports an error at once) must not turn this loop
        // into a spin.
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

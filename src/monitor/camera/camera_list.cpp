/*
 * Narrows the system's video devices to the nodes that capture and stream video. queryCapabilities
 * opens a node without blocking and asks it with VIDIOC_QUERYCAP. isVideoCaptureNode judges the
 * answer, and captureCameras keeps the devices that pass, in their given order. listWebcams chains
 * listCameraDevices with this probe.
 */
#include "monitor/camera/camera_list.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace trellan {

bool isVideoCaptureNode(const NodeCapabilities& caps) {
    // With V4L2_CAP_DEVICE_CAPS set, deviceCaps describes this node alone, so a metadata node of a
    // capture device is not taken for a capture node.
    const std::uint32_t own =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.deviceCaps : caps.capabilities;
    return (own & V4L2_CAP_VIDEO_CAPTURE) && (own & V4L2_CAP_STREAMING);
}

std::optional<NodeCapabilities> queryCapabilities(const std::filesystem::path& node) {
    // Non-blocking: a busy or odd node must not hold up the settings page.
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    v4l2_capability capability{};
    int r;
    // A signal that interrupts the ioctl makes it retry; the descriptor is closed before the
    // result is checked, on success or failure.
    do {
        r = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    } while (r < 0 && errno == EINTR);
    ::close(fd);
    if (r != 0) return std::nullopt;
    return NodeCapabilities{capability.capabilities, capability.device_caps};
}

std::vector<CameraDevice> captureCameras(const std::vector<CameraDevice>& devices,
                                         const CapabilityProbe& probe) {
    std::vector<CameraDevice> cameras;
    for (const CameraDevice& device : devices) {
        const auto caps = probe(device.node);
        // A node that cannot be opened or gives no answer yields no caps and is left out.
        if (caps && isVideoCaptureNode(*caps)) cameras.push_back(device);
    }
    return cameras;
}

std::vector<CameraDevice> listWebcams(const std::filesystem::path& sysClassDir,
                                      const std::filesystem::path& devDir,
                                      const std::filesystem::path& byIdDir) {
    return captureCameras(listCameraDevices(sysClassDir, devDir, byIdDir), queryCapabilities);
}

}  // namespace trellan

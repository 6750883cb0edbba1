#pragma once
// The webcams a user can pick: the capture nodes of the system's video devices, each asked
// what it can do. A UVC camera also shows a metadata node, and loopback or TV cards add
// output or radio nodes; only nodes that stream video frames to us are cameras here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "monitor/camera/camera_device.h"

namespace trellan {

// What a node answered to VIDIOC_QUERYCAP.
struct NodeCapabilities {
    std::uint32_t capabilities = 0;  // the whole device's
    std::uint32_t deviceCaps = 0;    // this node's, when `capabilities` has V4L2_CAP_DEVICE_CAPS
};

// Whether the node captures video and streams it (what V4l2Camera reads). Uses the node's
// own capabilities when the driver reports them, else the device's.
bool isVideoCaptureNode(const NodeCapabilities& caps);

// Asks the node; none when it cannot be opened or is no V4L2 device.
std::optional<NodeCapabilities> queryCapabilities(const std::filesystem::path& node);

using CapabilityProbe =
    std::function<std::optional<NodeCapabilities>(const std::filesystem::path& node)>;

// The devices whose node answers as a video capture node, in the given order.
std::vector<CameraDevice> captureCameras(const std::vector<CameraDevice>& devices,
                                         const CapabilityProbe& probe);

// The system's webcams: listCameraDevices, each node asked with queryCapabilities.
std::vector<CameraDevice> listWebcams(
    const std::filesystem::path& sysClassDir = "/sys/class/video4linux",
    const std::filesystem::path& devDir = "/dev",
    const std::filesystem::path& byIdDir = "/dev/v4l/by-id");

}  // namespace trellan

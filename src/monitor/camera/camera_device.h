#pragma once
// Naming cameras. A `cameraDeviceId` setting names the source: none for the default webcam,
// "demo" for the bundled demo clip, "file:" followed by a path for any video, and anything
// else a webcam: a V4L2 device node ("/dev/video0") or its stable name under /dev/v4l/by-id.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "monitor/camera/camera_source.h"

namespace trellan {

enum class CameraKind { DefaultWebcam, Webcam, DemoClip, VideoFile };

struct CameraTarget {
    CameraKind kind = CameraKind::DefaultWebcam;
    std::string path;  // the device node or id (Webcam), the file (VideoFile), else empty
    bool operator==(const CameraTarget&) const = default;
};

inline constexpr const char* kDemoCameraId = "demo";
inline constexpr const char* kFileCameraPrefix = "file:";

CameraTarget parseCameraDeviceId(const std::optional<std::string>& deviceId);

// A webcam that can be chosen: its id (the stable by-id name when the system has one, else
// the device node) and the name the driver reports.
struct CameraDevice {
    std::string id;
    std::string name;
    std::filesystem::path node;  // /dev/videoN
    bool operator==(const CameraDevice&) const = default;
};

// The video capture devices, in device-number order. Metadata nodes (a second node of the
// same camera) are left out. The folders are parameters so tests can give a made-up system.
std::vector<CameraDevice> listCameraDevices(
    const std::filesystem::path& sysClassDir = "/sys/class/video4linux",
    const std::filesystem::path& devDir = "/dev",
    const std::filesystem::path& byIdDir = "/dev/v4l/by-id");

// The demo clip packed into the program (assets): what the id "demo" plays.
inline constexpr const char* kPackedDemoClip = "/demo/demo.mp4";

// The source tree's copy of the demo clip, for tests and tools that want it as a file.
std::filesystem::path demoClipPath();

// Real streams: a video file player for "demo" and "file:" ids, a V4L2 webcam otherwise.
// "demo" plays `demoClip`, or the packed clip when it is empty.
CameraFactory systemCameraFactory(std::filesystem::path demoClip = {});

}  // namespace trellan

#include "monitor/camera/camera_device.h"

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <system_error>

#include "monitor/camera/v4l2_camera.h"
#include "monitor/camera/video_file_camera.h"

#ifndef TRELLAN_SOURCE_DIR
#define TRELLAN_SOURCE_DIR ""
#endif

namespace trellan {

namespace fs = std::filesystem;

CameraTarget parseCameraDeviceId(const std::optional<std::string>& deviceId) {
    if (!deviceId) return {CameraKind::DefaultWebcam, {}};
    const std::string& id = *deviceId;
    if (id == kDemoCameraId) return {CameraKind::DemoClip, {}};
    const std::string prefix = kFileCameraPrefix;
    if (id.compare(0, prefix.size(), prefix) == 0) {
        return {CameraKind::VideoFile, id.substr(prefix.size())};
    }
    return {CameraKind::Webcam, id};
}

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "video12" -> 12; -1 for other names.
int deviceNumber(const std::string& name) {
    if (name.rfind("video", 0) != 0 || name.size() == 5) return -1;
    int n = 0;
    for (char c : name.substr(5)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::vector<CameraDevice> listCameraDevices(const fs::path& sysClassDir, const fs::path& devDir,
                                            const fs::path& byIdDir) {
    std::error_code ec;
    std::vector<std::pair<int, CameraDevice>> found;
    for (const auto& entry : fs::directory_iterator(sysClassDir, ec)) {
        const std::string name = entry.path().filename().string();
        const int number = deviceNumber(name);
        if (number < 0) continue;
        // UVC cameras expose a second node for metadata with index 1; only index 0 captures.
        const std::string index = firstLine(entry.path() / "index");
        if (!index.empty() && index != "0") continue;
        CameraDevice device;
        device.node = devDir / name;
        device.id = device.node.string();
        device.name = firstLine(entry.path() / "name");
        if (device.name.empty()) device.name = name;
        found.emplace_back(number, std::move(device));
    }
    // Stable ids: a by-id link that resolves to the node names the device across reboots.
    for (const auto& link : fs::directory_iterator(byIdDir, ec)) {
        const fs::path target = fs::weakly_canonical(link.path(), ec);
        if (ec) continue;
        for (auto& [number, device] : found) {
            if (fs::weakly_canonical(device.node, ec) == target && !ec) {
                device.id = link.path().string();
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CameraDevice> devices;
    for (auto& [number, device] : found) devices.push_back(std::move(device));
    return devices;
}

fs::path demoClipPath() {
    return fs::path(TRELLAN_SOURCE_DIR) / "assets/demo/demo.mp4";
}

CameraFactory systemCameraFactory(fs::path demoClip) {
    return [demoClip = std::move(demoClip)](
               const std::optional<std::string>& deviceId) -> std::unique_ptr<CameraSource> {
        const CameraTarget target = parseCameraDeviceId(deviceId);
        if (target.kind == CameraKind::DemoClip || target.kind == CameraKind::VideoFile) {
            return std::make_unique<VideoFileCamera>(demoClip);
        }
        return std::make_unique<V4l2Camera>();
    };
}

}  // namespace trellan

#pragma once
// The camera picker of the settings screen's "Camera & data" page, in plain C++: the webcams
// found (by name) and "Demo video", which entry is chosen, and the line under the list.

#include <optional>
#include <string>
#include <vector>

#include "monitor/camera/camera_device.h"

namespace trellan::views {

struct CameraChoice {
    std::string label;
    std::optional<std::string> id;  // what cameraDeviceId becomes when it is picked
    bool operator==(const CameraChoice&) const = default;
};

struct CameraPicker {
    std::vector<CameraChoice> choices;
    int current = -1;  // the entry in use; always a valid index
    std::string note;  // a line under the list, empty when there is nothing to say
    bool operator==(const CameraPicker&) const = default;
};

inline constexpr const char* kDemoVideoLabel = "Demo video";

// `stored` is the settings' cameraDeviceId; `runOverride` the program's --camera, which is in
// use until a camera is picked. A choice that is not in the list (a video file, a webcam
// that is unplugged) gets an entry of its own, so the list always shows what is in use.
CameraPicker cameraPicker(const std::vector<CameraDevice>& webcams,
                          const std::optional<std::string>& stored,
                          const std::optional<std::string>& runOverride);

}  // namespace trellan::views

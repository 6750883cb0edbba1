#include "views/rules/camera_picker.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace trellan::views {

namespace {

// UVC drivers name a camera "<product>: <product>" cut to 31 bytes ("Integrated Camera:
// Integrated C"); the product once reads better than once and a half.
std::string tidyName(const std::string& name) {
    const auto colon = name.find(": ");
    if (colon == std::string::npos || colon == 0) return name;
    const std::string_view product(name.data(), colon);
    const std::string_view rest = std::string_view(name).substr(colon + 2);
    return product.substr(0, rest.size()) == rest ? std::string(product) : name;
}

// Two cameras of one model report one name; the device node tells them apart.
std::vector<CameraChoice> webcamChoices(const std::vector<CameraDevice>& webcams) {
    std::vector<CameraChoice> choices;
    for (const CameraDevice& device : webcams) {
        const auto same = std::count_if(webcams.begin(), webcams.end(), [&](const CameraDevice& d) {
            return d.name == device.name;
        });
        std::string label = tidyName(device.name);
        if (same > 1) label += " (" + device.node.filename().string() + ")";
        choices.push_back({std::move(label), device.id});
    }
    return choices;
}

int indexOf(const std::vector<CameraChoice>& choices, const std::string& id) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

CameraPicker cameraPicker(const std::vector<CameraDevice>& webcams,
                          const std::optional<std::string>& stored,
                          const std::optional<std::string>& runOverride) {
    CameraPicker picker;
    picker.choices = webcamChoices(webcams);
    picker.choices.push_back({kDemoVideoLabel, std::string(kDemoCameraId)});
    const std::optional<std::string>& used = runOverride ? runOverride : stored;

    if (!used) {
        // The default camera is the first capture device.
        if (webcams.empty()) {
            picker.choices.insert(picker.choices.begin(), {"Default camera (none found)", {}});
        }
        picker.current = 0;
    } else {
        picker.current = indexOf(picker.choices, *used);
        // A stored device node for a camera that is listed under its stable name.
        for (std::size_t i = 0; picker.current < 0 && i < webcams.size(); ++i) {
            if (webcams[i].node.string() == *used) picker.current = static_cast<int>(i);
        }
        if (picker.current < 0) {
            const CameraTarget target = parseCameraDeviceId(used);
            std::string label;
            if (target.kind == CameraKind::VideoFile) {
                const std::string file = std::filesystem::path(target.path).filename().string();
                label = "Video file: " + (file.empty() ? target.path : file);
            } else {
                label = (used->empty() ? std::string("(no name)") : *used) + " (not connected)";
            }
            picker.choices.push_back({std::move(label), used});
            picker.current = static_cast<int>(picker.choices.size()) - 1;
        }
    }
    if (runOverride) {
        picker.note = "This run uses --camera " + *runOverride +
                      ". A camera picked here takes over at once and is kept.";
    }
    return picker;
}

}  // namespace trellan::views

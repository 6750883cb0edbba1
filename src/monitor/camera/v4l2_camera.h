#pragma once
// A V4L2 webcam read on its own capture thread through libv4l2, which converts what the camera
// sends (MJPEG, YUYV, ...) to BGR. The default camera is the first capture device; every
// camera is asked for 640 x 480 at 30 frames a second (the driver picks its nearest mode), read
// through memory-mapped buffers. A device that disappears ends the stream; one that stops
// delivering frames mutes it after a second (the frame counter stands still, so the monitor
// sees a stall) and unmutes it when frames flow again.

#include <filesystem>
#include <memory>

#include "monitor/camera/capture_camera.h"

namespace trellan {

class V4l2Camera final : public CaptureCamera {
public:
    struct Options {
        int preferredWidth = 640;
        int preferredHeight = 480;
        // Without a frame this long the stream counts as muted.
        double muteAfterMs = 1000;
        // How long the capture thread waits for a frame before it looks again; also the
        // longest stop() waits for the thread.
        double pollMs = 100;
        std::filesystem::path sysClassDir = "/sys/class/video4linux";
        std::filesystem::path devDir = "/dev";
        std::filesystem::path byIdDir = "/dev/v4l/by-id";
    };

    V4l2Camera() : V4l2Camera(Options{}) {}
    explicit V4l2Camera(Options options);
    ~V4l2Camera() override;

private:
    struct Device;

    Result<void> open(const std::optional<std::string>& deviceId, std::string& name) override;
    void capture() override;
    void close() override;

    Options m_options;
    std::unique_ptr<Device> m_device;
};

}  // namespace trellan

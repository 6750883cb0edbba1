#pragma once
// A camera stream as the monitor uses it: started once with a device id (or the default),
// delivering its newest frame, a frame counter that serves as the playback position, and
// signals when the stream ends, mutes or unmutes. One object is one stream: a reconnect
// makes a new one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/landmarker.h"
#include "base/result.h"
#include "monitor/camera/frame_slot.h"

namespace trellan {

// Signals of a stream. They may come from any thread (a capture thread); receivers post
// them to their own thread. None comes after stop() has returned.
struct CameraEvents {
    std::function<void()> ended;    // the device went away; the stream delivers no more
    std::function<void()> muted;    // the device stopped delivering frames for now
    std::function<void()> unmuted;  // frames flow again after a mute
};

class CameraSource : public FrameSource {
public:
    // Opens the device named by `deviceId` (none: the default camera) and starts delivering
    // frames. Blocking; the error code names the cause (see cameraProblemOf in
    // monitor_status.h): "camera-not-found", "camera-busy", "camera-permission", else "camera".
    virtual Result<void> start(const std::optional<std::string>& deviceId) = 0;
    // Stops delivering and releases the device; idempotent. No signal comes after it.
    virtual void stop() = 0;
    // Frames delivered since start: the stream's playback position.
    virtual std::uint64_t frameCounter() const = 0;
    // Started and neither ended nor stopped.
    virtual bool isLive() const = 0;
    // Set before start().
    virtual void setEvents(CameraEvents events) = 0;
    // The newest frame with its number (the frame counter when it was delivered) and capture
    // time, taken together. Any thread.
    virtual CameraFrame newestFrame() const { return {currentFrame(), frameCounter(), 0}; }
    // What the user knows the source by (the webcam's name, the video's file name); empty
    // before start.
    virtual std::string name() const { return {}; }
    // Where the stream's frames can be read from other threads; null when it has no slot.
    virtual std::shared_ptr<const FrameSlot> frameSlot() const { return nullptr; }
};

// Makes a new, not yet started stream suited to `deviceId` (see camera_device.h).
using CameraFactory =
    std::function<std::unique_ptr<CameraSource>(const std::optional<std::string>& deviceId)>;

}  // namespace trellan

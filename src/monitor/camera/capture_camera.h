#pragma once
// The base of the cameras that read a device or a file on a capture thread of their own: the
// frame slot, the live flag, the stream's signals and the thread's start and stop. A camera
// built on it only opens its source, runs its capture loop and closes the source.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/camera/camera_source.h"
#include "monitor/camera/frame_slot.h"

namespace trellan {

class CaptureCamera : public CameraSource {
public:
    ~CaptureCamera() override;
    CaptureCamera(const CaptureCamera&) = delete;
    CaptureCamera& operator=(const CaptureCamera&) = delete;

    Result<void> start(const std::optional<std::string>& deviceId) final;
    void stop() final;
    std::uint64_t frameCounter() const final { return m_slot->counter(); }
    bool isLive() const final { return m_live.load(); }
    void setEvents(CameraEvents events) final { m_events = std::move(events); }
    bool isFrameReady() const final { return m_live && m_slot->counter() > 0; }
    std::shared_ptr<const Image> currentFrame() const final { return m_slot->newest().image; }
    CameraFrame newestFrame() const final { return m_slot->newest(); }
    std::string name() const final;
    std::shared_ptr<const FrameSlot> frameSlot() const final { return m_slot; }

protected:
    CaptureCamera();
    // Every subclass calls stop() in its own destructor, so the loop never outlives it.

    // Opens the source on the caller's thread; it may deliver a first frame. On success the
    // capture thread starts and runs capture(); `name` is what the user knows the source by.
    virtual Result<void> open(const std::optional<std::string>& deviceId, std::string& name) = 0;
    // The capture thread's body: deliver frames until stopRequested() or the source ends
    // (then call endStream() and return).
    virtual void capture() = 0;
    // Releases the source once the thread has ended.
    virtual void close() = 0;

    void deliver(const std::uint8_t* bgr, int width, int height, std::size_t stride);
    bool stopRequested() const { return m_stopping.load(); }
    // Waits until `deadline` or a stop request; true when a stop was requested.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    void endStream();
    void signalMuted();
    void signalUnmuted();

private:
    std::shared_ptr<FrameSlot> m_slot;
    CameraEvents m_events;
    std::atomic<bool> m_live{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;  // written before the thread starts, read-only afterwards
    std::thread m_thread;
};

}  // namespace trellan

/*
 * Runs the shared lifecycle of a camera with its own capture thread. start opens the source on the
 * caller's thread and only then launches capture(). stop sets the stop flag, wakes any waitUntil,
 * joins the thread, and then closes the source and empties the slot. Frames reach readers through
 * the slot.
 */
#include "monitor/camera/capture_camera.h"

namespace trellan {

CaptureCamera::CaptureCamera() : m_slot(std::make_shared<FrameSlot>()) {}

CaptureCamera::~CaptureCamera() = default;

Result<void> CaptureCamera::start(const std::optional<std::string>& deviceId) {
    // Refused while a thread is still joinable or the stream is live, even after the stream has
    // ended and until stop() joins it.
    if (m_thread.joinable() || m_live) {
        return unexpected("camera", "the stream was already started");
    }
    std::string name;
    // A failed open leaves the flags unchanged and starts no thread.
    if (auto opened = open(deviceId, name); !opened) return opened;
    m_name = std::move(name);
    m_stopping = false;
    m_live = true;
    m_thread = std::thread([this] { capture(); });
    return {};
}

void CaptureCamera::stop() {
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex keeps a waitUntil that is between its check and its
        // sleep from missing the notify.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_live = false;
    // close runs only after the join, so the loop never touches a closed source.
    close();
    m_slot->clear();
}

std::string CaptureCamera::name() const {
    return m_name;
}

void CaptureCamera::deliver(const std::uint8_t* bgr, int width, int height, std::size_t stride) {
    const double nowMs = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    m_slot->publish(bgr, width, height, stride, nowMs);
}

bool CaptureCamera::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_wake.wait_until(lock, deadline, [this] { return m_stopping.load(); });
}

void CaptureCamera::endStream() {
    // Live is cleared before the signal, so a handler that checks isLive already sees the end.
    m_live = false;
    if (m_events.ended) m_events.ended();
}

void CaptureCamera::signalMuted() {
    if (m_events.muted) m_events.muted();
}

void CaptureCamera::signalUnmuted() {
    if (m_events.unmuted) m_events.unmuted();
}

}  // namespace trellan

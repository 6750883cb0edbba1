#pragma once
// The newest frame of a capture thread, handed to readers on other threads by a shared
// pointer swap, with its number and capture time. A frame's pixels go back to a small pool
// when its last reader lets go, so a steady stream does not allocate frame buffers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/landmarker.h"

namespace trellan {

// One delivered frame: the picture (shared, immutable), its number in the stream (1 for the
// first) and when it was captured (steady clock, ms). An empty frame has no image and number 0.
struct CameraFrame {
    std::shared_ptr<const Image> image;
    std::uint64_t number = 0;
    double timeMs = 0;
};

class FrameSlot {
public:
    FrameSlot();
    // Copies a BGR picture in (rows of `stride` bytes) as the newest frame and counts it.
    void publish(const std::uint8_t* bgr, int width, int height, std::size_t stride, double timeMs);
    // The newest frame with its number and time, taken together. Any thread.
    CameraFrame newest() const;
    std::uint64_t counter() const { return m_counter.load(std::memory_order_acquire); }
    void clear();

private:
    // Buffers whose readers have all let go. Returned under the pool's lock, so the capture
    // thread never refills a buffer before every reader is done with it.
    struct Pool {
        std::mutex mutex;
        std::vector<std::unique_ptr<Image>> free;
    };

    std::shared_ptr<Pool> m_pool;
    mutable std::mutex m_mutex;
    CameraFrame m_newest;
    std::atomic<std::uint64_t> m_counter{0};
};

// The newest frame of whichever camera is in use, for readers on other threads (the live view,
// the nudge window's snapshot). The camera keeper points it at each new stream's slot.
class FrameFeed {
public:
    // Empty without a camera. Any thread.
    CameraFrame newest() const;
    // Null: no camera.
    void follow(std::shared_ptr<const FrameSlot> slot);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const FrameSlot> m_slot;
};

}  // namespace trellan

/*
 * Passes the newest frame from a capture thread to readers on other threads. publish copies each
 * frame into a buffer reused from a small pool. It wraps the buffer in a shared_ptr whose deleter
 * returns it to the pool, then swaps it in as the newest frame under the slot's lock with the next
 * number. FrameFeed lets readers follow whichever slot the current stream has and switches slots
 * under its own lock.
 */
#include "monitor/camera/frame_slot.h"

#include <cstring>
#include <utility>

namespace trellan {

namespace {

// A frame held by the slot and by a reader or two at most: more buffers than that are never
// needed.
constexpr std::size_t kPoolSize = 4;

}  // namespace

FrameSlot::FrameSlot() : m_pool(std::make_shared<Pool>()) {}

void FrameSlot::publish(const std::uint8_t* bgr, int width, int height, std::size_t stride,
                        double timeMs) {
    std::unique_ptr<Image> frame;
    {
        std::lock_guard lock(m_pool->mutex);
        if (!m_pool->free.empty()) {
            frame = std::move(m_pool->free.back());
            m_pool->free.pop_back();
        }
    }
    // An empty pool means a fresh buffer; the pool only fills as published frames are let go.
    if (!frame) frame = std::make_unique<Image>();
    frame->width = width;
    frame->height = height;
    // Rows are stored packed: width 640 gives 1920 bytes per row whatever padding the source
    // stride carries.
    frame->stride = width * 3;
    frame->format = PixelFormat::Bgr8;
    const auto rowBytes = static_cast<std::size_t>(frame->stride);
    frame->pixels.resize(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        std::memcpy(frame->pixels.data() + static_cast<std::size_t>(row) * rowBytes,
                    bgr + static_cast<std::size_t>(row) * stride, rowBytes);
    }
    std::weak_ptr<Pool> pool = m_pool;
    // The deleter holds the pool weakly: once the slot and its pool are gone, a returned buffer is
    // simply freed.
    std::shared_ptr<const Image> shared(frame.release(), [pool](const Image* done) {
        std::unique_ptr<Image> buffer(const_cast<Image*>(done));
        if (auto alive = pool.lock()) {
            std::lock_guard lock(alive->mutex);
            // At most kPoolSize buffers are kept free; any more are freed.
            if (alive->free.size() < kPoolSize) alive->free.push_back(std::move(buffer));
        }
    });
    CameraFrame previous;
    {
        std::lock_guard lock(m_mutex);
        // Numbers start at 1, so a counter of 0 means nothing was published; number and frame
        // change together under the lock.
        const std::uint64_t number = m_counter.load(std::memory_order_relaxed) + 1;
        previous = std::exchange(m_newest, CameraFrame{std::move(shared), number, timeMs});
        m_counter.store(number, std::memory_order_release);
    }
    // `previous` lets go here, outside the slot's lock; its buffer returns to the pool once
    // its last reader is done.
}

CameraFrame FrameSlot::newest() const {
    std::lock_guard lock(m_mutex);
    return m_newest;
}

void FrameSlot::clear() {
    CameraFrame previous;
    {
        std::lock_guard lock(m_mutex);
        // The number is kept while the image goes, so a later position never repeats an earlier
        // one.
        previous = std::exchange(m_newest, CameraFrame{nullptr, m_newest.number, 0});
    }
    std::lock_guard lock(m_pool->mutex);
    m_pool->free.clear();
}

CameraFrame FrameFeed::newest() const {
    std::shared_ptr<const FrameSlot> slot;
    {
        std::lock_guard lock(m_mutex);
        slot = m_slot;
    }
    // Without a slot to follow, readers get an empty frame.
    return slot ? slot->newest() : CameraFrame{};
}

void FrameFeed::follow(std::shared_ptr<const FrameSlot> slot) {
    std::lock_guard lock(m_mutex);
    m_slot = std::move(slot);
}

}  // namespace trellan

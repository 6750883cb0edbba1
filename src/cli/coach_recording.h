#pragma once
// The recording that `trellan-cli coach` plays: a video or a stream of frame lines, shown
// to the monitor as a camera whose picture is the frame due at the clock's time, and, for a
// stream, landmarkers that give back its recorded landmarks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/frame_io.h"
#include "engine/landmarker.h"
#include "monitor/camera/camera_source.h"
#include "vision/frame_reader.h"

namespace trellan::cli {

// What the camera shows at a moment of the recording's time.
class Timeline {
public:
    virtual ~Timeline() = default;
    // Moves to `timeMs`; false once the recording has ended before it.
    virtual bool showAt(double timeMs) = 0;
    // 1-based number of the frame shown; 0 before the first.
    virtual std::uint64_t position() const = 0;
    virtual std::shared_ptr<const Image> image() const = 0;
    // Where the clock starts.
    virtual double startMs() const = 0;
    // When the next frame not yet shown is due; none after the last.
    virtual std::optional<double> nextFrameMs() const = 0;
    // Why the recording ended before its end, if it did.
    virtual std::optional<Error> failure() const { return std::nullopt; }
};

// A video decoded in order as its time is reached.
class VideoTimeline final : public Timeline {
public:
    // `path` names the video in messages.
    static Result<std::unique_ptr<VideoTimeline>> open(
        Result<std::unique_ptr<vision::VideoReader>> reader, const std::string& path);

    bool showAt(double timeMs) override;
    std::uint64_t position() const override { return m_position; }
    std::shared_ptr<const Image> image() const override { return m_shown; }
    double startMs() const override { return 0; }
    std::optional<double> nextFrameMs() const override {
        return m_ahead ? std::optional<double>(m_ahead->timeMs) : std::nullopt;
    }
    std::optional<Error> failure() const override { return m_failure; }

private:
    explicit VideoTimeline(std::unique_ptr<vision::VideoReader> reader)
        : m_reader(std::move(reader)) {}
    Result<void> readAhead();

    std::unique_ptr<vision::VideoReader> m_reader;
    std::optional<vision::VideoReader::Frame> m_ahead;
    std::shared_ptr<const Image> m_shown;
    double m_lastTimeMs = 0;
    std::uint64_t m_position = 0;
    std::optional<Error> m_failure;
};

// A recorded stream of frame lines; the landmarkers read the landmarks of the frame shown.
class FramesTimeline final : public Timeline {
public:
    // Errors: the stream's own, or "shape" when it has no frames or its times do not
    // increase.
    static Result<std::unique_ptr<FramesTimeline>> read(const std::string& path);

    bool showAt(double timeMs) override {
        while (m_next < m_frames.size() && m_frames[m_next].timeMs <= timeMs) ++m_next;
        return timeMs <= m_frames.back().timeMs;
    }
    std::uint64_t position() const override { return m_next; }
    std::shared_ptr<const Image> image() const override { return m_next > 0 ? m_picture : nullptr; }
    double startMs() const override { return m_frames.front().timeMs; }
    std::optional<double> nextFrameMs() const override {
        return m_next < m_frames.size() ? std::optional<double>(m_frames[m_next].timeMs)
                                        : std::nullopt;
    }

    // The frame shown now, or null before the first.
    const FrameRecord* current() const { return m_next > 0 ? &m_frames[m_next - 1] : nullptr; }

private:
    FramesTimeline();

    std::vector<FrameRecord> m_frames;
    std::size_t m_next = 0;
    std::shared_ptr<const Image> m_picture;
};

// One camera stream over the timeline; a reconnect makes another over the same timeline.
class TimelineCamera final : public CameraSource {
public:
    explicit TimelineCamera(const Timeline& timeline) : m_timeline(timeline) {}
    Result<void> start(const std::optional<std::string>&) override {
        m_live = true;
        return {};
    }
    void stop() override { m_live = false; }
    std::uint64_t frameCounter() const override { return m_timeline.position(); }
    bool isLive() const override { return m_live; }
    void setEvents(CameraEvents) override {}
    bool isFrameReady() const override { return m_live && m_timeline.position() > 0; }
    std::shared_ptr<const Image> currentFrame() const override {
        return isFrameReady() ? m_timeline.image() : nullptr;
    }

private:
    const Timeline& m_timeline;
    bool m_live = false;
};

class RecordedPose final : public PoseLandmarker {
public:
    explicit RecordedPose(const FramesTimeline& timeline) : m_timeline(timeline) {}
    Result<std::optional<PoseFrame>> detect(const Image&, double) override {
        const FrameRecord* frame = m_timeline.current();
        return frame ? frame->pose : std::nullopt;
    }

private:
    const FramesTimeline& m_timeline;
};

class RecordedFace final : public FaceLandmarker {
public:
    explicit RecordedFace(const FramesTimeline& timeline) : m_timeline(timeline) {}
    Result<std::optional<FaceDetection>> detect(const Image&, double) override {
        const FrameRecord* frame = m_timeline.current();
        return frame ? frame->face : std::nullopt;
    }

private:
    const FramesTimeline& m_timeline;
};

}  // namespace trellan::cli

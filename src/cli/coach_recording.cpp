#include "cli/coach_recording.h"

#include <utility>

namespace trellan::cli {

Result<std::unique_ptr<VideoTimeline>> VideoTimeline::open(
    Result<std::unique_ptr<vision::VideoReader>> reader, const std::string& path) {
    auto timeline = std::unique_ptr<VideoTimeline>(new VideoTimeline(TRY(std::move(reader))));
    TRY(timeline->readAhead());
    if (!timeline->m_ahead) return unexpected("video", path + " has no frames");
    return timeline;
}

bool VideoTimeline::showAt(double timeMs) {
    while (m_ahead && m_ahead->timeMs <= timeMs) {
        m_shown = std::make_shared<const Image>(std::move(m_ahead->image));
        m_lastTimeMs = m_ahead->timeMs;
        ++m_position;
        if (!readAhead()) m_ahead.reset();  // a frame that fails to decode ends the video
    }
    // The last frame stays on screen for one frame period.
    return m_ahead || timeMs < m_lastTimeMs + 1000 / m_reader->fps();
}

Result<void> VideoTimeline::readAhead() {
    auto next = m_reader->next();
    if (!next) {
        // The run goes on with the frames it has; the command reports the stop at the end.
        Error failure = next.error();
        failure.message =
            "the video stopped after " + std::to_string(m_position) + " frames: " + failure.message;
        m_failure = std::move(failure);
        return unexpected(next.error());
    }
    m_ahead = std::move(*next);
    return {};
}

Result<std::unique_ptr<FramesTimeline>> FramesTimeline::read(const std::string& path) {
    auto timeline = std::unique_ptr<FramesTimeline>(new FramesTimeline());
    TRY(forEachFrame(path, [&](std::size_t number, FrameRecord&& frame) -> Result<void> {
        if (!timeline->m_frames.empty() && frame.timeMs <= timeline->m_frames.back().timeMs) {
            return unexpected("shape", "line " + std::to_string(number) +
                                           ": \"t\" must increase from frame to frame");
        }
        timeline->m_frames.push_back(std::move(frame));
        return {};
    }));
    if (timeline->m_frames.empty()) return unexpected("shape", "the stream has no frames");
    return timeline;
}

FramesTimeline::FramesTimeline() {
    // The landmarks come from the record; the picture only has to exist.
    auto picture = std::make_shared<Image>();
    picture->width = picture->height = 1;
    picture->stride = 3;
    picture->pixels.assign(3, 0);
    m_picture = std::move(picture);
}

}  // namespace trellan::cli

#pragma once
// When each frame of a looping, muted clip is shown, free of any toolkit: the onboarding
// slides' player decodes a frame ahead and asks this pacer what to do with it. Times are in
// ms; `nowMs` is any monotonic clock, frame times are the stream's presentation times.

#include <cmath>
#include <limits>

namespace trellan::views {

struct ClipPacingRule {
    // The rate used when a clip states none (the packaged clips are made at 30).
    static constexpr double fallbackFps = 30;
    // A frame this far or further behind its time is not caught up with frame by frame: the
    // clock moves to it instead. A suspended machine or a stalled window would otherwise
    // decode a burst of frames that nobody sees.
    static constexpr double maxLagMs = 250;
};

class ClipPacer {
public:
    // `statedFps` is the clip's own rate; 0, negative or not finite takes the fallback.
    explicit ClipPacer(double statedFps);

    // Playback starts (again) at `nowMs`: the next frame placed is due at once.
    void start(double nowMs);

    enum class Action {
        Wait,  // not due yet: place it again after waitMs
        Show,  // due now
        Drop,  // a whole frame late: skip it, the next one is due already
    };
    struct Decision {
        Action action = Action::Wait;
        double waitMs = 0;  // with Wait: how long until it is due
    };

    // What to do with the decoded frame of presentation time `frameTimeMs` at `nowMs`. A frame
    // without a time (NaN), or with a time not after the previous frame's, follows the
    // previous one by one frame. Show and Drop consume the frame; Wait does not.
    Decision place(double frameTimeMs, double nowMs);

    // The decoder reached the end and starts over: the next frame placed is the first of the
    // next loop, due one frame after the last frame of this one.
    void looped();

    // The length of one frame at the clip's rate.
    double frameMs() const { return m_frameMs; }

private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    double m_frameMs;
    double m_loopStartMs = 0;      // the clock's time of this loop's first frame
    double m_firstTimeMs = kNone;  // that frame's presentation time
    double m_lastTimeMs = kNone;   // the presentation time of the last frame shown or dropped
    double m_nextLoopStartMs = kNone;
};

}  // namespace trellan::views

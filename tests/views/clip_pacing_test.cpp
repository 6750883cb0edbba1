#include "views/rules/clip_pacing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trellan::views {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsTolerance = 1e-9;

struct Shown {
    std::size_t frame;
    double atMs;
};

// Plays a clip of `frameTimesMs` as the player does, on a manual clock that jumps to every
// wait's end: returns the first `count` frames shown and when.
std::vector<Shown> play(ClipPacer& pacer, const std::vector<double>& frameTimesMs, double startMs,
                        std::size_t count) {
    std::vector<Shown> shown;
    double nowMs = startMs;
    pacer.start(nowMs);
    std::size_t i = 0;
    for (int guard = 0; shown.size() < count && guard < 10000; ++guard) {
        if (i == frameTimesMs.size()) {
            pacer.looped();
            i = 0;
        }
        const ClipPacer::Decision d = pacer.place(frameTimesMs[i], nowMs);
        switch (d.action) {
            case ClipPacer::Action::Wait:
                EXPECT_GT(d.waitMs, 0);
                nowMs += d.waitMs;
                break;
            case ClipPacer::Action::Show:
                shown.push_back({i++, nowMs});
                break;
            case ClipPacer::Action::Drop:
                ++i;
                break;
        }
    }
    return shown;
}

// Frames come at their own times, and the loop's first frame follows the last one by one
// frame: no pause and no jump at the seam.
TEST(ClipPacing, ShowsFramesAtTheirTimesAndLoopsWithoutASeam) {
    struct Case {
        const char* name;
        double fps;
        std::vector<double> timesMs;
        std::vector<Shown> expected;  // from a start at 1000 ms
    };
    const double f30 = 1000.0 / 30;
    const Case cases[] = {
        {"30 fps from zero",
         30,
         {0, f30, 2 * f30},
         {{0, 1000},
          {1, 1000 + f30},
          {2, 1000 + 2 * f30},
          {0, 1000 + 3 * f30},
          {1, 1000 + 4 * f30}}},
        {"a stream that starts late (first frame at 500 ms)",
         25,
         {500, 540, 580},
         {{0, 1000}, {1, 1040}, {2, 1080}, {0, 1120}, {1, 1160}}},
        {"uneven frame times keep their gaps",
         10,
         {0, 100, 350},
         {{0, 1000}, {1, 1100}, {2, 1350}, {0, 1450}, {1, 1550}}},
        {"no times: the stated rate paces them",
         20,
         {kNaN, kNaN, kNaN},
         {{0, 1000}, {1, 1050}, {2, 1100}, {0, 1150}, {1, 1200}}},
        {"no stated rate and no times: 30 a second",
         0,
         {kNaN, kNaN},
         {{0, 1000}, {1, 1000 + f30}, {0, 1000 + 2 * f30}, {1, 1000 + 3 * f30}}},
        {"a rate that is not a number: 30 a second",
         kNaN,
         {0, kNaN},
         {{0, 1000}, {1, 1000 + f30}, {0, 1000 + 2 * f30}}},
        {"times that go back follow the previous frame",
         10,
         {0, 100, 50, 300},
         {{0, 1000}, {1, 1100}, {2, 1200}, {3, 1300}, {0, 1400}}},
        {"a one-frame clip repeats once a frame", 15, {0}, {{0, 1000}, {0, 1000 + 1000.0 / 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPacer pacer(c.fps);
        const std::vector<Shown> got = play(pacer, c.timesMs, 1000, c.expected.size());
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("shown " + std::to_string(i));
            EXPECT_EQ(got[i].frame, c.expected[i].frame);
            EXPECT_NEAR(got[i].atMs, c.expected[i].atMs, kMsTolerance);
        }
    }
}

// A late tick skips the frames whose successors are due already and shows the newest due one;
// within one frame of lateness it shows the frame late rather than skip it.
TEST(ClipPacing, LateFramesAreDroppedUntilTheDueOne) {
    struct Case {
        const char* name;
        double nowMs;                             // when frame 1 is placed; frame 0 was shown at 0
        std::vector<ClipPacer::Action> expected;  // for frames 1, 2, 3, ...
    };
    using A = ClipPacer::Action;
    const Case cases[] = {
        {"on time", 100, {A::Show}},
        {"less than a frame late", 150, {A::Show}},
        {"a whole frame late", 200, {A::Drop, A::Show}},
        {"two and a half frames late", 340, {A::Drop, A::Drop, A::Show}},
        {"at the lag limit: shown, no catching up", 100 + ClipPacingRule::maxLagMs, {A::Show}},
        {"just under the lag limit",
         100 + ClipPacingRule::maxLagMs - 1,
         {A::Drop, A::Drop, A::Show}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPacer pacer(10);  // a frame every 100 ms
        pacer.start(0);
        ASSERT_EQ(pacer.place(0, 0).action, A::Show);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            EXPECT_EQ(pacer.place(100.0 * static_cast<double>(i + 1), c.nowMs).action,
                      c.expected[i]);
        }
    }
}

// After a stall longer than the lag limit the frame at hand is shown at once and the clock
// follows it, instead of racing through the frames it missed.
TEST(ClipPacing, AStallMovesTheClockInsteadOfCatchingUp) {
    ClipPacer pacer(10);
    pacer.start(0);
    ASSERT_EQ(pacer.place(0, 0).action, ClipPacer::Action::Show);
    EXPECT_EQ(pacer.place(100, 100 + ClipPacingRule::maxLagMs).action, ClipPacer::Action::Show);
    const ClipPacer::Decision next = pacer.place(200, 100 + ClipPacingRule::maxLagMs);
    EXPECT_EQ(next.action, ClipPacer::Action::Wait);
    EXPECT_NEAR(next.waitMs, 100, kMsTolerance);
}

// Starting again (the slide shown again, the decoder rewound) shows the next frame at once
// and forgets the old loop, whatever times it had.
TEST(ClipPacing, StartingAgainShowsTheFirstFrameAtOnce) {
    ClipPacer pacer(10);
    const std::vector<Shown> first = play(pacer, {0, 100, 200}, 0, 7);
    ASSERT_EQ(first.size(), 7u);
    pacer.looped();  // a loop end just before the stop must not shift the new start
    pacer.start(50000);
    EXPECT_EQ(pacer.place(0, 50000).action, ClipPacer::Action::Show);
    const ClipPacer::Decision next = pacer.place(100, 50000);
    EXPECT_EQ(next.action, ClipPacer::Action::Wait);
    EXPECT_NEAR(next.waitMs, 100, kMsTolerance);
}

}  // namespace
}  // namespace trellan::views

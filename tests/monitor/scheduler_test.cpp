#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/clock.h"
#include "monitor/manual_scheduler.h"
#include "monitor/monitor_thread.h"

namespace trellan {
namespace {

struct ManualTime : ::testing::Test {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::vector<std::string> log;
    void note(const std::string& what) {
        log.push_back(what + "@" + std::to_string(static_cast<int>(clock.monotonicMs())));
    }
};

TEST_F(ManualTime, TimersRunInDueOrderWithTheClockAtTheirTime) {
    scheduler.schedule(300, [&] { note("c"); });
    scheduler.schedule(100, [&] { note("a"); });
    scheduler.schedule(200, [&] { note("b"); });
    scheduler.advanceTo(250);
    EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@200"}));
    EXPECT_EQ(clock.monotonicMs(), 250);
    scheduler.advanceBy(1000);
    EXPECT_EQ(log.back(), "c@300");
    EXPECT_EQ(clock.monotonicMs(), 1250);
}

TEST_F(ManualTime, TiesRunInOrderOfCreationAndRepeatingTimersKeepTheirPlace) {
    // A repeating timer made first runs before a one-shot made later for the same moment.
    scheduler.scheduleRepeating(300, [&] { note("every300"); });
    scheduler.scheduleRepeating(1000, [&] { note("every1000"); });
    scheduler.schedule(3000, [&] { note("once"); });
    scheduler.advanceTo(3000);
    ASSERT_GE(log.size(), 3u);
    const std::vector<std::string> tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"every300@3000", "every1000@3000", "once@3000"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("every300@3000")), 1);
}

TEST_F(ManualTime, WorkScheduledByARunWithinTheSpanRunsToo) {
    scheduler.schedule(100, [&] {
        note("first");
        scheduler.schedule(50, [&] { note("second"); });
    });
    scheduler.advanceTo(160);
    EXPECT_EQ(log, (std::vector<std::string>{"first@100", "second@150"}));
}

TEST_F(ManualTime, ARepeatingTimerMayCancelItselfAndOthers) {
    TimerId other = scheduler.scheduleRepeating(100, [&] { note("other"); });
    TimerId self = 0;
    int runs = 0;
    self = scheduler.scheduleRepeating(100, [&] {
        if (++runs == 2) {
            scheduler.cancel(self);
            scheduler.cancel(other);
        }
    });
    scheduler.advanceTo(1000);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"other@100", "other@200"}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ManualTime, PostedWorkRunsAtTheNextAdvanceInOrder) {
    scheduler.post([&] { note("one"); });
    scheduler.post([&] { note("two"); });
    EXPECT_TRUE(log.empty());
    scheduler.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"one@0", "two@0"}));
}

TEST_F(ManualTime, ATimerSlotHoldsOneTimerAndCancelsOnReplaceAndDestruction) {
    {
        Timer timer;
        timer.start(scheduler, 100, [&] { note("replaced"); });
        timer.start(scheduler, 200, [&] { note("kept"); });
        EXPECT_TRUE(timer.isActive());
        scheduler.advanceTo(150);
        EXPECT_TRUE(log.empty());
        scheduler.advanceTo(250);
        EXPECT_EQ(log, (std::vector<std::string>{"kept@200"}));
        EXPECT_FALSE(timer.isActive());
        timer.start(scheduler, 100, [&] { note("dropped"); });
    }
    scheduler.advanceBy(1000);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ManualTime, ATimerTaskMayStartItsOwnSlotAgain) {
    Timer timer;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        if (runs < 3) timer.start(scheduler, 150, again);
    };
    timer.start(scheduler, 150, again);
    scheduler.advanceBy(1000);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(ManualTime, AJumpSkipsTimeAsASleepDoesAndTimersKeepWhatWasLeft) {
    constexpr double kFar = 1e12;  // far past anything a tick-by-tick advance could live through
    std::vector<double> ticks;
    std::vector<double> once;
    scheduler.scheduleRepeating(150, [&] { ticks.push_back(clock.monotonicMs()); });
    scheduler.schedule(1000, [&] { once.push_back(clock.monotonicMs()); });
    scheduler.advanceTo(200);  // the tick at 150
    const std::int64_t wallBefore = clock.wallClockMs();
    scheduler.jumpTo(kFar + 200);
    EXPECT_EQ(clock.monotonicMs(), kFar + 200);
    EXPECT_EQ(clock.wallClockMs() - wallBefore, static_cast<std::int64_t>(kFar))
        << "the wall clock moves with the jump, so the day follows";
    EXPECT_EQ(ticks, (std::vector<double>{150})) << "nothing runs for the time skipped";
    scheduler.advanceBy(1000);
    // The tick was 100 ms from due and the one-shot 800 ms when the jump came.
    EXPECT_EQ(ticks, (std::vector<double>{150, kFar + 300, kFar + 450, kFar + 600, kFar + 750,
                                          kFar + 900, kFar + 1050, kFar + 1200}));
    EXPECT_EQ(once, (std::vector<double>{kFar + 1000}));
    scheduler.jumpTo(5);  // backwards: ignored
    EXPECT_EQ(clock.monotonicMs(), kFar + 1200);
}

TEST(ManualClockTest, LocalDateFollowsTheWallClockAndItsOffset) {
    // 2026-03-14 23:59:59.000 UTC.
    const std::int64_t origin = 1773532799000;
    ManualClock utc(origin);
    EXPECT_EQ(utc.localDate(), (LocalDate{2026, 3, 14}));
    utc.setMonotonicMs(1000);
    EXPECT_EQ(utc.localDate(), (LocalDate{2026, 3, 15}));
    EXPECT_EQ(utc.wallClockMs(), origin + 1000);

    ManualClock east(origin, 3600 * 1000);  // UTC+1: already the 15th
    EXPECT_EQ(east.localDate(), (LocalDate{2026, 3, 15}));
}

TEST(ManualClockTest, DatesFromDayCounts) {
    EXPECT_EQ(dateFromDays(0), (LocalDate{1970, 1, 1}));
    EXPECT_EQ(dateFromDays(-1), (LocalDate{1969, 12, 31}));
    EXPECT_EQ(dateFromDays(11016), (LocalDate{2000, 2, 29}));
    EXPECT_EQ(dateFromDays(20526), (LocalDate{2026, 3, 14}));
}

TEST(MonitorThreadTest, PostedWorkRunsOnTheThreadInOrder) {
    MonitorThread thread;
    std::vector<int> order;
    std::promise<std::thread::id> where;
    for (int i = 0; i < 5; ++i) thread.post([&order, i] { order.push_back(i); });
    thread.post([&] { where.set_value(std::this_thread::get_id()); });
    const std::thread::id id = where.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
    thread.invoke([&] { EXPECT_TRUE(thread.isCurrentThread()); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MonitorThreadTest, TimersFireAndCancelledOnesDoNot) {
    MonitorThread thread;
    std::atomic<int> cancelledRuns = 0;
    std::promise<void> fired;
    const TimerId cancelled = thread.schedule(1, [&] { ++cancelledRuns; });
    thread.cancel(cancelled);
    thread.schedule(5, [&] { fired.set_value(); });
    fired.get_future().get();
    // Anything due before the 5 ms timer has run by now.
    thread.invoke([] {});
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(MonitorThreadTest, ARepeatingTimerRepeatsUntilCancelled) {
    MonitorThread thread;
    std::atomic<int> runs = 0;
    std::promise<void> thirdRun;
    TimerId id = 0;
    thread.invoke([&] {
        id = thread.scheduleRepeating(1, [&] {
            if (++runs == 3) {
                thread.cancel(id);
                thirdRun.set_value();
            }
        });
    });
    thirdRun.get_future().get();
    thread.invoke([] {});
    EXPECT_EQ(runs, 3);
}

TEST(MonitorThreadTest, StopDropsQueuedWorkAndLaterWork) {
    auto thread = std::make_unique<MonitorThread>();
    std::atomic<int> runs = 0;
    thread->schedule(60'000, [&] { ++runs; });
    thread->stop();
    thread->post([&] { ++runs; });
    thread->invoke([&] { ++runs; });  // returns without running
    thread.reset();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace trellan

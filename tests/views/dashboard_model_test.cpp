/*
 * Checks the dashboard model that turns a monitor snapshot into the page's figures: today's ring
 * and totals, the split bars and ticks, the trend and the flagged issues. The model works these
 * out only between opened() and closed(), and emits changed each time it does; setSnapshot while
 * closed emits nothing. Its clock is passed in, so day keys and weekday labels stay fixed. The
 * range selectors go back to their starting values on every reopening.
 */
#include "views/models/dashboard_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantList>

namespace trellan::views {
namespace {

// Noon of a local calendar day, whatever the zone: the day keys below are built from it.
std::int64_t noonOf(int y, int m, int d) {
    // mktime reads the fields as local time, and tm_isdst -1 lets it decide whether summer time
    // applies. The seconds are then turned into the milliseconds that dayKeyAt and the model's
    // clock take.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t)) * 1000;
}

// Wraps a history and today's totals in a snapshot. The history is shared as const, in the form
// the model receives it.
std::shared_ptr<const MonitorSnapshot> snapshotWith(ActivityHistory history, DayActivity today,
                                                    std::string todayKey) {
    auto s = std::make_shared<MonitorSnapshot>();
    s->history = std::make_shared<const ActivityHistory>(std::move(history));
    s->today = TodayTotals{std::move(todayKey), std::move(today)};
    return s;
}

TEST(DashboardModel, WorksOutThePageOnlyWhileOpen) {
    const std::int64_t now = noonOf(2026, 3, 4);
    DashboardModel model([now] { return now; });
    QSignalSpy changed(&model, &DashboardModel::changed);

    // Worked figures: a score sum of 7050 over 100 readings averages 70.5. 90 of 120 active
    // minutes are good, which is 75%. 3900 slouch seconds are 65 minutes, shown as 1h 5m.
    DayActivity today = emptyDayActivity();
    today.goodSeconds = 90 * 60;
    today.poorSeconds = 30 * 60;
    today.scoreSum = 7050;
    today.scoreCount = 100;
    today.alertCount = 3;
    today.componentBadSeconds[Metric::Slouch] = 3900;
    const std::string key = dayKeyAt(now);
    model.setSnapshot(snapshotWith({{key, today}}, today, key));
    EXPECT_EQ(changed.count(), 0);  // closed: nothing worked out

    model.opened();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(model.today().averageScore, 71);  // 70.5 rounds up
    EXPECT_EQ(model.today().goodPercent, 75);
    EXPECT_EQ(model.today().activeTime, "2h 0m");
    EXPECT_EQ(model.today().nudges, "3");
    // "7d": seven days, today last, on a 120 minute scale.
    const QList<BarView>& bars = model.split().bars;
    // Split range 1, the starting one, gives seven days with today's bar last, labelled with its
    // weekday.
    ASSERT_EQ(bars.size(), 7);
    EXPECT_EQ(bars.last().label, "Wed");
    // Today: 90 min good under 30 min poor on a 120 minute scale.
    EXPECT_DOUBLE_EQ(bars.last().good, 0.75);
    EXPECT_DOUBLE_EQ(bars.last().poor, 0.25);
    EXPECT_TRUE(bars.last().poorRounded);
    EXPECT_FALSE(bars.last().goodRounded);
    EXPECT_EQ(bars.first().good + bars.first().poor, 0);
    const QList<TickView>& ticks = model.split().ticks;
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_EQ(ticks.first().text, "120m");
    EXPECT_TRUE(model.split().message.isEmpty());
    ASSERT_FALSE(model.issues().items.isEmpty());
    EXPECT_EQ(model.issues().items.first().label, "Slouching");
    EXPECT_EQ(model.issues().caption, "1h 5m flagged over the last 7d");
    EXPECT_TRUE(model.trend().hasAverage);
    EXPECT_EQ(model.trend().average, 71);

    // Range 0 is a single day, and the issues caption follows the split range. Trend range 1 gives
    // seven points.
    model.chooseSplitRange(0);
    EXPECT_EQ(model.split().bars.size(), 1);
    EXPECT_EQ(model.issues().caption, "1h 5m flagged over the last day");
    model.chooseTrendRange(1);
    EXPECT_EQ(model.trend().points.size(), 7);

    // Reopened: the selectors start over.
    model.closed();
    // After closed() a new snapshot emits nothing; the figures are worked out again only on the
    // next opened().
    const int before = changed.count();
    model.setSnapshot(snapshotWith({}, emptyDayActivity(), key));
    EXPECT_EQ(changed.count(), before);
    model.opened();
    // Split range 1 and trend range 2 are where the selectors start.
    EXPECT_EQ(model.splitRange(), 1);
    EXPECT_EQ(model.trendRange(), 2);
}

// Stored counters as a damaged day holds them: every figure is a number in its range.
TEST(DashboardModel, DamagedCountersGiveFiguresInTheirRange) {
    const std::int64_t now = noonOf(2026, 3, 4);
    const std::string key = dayKeyAt(now);
    struct Case {
        const char* name;
        double good;
        double alerts;
        int goodPercent;
        qlonglong nudges;
    };
    // 1e308 alerts come out capped at 10^18. 3e9 is past an int's range and is still shown in
    // full. The smallest positive double of good seconds, with no poor seconds, counts as all
    // good.
    const Case cases[] = {
        {"1e308 nudges", 60, 1e308, 100, 1'000'000'000'000'000},
        {"3e9 nudges, past an int", 60, 3e9, 100, 3'000'000'000},
        {"5e-324 good seconds", 5e-324, 0, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardModel model([now] { return now; });
        DayActivity today = emptyDayActivity();
        today.goodSeconds = c.good;
        today.alertCount = c.alerts;
        model.setSnapshot(snapshotWith({{key, today}}, today, key));
        model.opened();
        EXPECT_EQ(model.today().goodPercent, c.goodPercent);
        EXPECT_EQ(model.today().poorPercent, 100 - c.goodPercent);
        EXPECT_EQ(model.today().nudges, QString::number(c.nudges));
    }
}

TEST(DashboardModel, AnEmptyHistoryShowsTheEmptyTexts) {
    DashboardModel model([] { return noonOf(2026, 3, 4); });
    // With no snapshot at all, every section falls back to its empty text and the ring is marked
    // empty.
    model.opened();  // no snapshot yet
    EXPECT_TRUE(model.today().ringEmpty);
    EXPECT_EQ(model.today().activeTime, "—");
    EXPECT_EQ(model.split().message, "No activity tracked yet");
    EXPECT_EQ(model.trend().message, "No score history yet");
    EXPECT_FALSE(model.trend().hasAverage);
    EXPECT_TRUE(model.trend().line.isEmpty());
    EXPECT_TRUE(model.issues().caption.isEmpty());
    EXPECT_TRUE(model.issues().message.startsWith("Nothing stands out yet"));
}

}  // namespace
}  // namespace trellan::views

/*
 * Checks nudgeStep frame by frame on a 150 ms grid: a bad-posture spell must last 10 s and contain
 * a bad row before a nudge is raised, recoveries under 3 s keep the spell, a warning clears only
 * above threshold plus five, and a fix within a minute counts as heeded. Driver feeds each
 * result's state back into the next step and adds resolved outcomes to its rules, as a caller
 * tallying a day would, so cooldowns that depend on the ignore rate follow. Other cases cover
 * effectiveCooldownMs directly, as well as muting and the clearWarning and clearPoorTimers
 * helpers.
 */
#include "monitor/nudge_policy.h"

#include <vector>

#include <gtest/gtest.h>

#include <limits>

namespace trellan {
namespace {

// Sets every metric to the same value so a test can then lower just one.
MetricScores metrics(double value) {
    MetricScores s;
    for (Metric m : kMetrics) s[m] = value;
    return s;
}

// A poor frame whose head row is clearly bad.
NudgeFrame poor(double t, int score = 60) {
    // Score 60 is under the threshold of 65, and the first row, 55, is the row below it.
    MetricScores m = metrics(90);
    m[Metric::HeadForward] = 40;
    return {score, {55, 90, 90}, m, t};
}
NudgeFrame good(double t, int score = 90) {
    // Score 90 and every row at 95 sit above threshold plus five, so a good frame clears a warning
    // at once.
    return {score, {95, 95, 95}, metrics(95), t};
}

// Drives frames every 150 ms and records when nudges were raised and fixed.
struct Driver {
    NudgeState state;
    NudgeRules rules;
    std::vector<double> raisedAt;
    std::vector<double> fixedAt;
    std::vector<bool> outcomes;

    // Counting each resolution into rules makes the cooldown of later nudges depend on what
    // happened before, as it would during a day.
    NudgeEvent step(const NudgeFrame& frame) {
        const NudgeStepResult r = nudgeStep(state, frame, rules);
        state = r.state;
        if (r.event == NudgeEvent::Raised) raisedAt.push_back(frame.nowMs);
        if (r.event == NudgeEvent::Fixed) fixedAt.push_back(frame.nowMs);
        if (r.resolvedHeeded) {
            outcomes.push_back(*r.resolvedHeeded);
            if (*r.resolvedHeeded)
                ++rules.heededToday;
            else
                ++rules.ignoredToday;
        }
        return r.event;
    }
    template <class Make>
    void run(double from, double to, Make make) {
        // Frames run at from, from + 150, … strictly below to; the epsilon absorbs rounding.
        // run(0, 10200) ends at 10050, 68 frames.
        for (double t = from; t < to - 1e-9; t += 150) step(make(t));
    }
};

TEST(NudgePolicy, ANudgeComesAfterTheDelayWhenARowIsBad) {
    Driver d;
    d.run(0, 10200, [](double t) { return poor(t); });
    // Poor since 0; the first frame 10 s later is at 10050.
    ASSERT_EQ(d.raisedAt, std::vector<double>{10050});
    EXPECT_TRUE(d.state.warningActive);
    EXPECT_EQ(d.state.warningMessage, "A little closer than usual");
    EXPECT_EQ(d.state.pendingNudgeAt, 10050);
    EXPECT_EQ(d.state.lastNudgeAt, 10050);
    EXPECT_FALSE(d.state.poorSince);
}

TEST(NudgePolicy, NoBadRowMeansNoNudgeAndTheSpellStartsOver) {
    Driver d;
    // Threshold 65, score 60, every row 66 or more.
    d.run(0, 30000, [](double t) { return NudgeFrame{60, {66, 70, 80}, metrics(70), t}; });
    EXPECT_TRUE(d.raisedAt.empty());
    // Decisions at 10050 and 20250 restarted the spell; the next one starts at 20400.
    EXPECT_EQ(d.state.poorSince, 20400);
}

TEST(NudgePolicy, ARecoveryUnder3sKeepsTheSpell) {
    Driver d;
    d.run(0, 6000, [](double t) { return poor(t); });
    d.run(6000, 9000, [](double t) { return good(t); });  // the last good frame at 8850
    // The good frames run from 6000 to 8850, 2850 ms, just under the 3 s that would end the spell.
    d.run(9000, 12000, [](double t) { return poor(t); });
    // The spell began at 0, so the nudge comes 10 s after the first drop.
    ASSERT_EQ(d.raisedAt.size(), 1u);
    EXPECT_EQ(d.raisedAt[0], 10050);
}

TEST(NudgePolicy, ARecoveryOf3sDropsTheSpell) {
    Driver d;
    d.run(0, 6000, [](double t) { return poor(t); });
    d.run(6000, 9150, [](double t) { return good(t); });  // 6000 .. 9000: 3000 ms
    EXPECT_FALSE(d.state.poorSince);
    d.run(9150, 20000, [](double t) { return poor(t); });
    ASSERT_EQ(d.raisedAt.size(), 1u);
    EXPECT_EQ(d.raisedAt[0], 19200);  // 9150 + 10 s, on the 150 ms grid
}

TEST(NudgePolicy, AWarningClearsOnlyAboveThresholdPlusFive) {
    Driver d;
    d.run(0, 10200, [](double t) { return poor(t); });
    ASSERT_TRUE(d.state.warningActive);
    // 70 equals threshold plus five, which is not above it; 71 is the first score that clears.
    EXPECT_EQ(d.step(good(11000, 70)), NudgeEvent::None);
    EXPECT_TRUE(d.state.warningActive);
    EXPECT_EQ(d.step(good(11150, 71)), NudgeEvent::Fixed);
    EXPECT_FALSE(d.state.warningActive);
    EXPECT_FALSE(d.state.pendingNudgeAt);
}

TEST(NudgePolicy, FixedWithinAMinuteIsHeededLaterIgnored) {
    struct Case {
        const char* name;
        double fixedAfterMs;
        bool heeded;
    };
    // The minute is inclusive: a fix at exactly 60000 ms counts as heeded, 100 ms more as ignored.
    const Case cases[] = {
        {"fixed after 60 s", 60000, true},
        {"fixed after 60.1 s", 60100, false},
        {"fixed at once", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NudgeState raised;
        raised.warningActive = true;
        raised.pendingNudgeAt = 1000;
        raised.lastNudgeAt = 1000;
        const NudgeStepResult r = nudgeStep(raised, good(1000 + c.fixedAfterMs), NudgeRules{});
        EXPECT_EQ(r.event, NudgeEvent::Fixed);
        ASSERT_TRUE(r.resolvedHeeded);
        EXPECT_EQ(*r.resolvedHeeded, c.heeded);
    }
}

TEST(NudgePolicy, AWarningStaysUpWithoutRepeatingHoweverLongThePostureStaysPoor) {
    Driver d;
    // Ten minutes, 4000 poor frames, and still exactly one raise.
    d.run(0, 600000, [](double t) { return poor(t); });
    EXPECT_EQ(d.raisedAt.size(), 1u);
    EXPECT_TRUE(d.state.warningActive);
}

constexpr int kIntMax = std::numeric_limits<int>::max();

TEST(NudgePolicy, TheCooldownGrowsWithTheIgnoreRate) {
    struct Case {
        const char* name;
        double cooldownSec;
        int heeded;
        int ignored;
        double expectedMs;
    };
    // The expected values fit base × (1 + 2 × ignored / (heeded + ignored)) once at least three
    // nudges are resolved: 30 × (1 + 2/3) = 50 s, and with all ignored the factor is 3.
    const Case cases[] = {
        {"2 heeded, 1 ignored: a third", 30, 2, 1, 50000},
        {"fewer than 3 resolved", 30, 0, 2, 30000},
        {"half ignored", 30, 2, 2, 60000},
        {"all ignored: three times", 30, 0, 3, 90000},
        {"capped at three times", 60, 0, 9, 180000},
        {"nothing resolved", 15, 0, 0, 15000},
        // Counts from a damaged stored day, held at an int's limit: their sum must not wrap.
        {"both counts at an int's limit", 30, kIntMax, kIntMax, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(effectiveCooldownMs(c.cooldownSec, c.heeded, c.ignored), c.expectedMs);
    }
}

TEST(NudgePolicy, ASpellEndingInCooldownIsDropped) {
    Driver d;
    d.rules.heededToday = 2;
    d.rules.ignoredToday = 1;  // cooldown 50 s
    d.run(0, 10200, [](double t) { return poor(t); });
    ASSERT_EQ(d.raisedAt, std::vector<double>{10050});
    d.run(10200, 12000, [](double t) { return good(t); });  // fixed at 10200, heeded
    // 40 s after the nudge the next spell's delay is over, but the cooldown holds it back.
    d.run(12000, 60000, [](double t) { return poor(t); });
    // The ignore rate is now 1/4 (3 heeded, 1 ignored): 45 s from 10050 ends at 55050. Each
    // spell takes 68 frames (10200 ms): decisions at 22050, 32250, 42450 and 52650 fall in
    // the cooldown, the one at 62850 raises.
    EXPECT_EQ(d.raisedAt.size(), 1u);
    // The spell that began at 52650 decides at 62850, after the cooldown ends at 55050, so it
    // raises.
    d.run(60000, 63000, [](double t) { return poor(t); });
    ASSERT_EQ(d.raisedAt.size(), 2u);
    EXPECT_EQ(d.raisedAt[1], 62850);
}

TEST(NudgePolicy, MutedOrSwitchedOffRaisesNothingButAWarningStillClears) {
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "alerts off");
        Driver d;
        d.rules.muted = muted;
        // alertsEnabled follows muted, so each pass has exactly one cause: muted with alerts on,
        // then unmuted with alerts off.
        d.rules.alertsEnabled = muted;
        d.run(0, 30000, [](double t) { return poor(t); });
        EXPECT_TRUE(d.raisedAt.empty());

        Driver up;
        up.run(0, 10200, [](double t) { return poor(t); });
        up.rules.muted = muted;
        up.rules.alertsEnabled = muted;
        // The warning was raised under the default rules; switching off afterwards must still let
        // a good frame clear it.
        EXPECT_EQ(up.step(good(11000)), NudgeEvent::Fixed);
    }
}

TEST(NudgePolicy, ACalibrationLowersTheWarningAndTheNextNudgeCountsTheOldOneIgnored) {
    Driver d;
    d.run(0, 10200, [](double t) { return poor(t); });
    d.state = clearPoorTimers(clearWarning(d.state));
    EXPECT_FALSE(d.state.warningActive);
    EXPECT_EQ(d.state.pendingNudgeAt, 10050) << "a lowered warning stays pending";
    // The new spell starts at 50000 and raises at 60050; only that raise resolves the nudge from
    // 10050, as ignored.
    d.run(50000, 60100, [](double t) { return poor(t); });
    ASSERT_EQ(d.raisedAt.size(), 2u);
    EXPECT_EQ(d.outcomes, std::vector<bool>{false});
    EXPECT_EQ(d.state.pendingNudgeAt, d.raisedAt[1]);
}

TEST(NudgePolicy, ClearingThePoorTimersEndsTheSpell) {
    Driver d;
    d.run(0, 9000, [](double t) { return poor(t); });
    d.state = clearPoorTimers(d.state);
    // The last poor frame before the clear was at 8850, short of a raise; the new spell from 9000
    // runs only to 11850, under the 10 s delay.
    d.run(9000, 12000, [](double t) { return poor(t); });
    EXPECT_TRUE(d.raisedAt.empty());
    EXPECT_EQ(d.state.poorSince, 9000);
}

}  // namespace
}  // namespace trellan

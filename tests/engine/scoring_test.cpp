#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/geometry.h"
#include "engine/scoring.h"
#include "test_frames.h"

namespace trellan {
namespace {

constexpr double kTol = 1e-9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Scoring, ScoreCurveBoundaries) {
    struct Case {
        const char* name;
        double v, expected;
    } cases[] = {
        {"at tolerance", 0.06, 100},   {"at limit", 0.4, 0},
        {"halfway", 0.23, 50},         {"beyond limit", 0.9, 0},
        {"negative value", -0.5, 100}, {"just above tolerance", 0.0634, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(scoreCurve(c.v, 0.06, 0.4), c.expected, kTol);
    }
}

TEST(Scoring, PersonalizedRangeFromSlouchAndSigma) {
    struct Case {
        const char* name;
        Metric metric;
        std::optional<double> slouchDev, sigma;
        double scale, tolerance, limit;
    } cases[] = {
        {"slouch 0.3 becomes limit", Metric::Slouch, 0.3, {}, 1, 0.075, 0.3},
        {"slouch 0.05 raised to floor", Metric::Slouch, 0.05, {}, 1, 0.05, 0.1},
        {"slouch 0.5 lowered to ceiling", Metric::Slouch, 0.5, {}, 1, 0.075, 0.3},
        {"sigma 0.04 widens tolerance", Metric::Slouch, {}, 0.04, 1, 0.11, 0.2},
        {"sigma 0.07 capped at 0.8 limit", Metric::Slouch, {}, 0.07, 1, 0.16, 0.2},
        {"both, then scaled", Metric::Slouch, 0.3, 0.04, 1.35, 0.11 * 1.35, 0.3 * 1.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Baseline b;
        if (c.slouchDev) {
            b.slouchDev = MetricMap{};
            (*b.slouchDev)[c.metric] = c.slouchDev;
        }
        if (c.sigma) {
            b.sigma = MetricMap{};
            (*b.sigma)[c.metric] = c.sigma;
        }
        const MetricTuning r = personalizedRange(c.metric, &b, c.scale);
        EXPECT_NEAR(r.tolerance, c.tolerance, kTol);
        EXPECT_NEAR(r.limit, c.limit, kTol);
    }
}

// Without a usable personal value every metric scores against its own table entry, scaled by
// the strictness; zero, negative and NaN values count as none.
TEST(Scoring, WithoutPersonalValuesTheRangeIsTheTablesScaled) {
    struct Case {
        const char* name;
        bool baseline;
        std::optional<double> slouchDev, sigma;
    };
    const Case cases[] = {
        {"no baseline", false, {}, {}}, {"empty baseline", true, {}, {}},
        {"slouch zero", true, 0.0, {}}, {"slouch negative", true, -0.3, {}},
        {"sigma zero", true, {}, 0.0},  {"sigma NaN", true, {}, kNaN},
    };
    for (const Case& c : cases) {
        for (Metric m : kMetrics) {
            for (double scale : {0.7, 1.0, 1.35}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::string(metricKey(m)) + " x" +
                             std::to_string(scale));
                Baseline b;
                b.slouchDev = MetricMap{};
                (*b.slouchDev)[m] = c.slouchDev;
                b.sigma = MetricMap{};
                (*b.sigma)[m] = c.sigma;
                const MetricTuning r = personalizedRange(m, c.baseline ? &b : nullptr, scale);
                EXPECT_NEAR(r.tolerance, metricInfo(m).tuning.tolerance * scale, kTol);
                EXPECT_NEAR(r.limit, metricInfo(m).tuning.limit * scale, kTol);
            }
        }
    }
}

TEST(Scoring, StrictScaleShrinksBothEnds) {
    const MetricTuning r = personalizedRange(Metric::Slouch, nullptr, 0.7);
    EXPECT_NEAR(scoreCurve(0.1, r.tolerance, r.limit), 38.095238095238095, 1e-9);
    const MetricTuning s = personalizedRange(Metric::Slouch, nullptr, 1);
    EXPECT_NEAR(scoreCurve(0.1, s.tolerance, s.limit), 66.66666666666667, 1e-9);
}

TEST(Scoring, SanitizeToleranceScale) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -1.0, kNaN, inf}) EXPECT_EQ(sanitizeToleranceScale(bad), 1.0);
    EXPECT_EQ(sanitizeToleranceScale(0.7), 0.7);
}

TEST(Scoring, SoftMinFold) {
    EXPECT_EQ(softMin({}), 100);
    const double head[] = {100, 50};
    EXPECT_NEAR(softMin(head), 57.5, kTol);
    const double shoulders[] = {100, 100, 80, 100};
    EXPECT_NEAR(softMin(shoulders), 84.5, kTol);
}

TEST(Scoring, WorkedExampleRoundsToEightyOne) {
    MetricScores s;
    s[Metric::HeadTilt] = 100;
    s[Metric::HeadForward] = 50;
    s[Metric::HeadPitch] = kNaN;
    s[Metric::ShoulderTilt] = 100;
    s[Metric::ShoulderSag] = 100;
    s[Metric::Slouch] = 80;
    s[Metric::RoundedShoulders] = 100;
    s[Metric::ForwardLean] = 100;
    const ComponentScores rows = componentScores(s);
    EXPECT_NEAR(rows.head, 57.5, kTol);
    EXPECT_NEAR(rows.shoulders, 84.5, kTol);
    EXPECT_NEAR(rows.screen, 100, kTol);
    EXPECT_EQ(overallScore(s), 81);
}

TEST(Scoring, OverallRoundsHalfUp) {
    MetricScores s;
    for (Metric m : kMetrics) s[m] = 100;
    // Screen 98.5 alone: (100 + 100 + 98.5) / 3 = 99.5 -> 100.
    s[Metric::ForwardLean] = 98.5;
    EXPECT_EQ(overallScore(s), 100);
    // Screen 97: 99.0 exactly.
    s[Metric::ForwardLean] = 97;
    EXPECT_EQ(overallScore(s), 99);
}

TEST(Scoring, HeadRowWithoutPitchFoldsTheOtherTwo) {
    MetricScores s;
    for (Metric m : kMetrics) s[m] = 100;
    s[Metric::HeadPitch] = kNaN;
    s[Metric::HeadForward] = 40;
    EXPECT_NEAR(componentScores(s).head, 0.7 * 40 + 0.3 * 70, kTol);
    s[Metric::HeadTilt] = kNaN;
    s[Metric::HeadForward] = kNaN;
    EXPECT_EQ(componentScores(s).head, 100);
}

TEST(Scoring, LeaningFrameScoresEightySix) {
    const Baseline b = baselineFromFrame(testing::makeFrame(), std::nullopt);
    const PostureMetrics m =
        computeMetrics(testing::makeFrame(testing::leaningSpec()), b, std::nullopt);
    const MetricScores s = scoreMetrics(m, &b, 1);
    EXPECT_TRUE(std::isnan(s[Metric::HeadPitch]));
    EXPECT_NEAR(s[Metric::ShoulderSag], 92.59259259259255, 1e-7);
    EXPECT_NEAR(s[Metric::Slouch], 66.66666666666679, 1e-7);
    EXPECT_NEAR(s[Metric::ForwardLean], 83.3333333333334, 1e-7);
    EXPECT_NEAR(componentScores(s).shoulders, 73.6111111111112, 1e-7);
    EXPECT_EQ(overallScore(s), 86);
}

TEST(Scoring, PlainClassBounds) {
    EXPECT_EQ(classifyScore(70), PostureClass::Good);
    EXPECT_EQ(classifyScore(69), PostureClass::Fair);
    EXPECT_EQ(classifyScore(40), PostureClass::Fair);
    EXPECT_EQ(classifyScore(39), PostureClass::Poor);
}

}  // namespace
}  // namespace trellan

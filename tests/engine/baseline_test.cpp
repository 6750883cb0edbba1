#include <gtest/gtest.h>

#include "engine/baseline.h"
#include "base/json_text.h"

namespace trellan {
namespace {

std::string baselineText(const std::string& width, const std::string& members) {
    return R"({"baseEarAngle":0.01,"baseShoulderAngle":-0.02,"baseShoulderY":0.6,"baseShoulderWidth":)" +
           width +
           R"(,"baseNoseToShoulderY":1.6,"baseHeadSizeRatio":0.4,"baseShoulderToHeadWidth":2.5)" +
           members + "}";
}
const std::string kValid = baselineText("0.3", "");
std::string withExtra(const std::string& members) { return baselineText("0.3", "," + members); }

TEST(StoredBaseline, ReadingRules) {
    const std::string missingWidth =
        R"([{"baseEarAngle":0,"baseShoulderAngle":0,"baseShoulderY":0.6,"baseNoseToShoulderY":1.6,"baseHeadSizeRatio":0.4,"baseShoulderToHeadWidth":2.5}])";
    struct Case {
        const char* name;
        std::optional<std::string> current, older;
        bool found;
        double shoulderWidth;
    } cases[] = {
        {"array form", "[" + kValid + "]", std::nullopt, true, 0.3},
        {"bare object accepted", kValid, std::nullopt, true, 0.3},
        {"invalid current hides a valid older", missingWidth, kValid, false, 0},
        {"unparsable current hides older", "{not json", kValid, false, 0},
        {"empty array", "[]", kValid, false, 0},
        {"older used when current absent", std::nullopt, withExtra(R"("baseShoulderWidth2":1)"), true, 0.3},
        {"older must be an object", std::nullopt, "[" + kValid + "]", false, 0},
        {"neither", std::nullopt, std::nullopt, false, 0},
        {"text where a number belongs", R"({"baseEarAngle":"0"})", std::nullopt, false, 0},
        {"overflowing required field", baselineText("1e999", ""), std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = readStoredBaseline(c.current, c.older);
        ASSERT_EQ(b.has_value(), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(b->baseShoulderWidth, c.shoulderWidth);
        }
    }
}

TEST(StoredBaseline, MetricMapsAreSanitized) {
    const auto b = readStoredBaseline(
        withExtra(R"("sigma":{"slouch":"0.02","elbow":0.1},"slouchDev":{"slouch":0.3,"headTilt":1e999,"x":1})"),
        std::nullopt);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->sigma);  // only a text value and a foreign key: no map at all
    ASSERT_TRUE(b->slouchDev);
    EXPECT_EQ((*b->slouchDev)[Metric::Slouch], 0.3);
    EXPECT_FALSE((*b->slouchDev)[Metric::HeadTilt]);
    EXPECT_FALSE(sanitizeMetricMap(nlohmann::ordered_json::array({1, 2})));
}

TEST(StoredBaseline, WrittenAsOneElementArrayWithoutAbsentFields) {
    Baseline b;
    b.baseEarAngle = 0.5;
    b.baseShoulderAngle = -0.25;
    b.baseShoulderY = 0.6;
    b.baseShoulderWidth = 0.3;
    b.baseNoseToShoulderY = 1;
    b.baseHeadSizeRatio = 0.4;
    b.baseShoulderToHeadWidth = 2.5;
    b.sigma = MetricMap{};
    (*b.sigma)[Metric::ForwardLean] = 0.0000001;
    (*b.sigma)[Metric::HeadTilt] = 0.02;
    EXPECT_EQ(storedBaselineText(b),
              R"([{"baseEarAngle":0.5,"baseShoulderAngle":-0.25,"baseShoulderY":0.6,"baseShoulderWidth":0.3,)"
              R"("baseNoseToShoulderY":1,"baseHeadSizeRatio":0.4,"baseShoulderToHeadWidth":2.5,)"
              R"("sigma":{"headTilt":0.02,"forwardLean":1e-7}}])");
}

TEST(StoredBaseline, RoundTripKeepsEveryFieldAndForeignMembers) {
    const auto b = readStoredBaseline(
        withExtra(R"("baseHeadPitch":0.1,"baseHeadYaw":-0.05,"baseHeadRoll":0.02,"baseEyeOpenEar":0.31,"note":"kept","sigma":{"slouch":0.01})"),
        std::nullopt);
    ASSERT_TRUE(b);
    const auto again = readStoredBaseline(storedBaselineText(*b), std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->baseHeadYaw, -0.05);
    EXPECT_EQ(again->baseEyeOpenEar, 0.31);
    EXPECT_EQ(again->sigma, b->sigma);
    EXPECT_EQ(again->extra.at("note"), "kept");
}

TEST(JsonText, NumbersAreWrittenAsABrowserWould) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.0, "1"},         {0.1, "0.1"},           {-0.25, "-0.25"},       {1e21, "1e+21"},
        {1e20, "100000000000000000000"}, {1e-7, "1e-7"}, {0.000001, "0.000001"}, {1.5e-10, "1.5e-10"},
        {123.456, "123.456"}, {8.64e15, "8640000000000000"}, {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.v), c.text);
    }
    EXPECT_EQ(formatNumber(std::nan("")), "null");
    EXPECT_EQ(writeJson(nlohmann::ordered_json{{"a", std::nan("")}, {"b", "\x01"}}),
              "{\"a\":null,\"b\":\"\\u0001\"}");
}

TEST(JsonText, ParsingIsForgivingOnlyWhereABrowserIs) {
    const auto big = parseJson(R"({"a":1e400,"b":-1e400,"c":"1e400","d":[2e308]})");
    ASSERT_TRUE(big);
    EXPECT_TRUE(std::isinf((*big)["a"].get<double>()));
    EXPECT_LT((*big)["b"].get<double>(), 0);
    EXPECT_EQ((*big)["c"], "1e400");
    EXPECT_TRUE(std::isinf((*big)["d"][0].get<double>()));
    EXPECT_FALSE(parseJson("{\"a\":\xff}"));
    EXPECT_FALSE(parseJson("\"\xc3\x28\""));
    EXPECT_FALSE(parseJson("{"));
    const auto exact = parseJson("8640000000000000");
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->is_number_integer());
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_TRUE(parseJson(deep));
}

}  // namespace
}  // namespace trellan

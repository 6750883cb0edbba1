/*
 * Tests for the activity history kept in the store under kHistoryKey. They cover how a date or
 * epoch instant becomes a day key, which stored JSON counts as a day, and how loading repairs or
 * drops days without writing. They also cover how saving and merging trim to historyRetentionDays
 * counted back from today, and how each recorded second, score sample and nudge adds to
 * TodayTotals. Most expectations are written text, through historyText, or the keys of what was
 * written, so they pin the stored layout and order as well as the values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "base/json_text.h"
#include "store/history.h"
#include "store_test_support.h"

namespace trellan {
namespace {

using Json = nlohmann::ordered_json;
// Quiet NaN and infinity feed the cases where a score or stored number is not finite, and each
// path must skip, zero or reject it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// All eight metric members at 0, as written.
const std::string kZeroMetrics =
    "{\"headTilt\":0,\"headForward\":0,\"headPitch\":0,\"shoulderTilt\":0,\"shoulderSag\":0,"
    "\"slouch\":0,\"roundedShoulders\":0,\"forwardLean\":0}";

// A sound day in the written form (so it reads back to the same text).
const std::string kDay =
    "{\"goodSeconds\":100,\"poorSeconds\":20,\"rowBadSeconds\":{\"head\":1,\"shoulders\":2,"
    "\"screen\":3},\"scoreSum\":7250,\"scoreCount\":100,\"alertCount\":4,"
    "\"componentBadSeconds\":{\"headTilt\":5,\"headForward\":0,\"headPitch\":0,"
    "\"shoulderTilt\":0,\"shoulderSag\":0,\"slouch\":7,\"roundedShoulders\":0,"
    "\"forwardLean\":0},\"nudgesHeeded\":3,\"nudgesIgnored\":1}";

// A day with its four required numbers and rows, and nothing else.
std::string minimalDay(const std::string& rows = "{\"head\":0,\"shoulders\":0,\"screen\":0}") {
    // The rows text is spliced in unchecked, so callers can pass malformed rows. Callers use
    // substr(1) on the result to drop its opening brace and put members in front, as in
    // "{\"x\":1," + minimalDay().substr(1).
    return "{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":" + rows +
           ",\"scoreSum\":80,\"scoreCount\":1}";
}

// minimalDay after the repair rules.
const std::string kMinimalRepaired =
    "{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
    "\"screen\":0},\"scoreSum\":80,\"scoreCount\":1,\"alertCount\":0,\"componentBadSeconds\":" +
    kZeroMetrics + ",\"nudgesHeeded\":0,\"nudgesIgnored\":0}";

// --- Day keys --------------------------------------------------------------------------------

TEST(DayKey, IsTheDateWithAtLeastFourDigitsOfYear) {
    struct Case {
        LocalDate date;
        const char* key;
    };
    // Years below 1000 are zero-padded to four digits (999 gives 0999), and a five-digit year is
    // written whole rather than cut.
    const Case cases[] = {
        {{2024, 1, 5}, "2024-01-05"},
        {{999, 12, 31}, "0999-12-31"},
        {{1, 2, 3}, "0001-02-03"},
        {{12345, 6, 7}, "12345-06-07"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the expected key, so one failing case in the loop can be told
        // from the rest.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dayKey(c.date), c.key);
    }
}

// Each instant is chosen one millisecond either side of a local midnight, including the midnights
// around the 23-hour and 25-hour days, so a key taken from UTC or from a fixed offset would fail
// here.
TEST(DayKey, FollowsTheLocalZoneAcrossMidnightAndDaylightSavingChanges) {
    // POSIX zone rules, so no time-zone database is needed. US Eastern: EST (UTC-5), EDT
    // (UTC-4) from the second Sunday of March to the first Sunday of November.
    constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";
    struct Case {
        const char* name;
        const char* tz;
        std::int64_t epochMs;
        const char* key;
    };
    // In POSIX rules the offset sign is inverted, so JST-9 is UTC+9. Epoch 0 is 09:00 there,
    // 53999999 ms is 15 h less 1 ms (23:59:59.999), and 54000000 ms is midnight of the 2nd. For
    // Eastern, 1710046800000 is 05:00 UTC on 10 March, and the next midnight at 1710129600000 is
    // 82800000 ms (23 h) later. Across November the gap is 90000000 ms (25 h). The int64 extremes
    // give years of nine digits and a negative year.
    const Case cases[] = {
        {"epoch in UTC", "UTC0", 0, "1970-01-01"},
        {"one ms before the epoch", "UTC0", -1, "1969-12-31"},
        {"east of UTC: 09:00", "JST-9", 0, "1970-01-01"},
        {"east of UTC: 23:59:59.999", "JST-9", 53999999, "1970-01-01"},
        {"east of UTC: midnight", "JST-9", 54000000, "1970-01-02"},
        {"last ms of 9 March (EST)", kEastern, 1710046799999, "2024-03-09"},
        {"midnight 10 March (EST)", kEastern, 1710046800000, "2024-03-10"},
        {"last ms of the 23-hour 10 March", kEastern, 1710129599999, "2024-03-10"},
        {"midnight 11 March (EDT)", kEastern, 1710129600000, "2024-03-11"},
        {"last ms of 2 November (EDT)", kEastern, 1730606399999, "2024-11-02"},
        {"midnight 3 November (EDT)", kEastern, 1730606400000, "2024-11-03"},
        {"last ms of the 25-hour 3 November", kEastern, 1730696399999, "2024-11-03"},
        {"midnight 4 November (EST)", kEastern, 1730696400000, "2024-11-04"},
        {"the latest int64 instant", "UTC0", std::numeric_limits<std::int64_t>::max(),
         "292278994-08-17"},
        {"the earliest int64 instant", "UTC0", std::numeric_limits<std::int64_t>::min(),
         "-292275055-05-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TZ is set through test::ScopedEnv for this iteration only, so each case's zone applies
        // to the three calls below.
        test::ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(dayKeyAt(c.epochMs), c.key);
        // todayKey takes the clock as a callable returning epoch ms, so the lambda pins "now" to
        // the case's instant.
        EXPECT_EQ(todayKey([&] { return c.epochMs; }), c.key);
        // The running program's clock reads its date the same way.
        EXPECT_EQ(dayKey(localDateAt(c.epochMs)), c.key);
    }
}

// --- Shape checks ------------------------------------------------------------------------------

TEST(IsDayActivity, NeedsTheFourNumbersAndNumericRows) {
    struct Case {
        const char* name;
        std::string json;
        bool expected;
    };
    // Required: numeric goodSeconds, poorSeconds, scoreSum and scoreCount, and an object
    // rowBadSeconds with numeric head, shoulders and screen. Extra members are allowed. An
    // infinite value (1e999) still counts as a number, while text, a boolean, null or an array in
    // a required place fails. The day itself must be an object.
    const Case cases[] = {
        {"minimal", minimalDay(), true},
        {"full", kDay, true},
        {"other members", "{\"x\":1," + minimalDay().substr(1), true},
        {"infinite number is still a number",
         "{\"goodSeconds\":1e999,\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,"
         "\"shoulders\":0,\"screen\":-1e999},\"scoreSum\":0,\"scoreCount\":0}",
         true},
        {"rows without screen", minimalDay("{\"head\":0,\"shoulders\":0}"), false},
        {"rows screen as text", minimalDay("{\"head\":0,\"shoulders\":0,\"screen\":\"0\"}"), false},
        {"rows as array", minimalDay("[0,0,0]"), false},
        {"rows null", minimalDay("null"), false},
        {"goodSeconds as text",
         "{\"goodSeconds\":\"1\",\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,"
         "\"shoulders\":0,\"screen\":0},\"scoreSum\":0,\"scoreCount\":0}",
         false},
        {"scoreCount missing",
         "{\"goodSeconds\":1,\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
         "\"screen\":0},\"scoreSum\":0}",
         false},
        {"scoreSum boolean",
         "{\"goodSeconds\":1,\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
         "\"screen\":0},\"scoreSum\":true,\"scoreCount\":0}",
         false},
        {"array", "[" + minimalDay() + "]", false},
        {"null", "null", false},
        {"number", "5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = parseJson(c.json);
        // Checks that the case text parses, so a failure here points at the case rather than at
        // isDayActivity.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(isDayActivity(*v), c.expected);
    }
}

// Of the input, -3 is negative, "2" is text, 1e999 is infinite and null is not a number, so each
// of those becomes 0. The unknown "elbow" is ignored. Only headTilt 5 and shoulderSag 2.5 survive,
// and every other metric is zero.
TEST(SanitizeMetricSeconds, KeepsFiniteNonNegativeNumbersOfTheEightKeys) {
    const auto v = parseJson(
        "{\"slouch\":-3,\"headTilt\":5,\"headPitch\":\"2\",\"forwardLean\":1e999,"
        "\"shoulderSag\":2.5,\"roundedShoulders\":0,\"elbow\":9,\"shoulderTilt\":null}");
    ASSERT_TRUE(v.has_value());
    MetricSeconds expected = zeroMetricSeconds();
    expected[Metric::HeadTilt] = 5;
    expected[Metric::ShoulderSag] = 2.5;
    EXPECT_EQ(sanitizeMetricSeconds(*v), expected);
    // Anything that is not an object, whether null, an array, a number or a string, gives all
    // eight metrics at zero rather than failing.
    for (const char* notObject : {"null", "[1,2,3]", "7", "\"slouch\""}) {
        SCOPED_TRACE(notObject);
        EXPECT_EQ(sanitizeMetricSeconds(*parseJson(notObject)), zeroMetricSeconds());
    }
}

// --- Loading -------------------------------------------------------------------------------

TEST(LoadHistory, KeepsSoundDaysAndRepairsOrDropsTheRest) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string expected;  // the loaded history, written whole
    };
    // The expected texts show the written member order: the required members, then alertCount,
    // componentBadSeconds, nudgesHeeded and nudgesIgnored, then unknown members in their stored
    // order, with extra row members after screen. A non-finite required number loads but is
    // written as null. Invalid UTF-8 anywhere loses the whole history. A top-level array is keyed
    // by index. With a duplicate key, the last copy decides, and a bad last copy drops the day.
    // Days are written in key order.
    const Case cases[] = {
        {"nothing stored", std::nullopt, "{}"},
        {"empty text", "", "{}"},
        {"malformed", "{\"2024-05-01\":", "{}"},
        {"null", "null", "{}"},
        {"number", "5", "{}"},
        {"boolean", "true", "{}"},
        {"text", "\"2024-05-01\"", "{}"},
        {"invalid UTF-8", "{\"2024-05-01\":" + kDay + ",\"x\":\"\xc3\x28\"}", "{}"},
        {"sound day unchanged", "{\"2024-05-01\":" + kDay + "}", "{\"2024-05-01\":" + kDay + "}"},
        {"rows without screen: that day alone dropped",
         "{\"2024-05-01\":" + kDay +
             ",\"2024-05-02\":" + minimalDay("{\"head\":0,\"shoulders\":0}") + "}",
         "{\"2024-05-01\":" + kDay + "}"},
        {"missing counters and metric seconds become zeros", "{\"d\":" + minimalDay() + "}",
         "{\"d\":" + kMinimalRepaired + "}"},
        {"malformed counters and metric seconds repaired",
         "{\"d\":{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,"
         "\"shoulders\":0,\"screen\":0},\"scoreSum\":80,\"scoreCount\":1,\"alertCount\":\"4\","
         "\"nudgesHeeded\":1e999,\"nudgesIgnored\":-2,\"componentBadSeconds\":{\"slouch\":-3,"
         "\"headTilt\":5,\"elbow\":9,\"headPitch\":\"2\",\"forwardLean\":1e999,"
         "\"shoulderSag\":2.5}}}",
         "{\"d\":{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,"
         "\"shoulders\":0,\"screen\":0},\"scoreSum\":80,\"scoreCount\":1,\"alertCount\":0,"
         "\"componentBadSeconds\":{\"headTilt\":5,\"headForward\":0,\"headPitch\":0,"
         "\"shoulderTilt\":0,\"shoulderSag\":2.5,\"slouch\":0,\"roundedShoulders\":0,"
         "\"forwardLean\":0},\"nudgesHeeded\":0,\"nudgesIgnored\":-2}}"},
        {"metric seconds not an object",
         "{\"d\":{\"componentBadSeconds\":[1,2]," + minimalDay().substr(1) + "}",
         "{\"d\":" + kMinimalRepaired + "}"},
        {"other members carried unchanged",
         "{\"d\":{\"note\":\"hi\",\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{"
         "\"extra\":[1,2.5,null,true],\"head\":0,\"shoulders\":0,\"screen\":0},\"scoreSum\":80,"
         "\"scoreCount\":1,\"nested\":{\"a\":{\"b\":-0.000001}}}}",
         "{\"d\":{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,"
         "\"shoulders\":0,\"screen\":0,\"extra\":[1,2.5,null,true]},\"scoreSum\":80,"
         "\"scoreCount\":1,\"alertCount\":0,\"componentBadSeconds\":" +
             kZeroMetrics +
             ",\"nudgesHeeded\":0,\"nudgesIgnored\":0,\"note\":\"hi\",\"nested\":{\"a\":{\"b\":"
             "-0.000001}}}}"},
        {"odd numbers in the required members kept as they are",
         "{\"d\":{\"goodSeconds\":1e999,\"poorSeconds\":-4,\"rowBadSeconds\":{\"head\":0.5,"
         "\"shoulders\":0,\"screen\":0},\"scoreSum\":80,\"scoreCount\":2.5}}",
         "{\"d\":{\"goodSeconds\":null,\"poorSeconds\":-4,\"rowBadSeconds\":{\"head\":0.5,"
         "\"shoulders\":0,\"screen\":0},\"scoreSum\":80,\"scoreCount\":2.5,\"alertCount\":0,"
         "\"componentBadSeconds\":" +
             kZeroMetrics + ",\"nudgesHeeded\":0,\"nudgesIgnored\":0}}"},
        {"wrong shapes dropped",
         "{\"a\":null,\"b\":[],\"c\":5,\"d\":\"x\",\"e\":" + minimalDay("[0,0,0]") +
             ",\"f\":" + minimalDay() + "}",
         "{\"f\":" + kMinimalRepaired + "}"},
        {"day keys are not validated", "{\"someday\":" + minimalDay() + "}",
         "{\"someday\":" + kMinimalRepaired + "}"},
        {"an array lists its days by index", "[" + minimalDay() + ",5]",
         "{\"0\":" + kMinimalRepaired + "}"},
        {"duplicate key: the last one counts",
         "{\"2024-05-01\":" + minimalDay() + ",\"2024-05-01\":" + kDay + "}",
         "{\"2024-05-01\":" + kDay + "}"},
        {"duplicate key: a bad last one drops the day",
         "{\"2024-05-01\":" + kDay + ",\"2024-05-01\":{}}", "{}"},
        {"unsorted keys written in date order",
         "{\"2024-05-03\":" + kDay + ",\"2024-05-01\":" + kDay + "}",
         "{\"2024-05-01\":" + kDay + ",\"2024-05-03\":" + kDay + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryStore store;
        if (c.stored) {
            // Only a case with stored text writes before loading, and that write is counted before
            // loadHistory runs.
            ASSERT_TRUE(store.set(kHistoryKey, *c.stored));
        }
        // Writes are counted after any setup write, so a write made by loadHistory would show as a
        // difference.
        const std::size_t writes = store.writeCount();
        EXPECT_EQ(historyText(loadHistory(store)), c.expected);
        // Loading never repairs the store in place.
        EXPECT_EQ(store.writeCount(), writes);
        // The stored text stays byte for byte as it was, and an absent value stays absent.
        EXPECT_EQ(store.get(kHistoryKey), c.stored);
    }
}

// The inputs are sized to exhaust recursion or memory in a parser without bounds: a million nested
// brackets and a 10 MB string. Each must still give the days around them.
TEST(LoadHistory, SurvivesHostileTexts) {
    const std::size_t depth = 1'000'000;
    // The text holds two million characters: a million opening brackets followed by a million
    // closing ones.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // Removes kDay's closing brace and appends the deep array as member "x", so the day stays
    // valid apart from its depth.
    const std::string deepDay = kDay.substr(0, kDay.size() - 1) + ",\"x\":" + deep + "}";
    // The outer object and the day take two of the 256 levels; deeper arrays become null.
    const std::string cutDeep = std::string(254, '[') + "null" + std::string(254, ']');
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // Parsing goes on past a cut, so a deep member of a non-day object "a", or a deep array under
    // "a", is dropped while the day after it is kept. An unterminated nest gives an empty history.
    // Numbers in unknown members are rewritten: 1e999 and -1e999 become null, and the 30-digit
    // integer becomes the double 1.2345678901234568e+29.
    const Case cases[] = {
        {"deeply nested member of a day cut at the nesting bound",
         "{\"2024-05-01\":" + deepDay + "}",
         "{\"2024-05-01\":" + kDay.substr(0, kDay.size() - 1) + ",\"x\":" + cutDeep + "}}"},
        {"deep member followed by more members",
         "{\"a\":{\"x\":" + deep + "},\"2024-05-01\":" + kDay + "}",
         "{\"2024-05-01\":" + kDay + "}"},
        {"deeply nested day dropped", "{\"a\":" + deep + ",\"2024-05-01\":" + kDay + "}",
         "{\"2024-05-01\":" + kDay + "}"},
        {"deeply nested, unterminated", std::string(depth, '{'), "{}"},
        {"10 MB member beside a day",
         "{\"pad\":\"" + std::string(10 * 1024 * 1024, 'x') + "\",\"2024-05-01\":" + kDay + "}",
         "{\"2024-05-01\":" + kDay + "}"},
        {"huge numbers in a day's other member",
         "{\"d\":{\"big\":[1e999,-1e999,123456789012345678901234567890]," + minimalDay().substr(1) +
             "}",
         "{\"d\":" + kMinimalRepaired.substr(0, kMinimalRepaired.size() - 1) +
             ",\"big\":[null,null,1.2345678901234568e+29]}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // readStoredHistory parses the text directly, with no store in between.
        EXPECT_EQ(historyText(readStoredHistory(c.stored)), c.expected);
    }
}

// --- Saving --------------------------------------------------------------------------------

std::string keyOfDay(int year, int month, int day) {
    char buf[32];
    // %04d zero-pads like dayKey, so the keys built here sort the same way as the program's own
    // keys.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::vector<std::string> storedKeys(KeyValueStore& store) {
    std::vector<std::string> keys;
    // A missing record is parsed as empty text, which fails to parse and gives no keys.
    const auto parsed = parseJson(store.get(kHistoryKey).value_or(""));
    if (!parsed) return keys;
    // Keys are taken in the order of the parsed record, so the tests below can check the order in
    // which days were written.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(SaveHistory, WritesTheNewestThirtyDaysInDateOrder) {
    ActivityHistory history;
    // Days 31 down to 1 are inserted in reverse, so any order in the output comes from the saving
    // code, not from insertion.
    for (int d = 31; d >= 1; --d) history[keyOfDay(2024, 1, d)] = emptyDayActivity();
    InMemoryStore store;
    // With 31 days and today on 31 January, the 30 newest are 2 to 31 January.
    ASSERT_TRUE(saveHistory(store, history, "2024-01-31"));
    const auto keys = storedKeys(store);
    ASSERT_EQ(keys.size(), 30u);
    EXPECT_EQ(keys.front(), "2024-01-02");
    EXPECT_EQ(keys.back(), "2024-01-31");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Only the written copy is trimmed.
    EXPECT_EQ(history.size(), 31u);
    EXPECT_EQ(loadHistory(store).size(), 30u);
}

TEST(SaveHistory, RetentionCountsStoredDaysNotDistanceInTime) {
    ActivityHistory history;
    // Only 29 May days (2 to 30) are stored with it, which makes 30 in all, so this 45-day-old day
    // is kept even though it falls outside 30 calendar days.
    history["2024-04-16"] = emptyDayActivity();  // 45 days before 31 May
    for (int d = 2; d <= 30; ++d) history[keyOfDay(2024, 5, d)] = emptyDayActivity();
    InMemoryStore store;
    ASSERT_TRUE(saveHistory(store, history, "2024-05-31"));
    EXPECT_EQ(storedKeys(store).front(), "2024-04-16");
    EXPECT_EQ(storedKeys(store).size(), 30u);
    // Adding 31 May brings the count to 31, so the oldest, 16 April, is the one dropped, and 2 May
    // becomes the front.
    history["2024-05-31"] = emptyDayActivity();
    ASSERT_TRUE(saveHistory(store, history, "2024-05-31"));
    EXPECT_EQ(storedKeys(store).front(), "2024-05-02");
    EXPECT_EQ(storedKeys(store).size(), 30u);
}

TEST(KeepNewestDays, DropsTheOldestDaysOnly) {
    struct Case {
        std::size_t stored, kept;
        const char* first;  // the oldest day left; none when empty
    };
    // Each case gives the days stored (1 January onward) and the count kept. Zero stored gives an
    // empty map. Fewer than the count are all kept. Eight kept to seven drops 1 January. Keeping
    // one leaves 31 January, and keeping zero empties the map.
    const Case cases[] = {
        {0, 7, nullptr},      {5, 7, "2024-01-01"},  {7, 7, "2024-01-01"},
        {8, 7, "2024-01-02"}, {31, 1, "2024-01-31"}, {31, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " kept " + std::to_string(c.kept));
        ActivityHistory h;
        for (std::size_t d = 1; d <= c.stored; ++d) {
            h[keyOfDay(2024, 1, static_cast<int>(d))] = emptyDayActivity();
        }
        keepNewestDays(h, c.kept, "2024-01-31");
        EXPECT_EQ(h.size(), std::min(c.stored, c.kept));
        if (c.first) {
            ASSERT_FALSE(h.empty());
            EXPECT_EQ(h.begin()->first, c.first);
            // Only the oldest days go, so the newest key is always the last one inserted.
            EXPECT_EQ(h.rbegin()->first, keyOfDay(2024, 1, static_cast<int>(c.stored)));
        }
    }
}

// Days dated after today come from a clock that ran ahead or an import: they are kept, but
// the window is counted back from today, so they never push today out of the store.
TEST(KeepNewestDays, DaysAfterTodayAreKeptAndNeverPushTodayOut) {
    struct Case {
        const char* name;
        // Past days run back from 31 March, so six past days are 26 to 31 March.
        int pastDays;    // days up to and including today, 2024-03-31 back
        int futureDays;  // days from 2024-04-01 on
        std::size_t kept;
        const char* oldest;  // the oldest day kept
    };
    // The window of historyRetentionDays is counted among days up to today, and days after today
    // are kept on top of it. Six past days and 30 future days keep all 36. Thirty-one past days
    // and one future day keep 2 to 31 March plus 1 April, which is 31. Only future days keeps all
    // 3. Thirty-one past days and none after keep 30.
    const Case cases[] = {
        {"thirty days after today", 6, 30, 36, "2024-03-26"},
        {"one day after today and thirty-one up to it", 31, 1, 31, "2024-03-02"},
        {"only days after today", 0, 3, 3, "2024-04-01"},
        {"none after today", 31, 0, 30, "2024-03-02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityHistory h;
        for (int d = 0; d < c.pastDays; ++d) h[keyOfDay(2024, 3, 31 - d)] = emptyDayActivity();
        for (int d = 1; d <= c.futureDays; ++d) {
            // Future days fill April 1 to 28, then May 1 and 2 for the 29th and 30th, so every key
            // is a real date.
            h[keyOfDay(2024, 4 + (d - 1) / 28, 1 + (d - 1) % 28)] = emptyDayActivity();
        }
        InMemoryStore store;
        ASSERT_TRUE(saveHistory(store, h, "2024-03-31"));
        // The in-memory trim runs after saving, so the two results can be checked against the same
        // expectations.
        keepNewestDays(h, historyRetentionDays, "2024-03-31");
        EXPECT_EQ(h.size(), c.kept);
        EXPECT_EQ(h.begin()->first, c.oldest);
        EXPECT_EQ(h.count("2024-03-31"), c.pastDays > 0 ? 1u : 0u);
        // The newest key falls after today exactly when the case has future days.
        EXPECT_EQ(h.rbegin()->first >= "2024-04-01", c.futureDays > 0);
        // The written copy keeps the same days.
        EXPECT_EQ(storedKeys(store).size(), c.kept);
        EXPECT_EQ(storedKeys(store).front(), c.oldest);
    }
}

// --- Merging recorded time into the store ------------------------------------------------------

DayActivity goodDay(double goodSeconds) {
    DayActivity d = emptyDayActivity();
    d.goodSeconds = goodSeconds;
    return d;
}

// Reduces a history to goodSeconds per key, so merge results are checked on one number that shows
// whether it was added or replaced.
std::map<std::string, double> goodSecondsByDay(const ActivityHistory& h) {
    std::map<std::string, double> out;
    for (const auto& [key, day] : h) out[key] = day.goodSeconds;
    return out;
}

// Whatever is stored is read in the same transaction as the write, so nothing stored is ever
// replaced by a copy held in memory.
TEST(MergeHistory, AddsToEachStoredDayAndKeepsEverythingElse) {
    // Builds 30 stored days for 1 to 30 July, each from minimalDay, so each has goodSeconds 1.
    std::string thirtyLater = "{";
    for (int d = 1; d <= 30; ++d) {
        thirtyLater += (d > 1 ? ",\"" : "\"") + keyOfDay(2024, 7, d) + "\":" + minimalDay();
    }
    thirtyLater += "}";
    // The expected result keeps all 30 July days at 1 and adds today at 7: 31 days, none dropped,
    // because July comes after today.
    std::map<std::string, double> thirtyLaterAndToday{{"2024-06-01", 7}};
    for (int d = 1; d <= 30; ++d) thirtyLaterAndToday[keyOfDay(2024, 7, d)] = 1;

    struct Case {
        const char* name;
        std::optional<std::string> stored;
        ActivityHistory added;
        std::map<std::string, double> expected;  // goodSeconds per stored day afterwards
    };
    // Stored goodSeconds plus added goodSeconds give each total: 1 + 35 = 36, 3600 + 4 = 3604, and
    // 500 + 2 = 502. Stored days absent from the added history keep their value, such as
    // 2024-05-31 at 1 and 2023-01-01 at 1. A stored text that does not parse is treated as empty,
    // so only the added day remains.
    const Case cases[] = {
        {"nothing stored", std::nullopt, {{"2024-06-01", goodDay(1)}}, {{"2024-06-01", 1}}},
        {"today's 36 s carry on",
         "{\"2024-06-01\":" + minimalDay() + "}",
         {{"2024-06-01", goodDay(35)}},
         {{"2024-06-01", 36}}},
        {"yesterday's 3600 s are added to, not replaced",
         R"({"2024-05-31":{"goodSeconds":3600,"poorSeconds":0,"rowBadSeconds":{"head":0,)"
         R"("shoulders":0,"screen":0},"scoreSum":0,"scoreCount":0},"2024-06-01":)" +
             minimalDay() + "}",
         {{"2024-05-31", goodDay(4)}},
         {{"2024-05-31", 3604}, {"2024-06-01", 1}}},
        {"an import since the last write is kept",
         R"({"2024-06-01":{"goodSeconds":500,"poorSeconds":0,"rowBadSeconds":{"head":0,)"
         R"("shoulders":0,"screen":0},"scoreSum":0,"scoreCount":0,"note":"imported"},)"
         R"("2023-01-01":)" +
             minimalDay() + "}",
         {{"2024-06-01", goodDay(2)}},
         {{"2023-01-01", 1}, {"2024-06-01", 502}}},
        {"thirty days after today leave room for today",
         thirtyLater,
         {{"2024-06-01", goodDay(7)}},
         thirtyLaterAndToday},
        {"a stored text that does not load is replaced",
         "{not json",
         {{"2024-06-01", goodDay(1)}},
         {{"2024-06-01", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryStore store;
        if (c.stored) {
            ASSERT_TRUE(store.set(kHistoryKey, *c.stored));
        }
        const auto merged = mergeHistory(store, c.added, "2024-06-01");
        ASSERT_TRUE(merged.has_value());
        // mergeHistory returns the history after the merge, which is compared by goodSeconds only.
        EXPECT_EQ(goodSecondsByDay(*merged), c.expected);
        // Reloading the store must give the returned history, so the return value is what was
        // written, not a separate copy.
        EXPECT_EQ(loadHistory(store), *merged) << "what is returned is what is stored";
    }
    // Members the program does not read stay with their day.
    InMemoryStore store;
    ASSERT_TRUE(store.set(kHistoryKey, "{\"2024-06-01\":" + minimalDay() + "}"));
    ActivityHistory withNote{{"2024-06-01", goodDay(1)}};
    ASSERT_TRUE(mergeHistory(store, withNote, "2024-06-01"));
    // Replaces the stored day with one carrying unknown members, both top-level ("note") and
    // inside rows ("extra"), before merging again.
    ASSERT_TRUE(store.set(kHistoryKey,
                          R"({"2024-06-01":{"goodSeconds":1,"poorSeconds":0,"rowBadSeconds":)"
                          R"({"head":0,"shoulders":0,"screen":0,"extra":[1]},"scoreSum":0,)"
                          R"("scoreCount":0,"note":{"a":1}}})"));
    ASSERT_TRUE(mergeHistory(store, withNote, "2024-06-01"));
    const auto text = store.get(kHistoryKey).value_or("");
    // The checks match substrings of the written text, so they pin that the members survive and
    // that 1 + 1 gives goodSeconds 2, but not the whole layout.
    EXPECT_NE(text.find(R"("note":{"a":1})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("extra":[1])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("goodSeconds":2)"), std::string::npos) << text;
}

TEST(MergeHistory, AStoreThatFailsIsLeftAsItWas) {
    // Covers a store that drops only its writes and one where every call fails. Either way the
    // merge reports failure with nullopt.
    for (const auto failure : {StoreFailure::Writes, StoreFailure::All}) {
        SCOPED_TRACE(failure == StoreFailure::All ? "nothing works" : "writes dropped");
        InMemoryStore store;
        const std::string stored = "{\"2024-06-01\":" + minimalDay() + "}";
        ASSERT_TRUE(store.set(kHistoryKey, stored));
        store.setFailure(failure);
        EXPECT_EQ(mergeHistory(store, {{"2024-06-01", goodDay(5)}}, "2024-06-01"), std::nullopt);
        // Failure is switched off before reading, so the read shows the true contents: the exact
        // text set before the merge.
        store.setFailure(StoreFailure::None);
        EXPECT_EQ(store.get(kHistoryKey), stored);
    }
}

TEST(JoinCarriedRecord, KeepsEveryDayOfBothAndTheLargerOfEachCounter) {
    // Both histories are turned into stored text, because joinCarriedRecord works on record texts,
    // not on maps.
    auto stored = [](const ActivityHistory& h) { return historyText(h); };
    DayActivity carriedDay = goodDay(100);
    carriedDay.poorSeconds = 5;
    carriedDay.alertCount = 3;
    DayActivity currentDay = goodDay(50);
    currentDay.poorSeconds = 9;
    currentDay.alertCount = 1;
    // Per counter, the larger of the two wins: goodSeconds max(100, 50) = 100, poorSeconds max(5,
    // 9) = 9, alertCount max(3, 1) = 3.
    DayActivity larger = goodDay(100);
    larger.poorSeconds = 9;
    larger.alertCount = 3;
    struct Case {
        const char* name;
        ActivityHistory carried;
        ActivityHistory current;
        ActivityHistory expected;
    };
    // A day held by only one side is kept unchanged, and a day held by both takes the larger of
    // each counter, so 2024-05-01 survives from the carried side.
    const Case cases[] = {
        {"a day only the old file holds",
         {{"2024-06-01", carriedDay}},
         {},
         {{"2024-06-01", carriedDay}}},
        {"a day only the new file holds",
         {},
         {{"2024-06-02", currentDay}},
         {{"2024-06-02", currentDay}}},
        {"a day both hold",
         {{"2024-06-01", carriedDay}, {"2024-05-01", goodDay(1)}},
         {{"2024-06-01", currentDay}},
         {{"2024-05-01", goodDay(1)}, {"2024-06-01", larger}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For kHistoryKey the join returns a text, which readStoredHistory turns back into days
        // for comparison.
        const auto joined = joinCarriedRecord(kHistoryKey, stored(c.carried), stored(c.current));
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(readStoredHistory(*joined), c.expected);
    }
    // Any other record: the new file's stays.
    EXPECT_EQ(joinCarriedRecord("tr_settings_v3", "{\"paused\":false}", "{\"paused\":true}"),
              std::nullopt);
}

TEST(WholeCount, IsAnIntForAnyStoredNumber) {
    constexpr int kMax = std::numeric_limits<int>::max();
    // Values are truncated toward zero (3.9 gives 3, and 2147483646.5 gives 2147483646).
    // Negatives, NaN, -infinity and the subnormal 5e-324 give 0. Infinity, 1e308 and 2147483648.0
    // (one past int max) clamp to int max.
    const std::pair<double, int> cases[] = {
        {3, 3},
        {3.9, 3},
        {0, 0},
        {-1, 0},
        {-1e308, 0},
        {kNaN, 0},
        {kInf, kMax},
        {-kInf, 0},
        {1e308, kMax},
        {2147483648.0, kMax},
        {2147483646.5, 2147483646},
        {5e-324, 0},
    };
    for (const auto& [stored, count] : cases) {
        EXPECT_EQ(wholeCount(stored), count) << stored;
    }
}

// --- Adding to today's totals ----------------------------------------------------------------

MetricScores allMetrics(double score) {
    MetricScores s;
    // Sets every metric to the same score. The cases start from 100, which no metric flags, and
    // change only the metrics under test.
    s.values.fill(score);
    return s;
}

TEST(AddActivitySecond, ClassesTheSecondAndCountsFlaggedRowsAndMetrics) {
    struct Case {
        const char* name;
        double overall;
        ComponentScores rows;
        // The metrics listed override single entries of the all-100 base.
        std::vector<std::pair<Metric, double>> metrics;  // others score 100
        DayActivity expected;
    };
    // Builds the expected day with one second of good or poor. Row seconds follow head, shoulders,
    // screen order, and each flagged metric gets one second.
    auto day = [](double good, double poor, RowSeconds rows = {},
                  std::vector<Metric> flagged = {}) {
        DayActivity d = emptyDayActivity();
        d.goodSeconds = good;
        d.poorSeconds = poor;
        d.rowBadSeconds = rows;
        for (Metric m : flagged) d.componentBadSeconds[m] = 1;
        return d;
    };
    // An overall score of 70 or more is good, below 70 is poor, and NaN counts as poor. A row or
    // metric is flagged only below 65: 65 is not flagged, while 64.99 is. A NaN row adds nothing,
    // as does a NaN or infinite metric. The default ComponentScores{} flags no row. Score sums and
    // counts stay untouched, because scores are added through addScoreSample.
    const Case cases[] = {
        {"70 is good", 70, {}, {}, day(1, 0)},
        {"69 is poor", 69, {}, {}, day(0, 1)},
        {"69.9 is poor", 69.9, {}, {}, day(0, 1)},
        {"100 is good", 100, {}, {}, day(1, 0)},
        {"no overall score is poor", kNaN, {}, {}, day(0, 1)},
        {"row at exactly 65 not flagged", 80, {65, 65, 65}, {}, day(1, 0)},
        {"row at 64 flagged", 80, {64, 100, 100}, {}, day(1, 0, {1, 0, 0})},
        {"row just below 65 flagged", 80, {100, 64.99, 0}, {}, day(1, 0, {0, 1, 1})},
        {"row that is not a number adds nothing", 80, {kNaN, kNaN, 30}, {}, day(1, 0, {0, 0, 1})},
        {"metric at exactly 65 not flagged", 80, {}, {{Metric::Slouch, 65}}, day(1, 0)},
        {"metric at 64 flagged", 80, {}, {{Metric::Slouch, 64}}, day(1, 0, {}, {Metric::Slouch})},
        {"headPitch that is not a number adds nothing",
         50,
         {},
         {{Metric::HeadPitch, kNaN}},
         day(0, 1)},
        {"infinite metric score adds nothing", 50, {}, {{Metric::HeadTilt, -kInf}}, day(0, 1)},
        {"several metrics flagged",
         40,
         {},
         {{Metric::HeadTilt, 0}, {Metric::ForwardLean, 10}, {Metric::ShoulderSag, 64.5}},
         day(0, 1, {}, {Metric::HeadTilt, Metric::ShoulderSag, Metric::ForwardLean})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TodayTotals totals{"2024-06-01", emptyDayActivity()};
        MetricScores metrics = allMetrics(100);
        for (const auto& [m, v] : c.metrics) metrics[m] = v;
        addActivitySecond(totals, c.overall, metrics, c.rows);
        EXPECT_EQ(totals.dayKey, "2024-06-01");
        EXPECT_EQ(totals.activity, c.expected);
    }
}

// The day a second belongs to is the recorder's: adding never starts a day afresh, which
// would lower its stored totals at the next write.
TEST(AddActivitySecond, AddsToTheTotalsAsTheyStand) {
    // Every total starts non-zero, and an unknown member is set, so any reset or replacement of
    // the day would show in the comparison.
    TodayTotals totals{"2024-06-01", emptyDayActivity()};
    DayActivity& d = totals.activity;
    d.goodSeconds = 10;
    d.poorSeconds = 5;
    // Sets head 3, shoulders 2 and screen 1, with the fourth member left empty.
    d.rowBadSeconds = {3, 2, 1, {}};
    d.scoreSum = 800;
    d.scoreCount = 10;
    d.alertCount = 2;
    d.componentBadSeconds[Metric::Slouch] = 4;
    d.nudgesHeeded = 1;
    d.nudgesIgnored = 1;
    d.other = {{"note", "\"kept\""}};
    DayActivity expected = d;
    // Overall 50 is below 70, with all metrics at 100 and no rows flagged, so poorSeconds going
    // from 5 to 6 is the only change.
    expected.poorSeconds = 6;
    addActivitySecond(totals, 50, allMetrics(100), ComponentScores{});
    EXPECT_EQ(totals.dayKey, "2024-06-01");
    EXPECT_EQ(totals.activity, expected);
}

TEST(AddScoreSample, SumsScoresAndSkipsOnesThatAreNotFinite) {
    TodayTotals totals{"2024-06-01", emptyDayActivity()};
    addScoreSample(totals, 80);
    addScoreSample(totals, 70.5);
    addScoreSample(totals, kNaN);
    addScoreSample(totals, kInf);
    // 80 + 70.5 = 150.5 over two samples; the NaN and infinite samples change neither the sum nor
    // the count.
    EXPECT_EQ(totals.activity.scoreSum, 150.5);
    EXPECT_EQ(totals.activity.scoreCount, 2);
}

TEST(CountNudge, CountsShownHeededAndIgnored) {
    TodayTotals totals{"2024-06-01", emptyDayActivity()};
    // countNudge counts each nudge shown in alertCount, and outcomes are counted separately, so
    // two shown, one heeded and two ignored give 2, 1 and 2.
    countNudge(totals);
    countNudge(totals);
    countNudgeOutcome(totals, NudgeOutcome::Heeded);
    countNudgeOutcome(totals, NudgeOutcome::Ignored);
    countNudgeOutcome(totals, NudgeOutcome::Ignored);
    EXPECT_EQ(totals.activity.alertCount, 2);
    EXPECT_EQ(totals.activity.nudgesHeeded, 1);
    EXPECT_EQ(totals.activity.nudgesIgnored, 2);
}

TEST(AverageScore, IsAWholeScoreOrNoneWhateverTheStoredNumbers) {
    struct Case {
        const char* name;
        double sum, count;
        std::optional<double> expected;
    };
    const double kHuge = 1e300;
    // Sum over count, rounded half up: 145/2 = 72.5 gives 73, 144.9/2 = 72.45 gives 72, 200/3
    // gives 67, and 150/2.5 gives 60. A zero count gives none. The range is checked on the
    // unrounded average, so 100.4 and -0.4 give none, even though they would round to 100 and 0.
    // 80/1e300 rounds to 0, and 1e300/1e300 gives 1. A negative count gives none even when the
    // quotient, -160/-2 = 80, is in range.
    const Case cases[] = {
        {"whole", 7250, 100, 73},
        {"half rounds up", 145, 2, 73},
        {"just below half", 144.9, 2, 72},
        {"a third", 100, 3, 33},
        {"two thirds", 200, 3, 67},
        {"all 100", 500, 5, 100},
        {"all 0", 0, 5, 0},
        {"no frames", 0, 0, std::nullopt},
        {"fractional count kept", 150, 2.5, 60},
        // Damaged stored days: no average rather than a number no score can have.
        {"sum 1e300", kHuge, 1, std::nullopt},
        {"sum -1e300", -kHuge, 1, std::nullopt},
        {"sum infinite", kInf, 10, std::nullopt},
        {"sum NaN", kNaN, 10, std::nullopt},
        {"count 1e300", 80, kHuge, 0},
        {"count infinite", 80, kInf, std::nullopt},
        {"count NaN", 80, kNaN, std::nullopt},
        {"count negative", -160, -2, std::nullopt},
        {"both huge", kHuge, kHuge, 1},
        {"both infinite", kInf, kInf, std::nullopt},
        {"average just above 100", 100.4, 1, std::nullopt},
        {"average just below 0", -0.4, 1, std::nullopt},
        {"count tiny", 1, 1e-300, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DayActivity d = emptyDayActivity();
        d.scoreSum = c.sum;
        d.scoreCount = c.count;
        EXPECT_EQ(averageScore(d), c.expected);
    }
}

TEST(AverageScore, StoredTextsWithHostileNumbersGiveNoAverage) {
    // As `history` reads them: through the loader, with overflowing literals as infinity.
    const char* stored[] = {
        "1e300",
        "-1e300",
        "1e400",
        "-1e400",
        "9223372036854775808",
        "-9223372036854775809",
        "1.7976931348623157e308",
    };
    for (const char* sum : stored) {
        SCOPED_TRACE(sum);
        const std::string text =
            "{\"d\":{\"goodSeconds\":1,\"poorSeconds\":0,\"rowBadSeconds\":{"
            "\"head\":0,\"shoulders\":0,\"screen\":0},\"scoreSum\":" +
            std::string(sum) + ",\"scoreCount\":3}}";
        const ActivityHistory h = readStoredHistory(text);
        // The loader keeps the day even with an infinite or huge scoreSum, since it is still a
        // number, so the nullopt below comes from averageScore.
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(averageScore(h.at("d")), std::nullopt);
    }
}

}  // namespace
}  // namespace trellan

// trellan-cli dashboard, run as a user would run it, on stores written in the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../store/store_test_support.h"
#include "base/json_text.h"
#include "cli_runner.h"
#include "store/dashboard.h"
#include "store/history.h"
#include "store/key_value_store.h"

namespace trellan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::CliRun;
using test::readFile;
using test::runCli;
using test::TempDir;

DayActivity day(double good, double poor, double scoreSum, double scoreCount) {
    DayActivity d;
    d.goodSeconds = good;
    d.poorSeconds = poor;
    d.scoreSum = scoreSum;
    d.scoreCount = scoreCount;
    return d;
}

// Thursday 17 December 2026 and the days before it.
ActivityHistory sampleHistory() {
    ActivityHistory history;
    DayActivity today = day(3000, 2400, 7250, 100);
    today.alertCount = 4;
    today.componentBadSeconds[Metric::Slouch] = 3600;
    today.componentBadSeconds[Metric::HeadTilt] = 40;
    history["2026-12-17"] = today;
    // Tuesday's 1800 s is the ten-column 30m bar in the text test, and its score of 80 is the
    // Tuesday point of the 7d trend.
    DayActivity tuesday = day(1800, 0, 800, 10);
    tuesday.componentBadSeconds[Metric::Slouch] = 300;
    tuesday.componentBadSeconds[Metric::ForwardLean] = 40;
    tuesday.componentBadSeconds[Metric::RoundedShoulders] = 12;
    history["2026-12-15"] = tuesday;
    // 23 days back: in the four weeks, not in the last seven days.
    history["2026-11-24"] = day(600, 600, 6000, 100);
    // 28 days back: outside every range.
    DayActivity old = day(99999, 0, 100, 1);
    // A huge value on a day outside every range: if the window let this day in, HeadPitch would
    // top the issues and W1's goodSec would not be 600.
    old.componentBadSeconds[Metric::HeadPitch] = 99999;
    history["2026-11-19"] = old;
    return history;
}

// Each test gets a fresh temporary directory, so the store file starts out absent and no test sees
// another's data.
class DashboardCli : public ::testing::Test {
protected:
    // Saves through the same history writer the program uses. A failing ASSERT here returns only
    // from this helper, so the test body carries on and then fails on its own expectations.
    void store(const ActivityHistory& history) {
        auto s = SqliteStore::open(m_file);
        ASSERT_TRUE(s.has_value()) << s.error().message;
        ASSERT_TRUE(saveHistory(**s, history, "9999-12-31"));
    }
    // Skips saveHistory and stores the text exactly as given under the history key. Tests use this
    // to feed empty, out-of-range or subnormal JSON that the typed writer could not produce.
    void storeText(const std::string& text) {
        auto s = SqliteStore::open(m_file);
        ASSERT_TRUE(s.has_value()) << s.error().message;
        ASSERT_TRUE((*s)->set(kHistoryKey, text));
    }
    CliRun run(std::vector<std::string> args) {
        // Each test passes only the options it checks; the subcommand and this test's store path
        // always come first.
        args.insert(args.begin(), {"dashboard", "--store", m_file.string()});
        return runCli(args);
    }
    Json runJson(std::vector<std::string> args) {
        args.push_back("--json");
        const CliRun r = run(std::move(args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The first newline must be the last character, so the JSON arrives as exactly one line.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
        const auto parsed = parseJson(r.out);
        EXPECT_TRUE(parsed.has_value()) << r.out;
        // If parsing fails an empty Json comes back, and the EXPECT above has already recorded the
        // failure.
        return parsed.value_or(Json());
    }

    TempDir m_dir;
    // Declared after m_dir because members initialize in declaration order, and this path is built
    // from the directory.
    fs::path m_file = m_dir / "trellan.sqlite3";
};

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so the keys come back in the order the program wrote
    // them, not sorted.
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

std::vector<Json> field(const Json& array, const char* name) {
    std::vector<Json> values;
    // at() throws when an element lacks the member, and gtest reports that as a failure of the
    // calling test.
    for (const auto& v : array) values.push_back(v.at(name));
    return values;
}

TEST_F(DashboardCli, TextShowsEveryCard) {
    store(sampleHistory());
    // With the clock fixed on Thursday morning, the seven split rows run from Friday the 11th to
    // Thursday the 17th, and the 30d trend's weeks end on the 17th.
    const CliRun r = run({"--now", "2026-12-17T10:00:00"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nothing goes to stderr on success. In the expected text, Thursday's 50m good and 40m poor
    // fill 17 and 13 of the 40 columns (50/120*40 ≈ 16.7, 40/120*40 ≈ 13.3). Rounded shoulders, at
    // 12 s, is the fourth flagged metric and is left out of the top three. W1 is 6000/100 = 60
    // from 24 November, and W4 is 8050/110 ≈ 73.2, shown as 73.
    EXPECT_EQ(r.err, "");
    // 90 minutes on Thursday: a 120 minute scale, 40 columns for 120 minutes.
    EXPECT_EQ(r.out,
              "Today (2026-12-17)\n"
              "  Score        73\n"
              "  Good         50m 00s   56%\n"
              "  Poor         40m 00s   44%\n"
              "  Active time  1h 30m\n"
              "  Nudges       4\n"
              "\n"
              "Posture split, 7d (scale 0m to 120m; █ good, ░ poor)\n"
              "  Fri                                            0s good, 0s poor\n"
              "  Sat                                            0s good, 0s poor\n"
              "  Sun                                            0s good, 0s poor\n"
              "  Mon                                            0s good, 0s poor\n"
              "  Tue  ██████████                                30m 00s good, 0s poor\n"
              "  Wed                                            0s good, 0s poor\n"
              "  Thu  █████████████████░░░░░░░░░░░░░            50m 00s good, 40m 00s poor\n"
              "\n"
              "Top posture issues, 7d\n"
              "  Slouching                   1h 5m\n"
              "  Head tilt                   40s\n"
              "  Leaning at the screen       40s\n"
              "  1h 5m flagged over the last 7d\n"
              "\n"
              "Score trend, 30d (average 67)\n"
              "  W1   60  ■■■■■■■■■■■■\n"
              "  W2    —\n"
              "  W3    —\n"
              "  W4   73  ■■■■■■■■■■■■■■■\n");
}

TEST_F(DashboardCli, JsonHoldsTheSameFigures) {
    store(sampleHistory());
    // 23:59:59 still falls on the 17th, so today's figures match the morning run. The split widens
    // to four weeks and the trend narrows to seven days.
    const Json j = runJson({"--now", "2026-12-17T23:59:59", "--split", "30d", "--trend", "7d"});
    // The four cards appear in this order.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"today", "split", "topIssues", "trend"}));
    EXPECT_EQ(writeJson(j["today"]),
              "{\"averageScore\":73,\"goodSeconds\":3000,\"poorSeconds\":2400,\"goodPercent\":56,"
              "\"poorPercent\":44,\"activeTime\":\"1h 30m\",\"nudges\":4}");

    const Json& split = j["split"];
    EXPECT_EQ(keysOf(split),
              (std::vector<std::string>{"range", "buckets", "scaleTopMinutes", "ticks"}));
    EXPECT_EQ(split["range"], "30d");
    EXPECT_EQ(field(split["buckets"], "label"), (std::vector<Json>{"W1", "W2", "W3", "W4"}));
    // W1 holds only 24 November (600 s). W4 sums today and Tuesday, 3000 + 1800 = 4800 s good. The
    // 19 November entry is in no bucket.
    EXPECT_EQ(field(split["buckets"], "goodSec"), (std::vector<Json>{600, 0, 0, 4800}));
    // W4's other sums: poor 2400 + 0, score 7250 + 800 = 8050 over 100 + 10 = 110 samples, and
    // slouch 3600 + 300 = 3900. Every metric appears, with 0 where nothing was flagged.
    EXPECT_EQ(writeJson(split["buckets"][3]),
              "{\"label\":\"W4\",\"goodSec\":4800,\"poorSec\":2400,\"scoreSum\":8050,"
              "\"scoreCount\":110,\"componentBad\":{\"headTilt\":40,\"headForward\":0,"
              "\"headPitch\":0,\"shoulderTilt\":0,\"shoulderSag\":0,\"slouch\":3900,"
              "\"roundedShoulders\":12,\"forwardLean\":40}}");
    // W4 totals 7200 s, which is exactly 120 minutes, and the scale top equals it here. The ticks
    // run from the top down to zero.
    EXPECT_EQ(split["scaleTopMinutes"], 120);
    EXPECT_EQ(writeJson(split["ticks"]), "[\"120m\",\"60m\",\"0m\"]");

    // Four metrics flagged, three shown; headTilt and forwardLean tie and keep metric order.
    const Json& issues = j["topIssues"];
    EXPECT_EQ(
        writeJson(issues),
        "{\"range\":\"30d\",\"items\":["
        "{\"key\":\"slouch\",\"label\":\"Slouching\",\"seconds\":3900,\"duration\":\"1h 5m\"},"
        "{\"key\":\"headTilt\",\"label\":\"Head tilt\",\"seconds\":40,\"duration\":\"40s\"},"
        "{\"key\":\"forwardLean\",\"label\":\"Leaning at the screen\",\"seconds\":40,"
        "\"duration\":\"40s\"}],"
        "\"caption\":\"1h 5m flagged over the last 30d\"}");

    const Json& trend = j["trend"];
    EXPECT_EQ(trend["range"], "7d");
    // A seven-day trend is labelled by weekday, oldest first, and ends on the --now day.
    EXPECT_EQ(field(trend["points"], "label"),
              (std::vector<Json>{"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu"}));
    // Days with no stored entry give null, not zero, and the average of 77 comes from the two
    // scored days alone.
    EXPECT_EQ(field(trend["points"], "score"),
              (std::vector<Json>{nullptr, nullptr, nullptr, nullptr, 80, nullptr, 73}));
    EXPECT_EQ(trend["average"], 77);  // 76.5 rounded up
}

TEST_F(DashboardCli, NowPicksTheDaysAcrossAMonthEnd) {
    store(sampleHistory());
    struct Case {
        const char* now;
        std::vector<Json> labels;
        std::vector<Json> good;
    };
    // Midnight still counts as the 17th. On 1 December the window runs from 25 November to 1
    // December, so the 24 November entry falls just outside it and every bucket is zero. On 30
    // November the window starts on the 24th, which lands in the first bucket with its 600 s.
    const Case cases[] = {
        {"2026-12-17T00:00:00",
         {"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu"},
         {0, 0, 0, 0, 1800, 0, 3000}},
        {"2026-12-01T12:00:00",
         {"Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue"},
         {0, 0, 0, 0, 0, 0, 0}},
        {"2026-11-30T12:00:00",
         {"Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon"},
         {600, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        // This uses the joined --now=VALUE spelling; the other tests use the spaced one.
        const Json j = runJson({"--now=" + std::string(c.now)});
        EXPECT_EQ(field(j["split"]["buckets"], "label"), c.labels);
        EXPECT_EQ(field(j["split"]["buckets"], "goodSec"), c.good);
    }
}

TEST_F(DashboardCli, TodayComesFromTodaysStoredEntry) {
    // Without --now: the machine's own date, worked out the way the program works it out.
    ActivityHistory history;
    DayActivity today = day(120, 60, 1000, 10);
    today.alertCount = 3;
    // The entry is keyed by the day that the program's own wall clock and day-key function give
    // right now.
    history[dayKeyAt(systemWallClock()())] = today;
    store(history);
    const Json j = runJson({});
    EXPECT_EQ(j["today"]["goodSeconds"], 120);
    EXPECT_EQ(j["today"]["nudges"], 3);
    // 120 + 60 = 180 s of activity is shown as 3m 00s.
    EXPECT_EQ(j["today"]["activeTime"], "3m 00s");
    // With no --split or --trend, the trend covers 30d and the split covers 7d.
    EXPECT_EQ(j["trend"]["range"], "30d");
    EXPECT_EQ(j["split"]["range"], "7d");
}

TEST_F(DashboardCli, AnEmptyStoreShowsTheEmptyStates) {
    // An empty stored value must read as no history rather than as an error.
    storeText("");
    const CliRun text = run({"--now", "2026-12-17T10:00:00", "--trend", "24h"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  Active time  —\n"), std::string::npos);
    EXPECT_NE(text.out.find("  No activity tracked yet\n"), std::string::npos);
    EXPECT_NE(text.out.find("  Nothing stands out yet — keep tracking and the biggest habit "
                            "shows up here.\n"),
              std::string::npos);
    // A 24h trend has a single Today point and no average in its heading.
    EXPECT_NE(text.out.find("Score trend, 24h\n  Today    —\n  No score history yet\n"),
              std::string::npos);

    const Json j = runJson({"--now", "2026-12-17T10:00:00", "--trend", "24h"});
    EXPECT_EQ(writeJson(j["today"]),
              "{\"averageScore\":0,\"goodSeconds\":0,\"poorSeconds\":0,\"goodPercent\":0,"
              "\"poorPercent\":0,\"activeTime\":\"—\",\"nudges\":0}");
    // With no activity the scale falls back to a 60 minute top with two ticks.
    EXPECT_EQ(j["split"]["scaleTopMinutes"], 60);
    EXPECT_EQ(writeJson(j["split"]["ticks"]), "[\"60m\",\"0m\"]");
    // No flagged seconds gives an empty item list and a null caption.
    EXPECT_EQ(writeJson(j["topIssues"]), "{\"range\":\"7d\",\"items\":[],\"caption\":null}");
    EXPECT_EQ(writeJson(j["trend"]),
              "{\"range\":\"24h\",\"points\":[{\"label\":\"Today\",\"score\":null}],"
              "\"average\":null}");
}

TEST_F(DashboardCli, DamagedNumbersStillGiveADashboard) {
    // The stored text holds values past the double range (1e400), negative durations and counts,
    // and values near the double maximum, spread over today and the 16th.
    storeText(
        "{\"2026-12-17\":{\"goodSeconds\":1e400,\"poorSeconds\":-60,\"rowBadSeconds\":{"
        "\"head\":0,\"shoulders\":0,\"screen\":0},\"scoreSum\":-1e400,\"scoreCount\":1e308,"
        "\"alertCount\":1e300,\"componentBadSeconds\":{\"slouch\":1.7e308,\"headTilt\":1.7e308}},"
        "\"2026-12-16\":{\"goodSeconds\":1.7e308,\"poorSeconds\":1.7e308,\"rowBadSeconds\":{"
        "\"head\":0,\"shoulders\":0,\"screen\":0},\"scoreSum\":5,\"scoreCount\":-1}}");
    const Json j = runJson({"--now", "2026-12-17T10:00:00"});
    // Today's unreadable good seconds come out as zero, and the active time as the empty dash
    // instead of a huge figure.
    EXPECT_EQ(j["today"]["goodSeconds"], 0);
    EXPECT_EQ(j["today"]["activeTime"], "—");
    // The 1e300 alert count is clamped to kMaxNudgeCount.
    EXPECT_EQ(j["today"]["nudges"], kMaxNudgeCount);
    // The scale stops at 7 * 25 * 60 minutes instead of following the 1.7e308 s stored for the
    // 16th.
    EXPECT_EQ(j["split"]["scaleTopMinutes"], 7 * 25 * 60);
    EXPECT_EQ(j["topIssues"]["items"].size(), 2u);
    // Slouch and head tilt both hold 1.7e308, so they tie, and head tilt comes first in metric
    // order, as in the 30d case above.
    EXPECT_EQ(j["topIssues"]["items"][0]["key"], "headTilt");
    const CliRun text = run({"--now", "2026-12-17T10:00:00"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The 16th, a Wednesday, draws a bar that fills all 40 columns.
    EXPECT_NE(text.out.find("  Wed  ████████████████████████████████████████  "),
              std::string::npos);
}

// A subnormal stored count made the share NaN, printed as -2147483648 %.
TEST_F(DashboardCli, SubnormalCountsGiveAShareInRange) {
    // Each case gives the stored good and poor seconds as text, plus the good share expected.
    struct Case {
        const char* name;
        const char* good;
        const char* poor;
        int goodPercent;
    };
    // Second case: 2 / (2 + 6) = 25% good, so poor must be 75%. The first case has no poor time at
    // all and gives 100%.
    const Case cases[] = {
        {"5e-324 good seconds", "5e-324", "0", 100},
        // Two and six units of the smallest subnormal.
        {"subnormals on both sides", "1e-323", "3e-323", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeText(std::string("{\"2026-12-17\":{\"goodSeconds\":") + c.good +
                  ",\"poorSeconds\":" + c.poor +
                  ",\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,\"screen\":0},"
                  "\"scoreSum\":0,\"scoreCount\":0}}");
        const Json j = runJson({"--now", "2026-12-17T10:00:00"});
        EXPECT_EQ(j["today"]["goodPercent"], c.goodPercent);
        EXPECT_EQ(j["today"]["poorPercent"], 100 - c.goodPercent);
        const CliRun text = run({"--now", "2026-12-17T10:00:00"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // The text card must print the same whole percent.
        EXPECT_NE(text.out.find(std::to_string(c.goodPercent) + "%\n"), std::string::npos)
            << text.out;
        EXPECT_EQ(text.out.find("-2147483648"), std::string::npos) << text.out;
    }
}

TEST_F(DashboardCli, ReadsAndNeverWrites) {
    store(sampleHistory());
    // A byte-for-byte copy of the store, taken before either read.
    const std::string before = readFile(m_file);
    EXPECT_EQ(run({"--json"}).exitCode, 0);
    EXPECT_EQ(run({}).exitCode, 0);
    EXPECT_EQ(readFile(m_file), before);
    // A reader of a WAL store may leave SQLite's companion files, but never a logged write.
    const fs::path wal = m_file.string() + "-wal";
    // A missing WAL file counts as zero logged bytes.
    const std::uintmax_t walBytes = fs::exists(wal) ? fs::file_size(wal) : 0;
    EXPECT_EQ(walBytes, 0u);
}

TEST_F(DashboardCli, AMissingStoreReadsAsEmptyAndCreatesNothing) {
    // A store path whose parent folder does not exist.
    const fs::path missing = m_dir / "nowhere" / "trellan.sqlite3";
    const CliRun r = runCli({"dashboard", "--store", missing.string(), "--json"});
    EXPECT_EQ(r.exitCode, 0);
    // The missing path is named on stderr, yet the exit code is 0 and the output is an empty
    // dashboard.
    EXPECT_NE(r.err.find(missing.string()), std::string::npos);
    EXPECT_EQ(parseJson(r.out).value_or(Json())["today"]["activeTime"], "—");
    // Reading did not create the parent folder.
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));

    // The user's own store: the data folder is not made by reading.
    test::ScopedEnv xdg("XDG_DATA_HOME", m_dir.path().string());
    const CliRun own = runCli({"dashboard"});
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_NE(own.out.find("No activity tracked yet"), std::string::npos);
    // No trellan folder appears under the data home after a read.
    EXPECT_FALSE(fs::exists(m_dir / "trellan"));
}

TEST_F(DashboardCli, BadArgumentsExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Range names must match exactly (7D is refused). --now accepts only a real calendar date and
    // an in-range clock time joined by T, with no zone suffix, no sign and no missing time.
    const Case cases[] = {
        {{"--split", "1d"}, "--split must be 24h, 7d or 30d, not '1d'"},
        {{"--trend", "7D"}, "--trend must be 24h, 7d or 30d, not '7D'"},
        {{"--split="}, "--split needs a value"},
        {{"--trend"}, "--trend"},
        {{"--now", "2026-02-30T10:00:00"}, "--now needs a local date and time"},
        {{"--now", "2026-12-17"}, "not '2026-12-17'"},
        {{"--now", "2026-12-17 10:00:00"}, "--now needs"},
        {{"--now", "2026-12-17T24:00:00"}, "--now needs"},
        {{"--now", "2026-12-17T10:60:00"}, "--now needs"},
        {{"--now", "2026-12-17T10:00:60"}, "--now needs"},
        {{"--now", "2026-13-01T10:00:00"}, "--now needs"},
        {{"--now", "+026-12-17T10:00:00"}, "--now needs"},
        {{"--now", "2026-12-17T10:00:00Z"}, "--now needs"},
        {{"--days", "3"}, "unexpected argument '--days'"},
        {{"today"}, "unexpected argument 'today'"},
    };
    // In this process: fifteen starts of the program would cost more than the cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // runDashboard is called directly, so the argument list starts after the subcommand name.
        std::vector<std::string> args = {"--store", m_file.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = trellan::testing::runInProcess(cli::runDashboard, args);
        EXPECT_EQ(r.exitCode, 2);
        // Bad arguments print nothing on stdout, and stderr holds both the reason and the usage
        // line.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: trellan-cli dashboard"), std::string::npos);
    }
    // None of the fifteen rejected runs created the store file.
    EXPECT_FALSE(fs::exists(m_file));
}

TEST(DashboardCliHelp, HelpPrintsTheUsage) {
    const CliRun r = runCli({"dashboard", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind from position 0 can only match at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("usage: trellan-cli dashboard", 0), 0u);
    const CliRun list = runCli({"--help"});
    // The top-level help lists the dashboard subcommand.
    EXPECT_NE(list.out.find("  dashboard "), std::string::npos);
}

}  // namespace
}  // namespace trellan

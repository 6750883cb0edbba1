// trellan-cli store, settings and history, run as a user would run them.

#include <gtest/gtest.h>

#include "../store/store_test_support.h"
#include "base/json_text.h"
#include "cli_runner.h"
#include "store/history.h"
#include "store/key_value_store.h"
#include "store/settings.h"

namespace trellan {
namespace {

using test::CliRun;
using test::readFile;
using test::runCli;
using test::TempDir;

// Settings as shown with no store and as written by the settings command; tests compare it as
// exact text, so field order and spacing matter.
constexpr const char* kDefaultJson =
    "{\"coachingStyle\":\"balanced\",\"nudgeThreshold\":65,\"nudgeDelaySec\":10,"
    "\"cooldownSec\":30,\"muteUntil\":null,\"paused\":false,\"strictness\":\"standard\","
    "\"breakReminderMin\":0,\"eyeBreakEnabled\":false,\"eyeStrainEnabled\":false,"
    "\"cameraDeviceId\":null,\"alertsEnabled\":true,\"nudgeWindowEnabled\":true}";

// Eight metric counters at zero, the shape the history loader gives a day's componentBadSeconds
// when the stored day lacks it.
const std::string kZeroMetrics =
    "{\"headTilt\":0,\"headForward\":0,\"headPitch\":0,\"shoulderTilt\":0,\"shoulderSag\":0,"
    "\"slouch\":0,\"roundedShoulders\":0,\"forwardLean\":0}";

// Each test gets its own temporary folder and store path; the store file does not exist until
// something writes it.
class StoreCli : public ::testing::Test {
protected:
    CliRun run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin() + 1, {"--store", m_file.string()});
        return runCli(args, input);
    }
    // Records are put and read in-process; the store's own commands are tested on their own.
    void put(const std::string& key, const std::string& text) {
        // Opens the store directly for writing, bypassing the CLI; a failed ASSERT here ends only
        // this helper, not the calling test.
        auto store = SqliteStore::open(m_file);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        ASSERT_TRUE((*store)->set(key, text));
    }
    std::optional<std::string> stored(const std::string& key) {
        // Read-only, so checking a record neither creates nor changes the file; when the store
        // cannot be opened the result is nullopt, which compares unequal to any text.
        auto store = SqliteStore::open(m_file, StoreAccess::ReadOnly);
        if (!store) return std::nullopt;
        return (*store)->get(key);
    }

    // Declared before m_file because members are initialised in declaration order and m_file is
    // built from m_dir.
    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "trellan.sqlite3";
};

// --- store -----------------------------------------------------------------------------------

TEST_F(StoreCli, SetAndGetKeepTheTextExactly) {
    // Texts that must round-trip unchanged: a trailing newline, an embedded NUL that needs the
    // length constructor, bytes that are not UTF-8, and the empty text.
    const std::string texts[] = {
        "done", "{\"a\": 1}\n", std::string("nul\0inside", 10), "\xff\xfe not UTF-8", "",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const CliRun set = run({"store", "set", "some_key"}, text);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        // The record is checked in the store itself before get is run, so a fault in set is not
        // hidden by a matching fault in get.
        EXPECT_EQ(stored("some_key"), text);
        const CliRun r = run({"store", "get", "some_key"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, text);
    }
}

// An absent key is exit status 1 with nothing on standard output, so it differs from a present
// empty value, which is exit 0 with empty output.
TEST_F(StoreCli, GetOfAnAbsentKeyExitsWithOne) {
    put("other", "x");
    const CliRun r = run({"store", "get", "tr_settings_v3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tr_settings_v3"), std::string::npos);
}

// Export writes each record as a JSON string, so the settings value appears as an escaped string
// of its JSON text rather than as a nested object.
TEST_F(StoreCli, ExportAndImportCarryEveryRecordToAnotherStore) {
    put("tr_onboarding_v1", "done");
    put("tr_settings_v3", kDefaultJson);
    put("z", "line\nwith \"quotes\"");
    const CliRun exported = run({"store", "export"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, "{\"tr_onboarding_v1\":\"done\",\"tr_settings_v3\":" +
                                writeJson(nlohmann::ordered_json(kDefaultJson)) +
                                ",\"z\":\"line\\nwith \\\"quotes\\\"\"}\n");

    // The second store already holds "kept"; import adds the exported records beside it instead of
    // replacing the store.
    TempDir other;
    const std::string otherFile = (other / "copy.sqlite3").string();
    ASSERT_EQ(runCli({"store", "--store", otherFile, "set", "kept"}, "kept").exitCode, 0);
    const CliRun imported = runCli({"store", "import", "--store", otherFile}, exported.out);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const CliRun again = runCli({"store", "export", "--store", otherFile});
    // substr(1) drops the export's opening brace, so the expected text is the kept record followed
    // by every exported record and the trailing newline.
    EXPECT_EQ(again.out, "{\"kept\":\"kept\"," + exported.out.substr(1));
}

// Empty text, a non-object, a non-string value, truncated JSON and a bare string all exit with 2;
// the case with "n":5 shows a valid entry beside a bad one is not applied either.
TEST_F(StoreCli, ImportOfSomethingElseChangesNothing) {
    put("tr_onboarding_v1", "done");
    const char* inputs[] = {
        "",
        "[\"done\"]",
        "{\"tr_onboarding_v1\":\"new\",\"n\":5}",
        "{\"tr_onboarding_v1\":",
        "\"text\"",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        const CliRun r = run({"store", "import"}, input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(stored("tr_onboarding_v1"), "done");
    }
}

// Standard input that cannot be read whole stores nothing and fails: a read error is exit
// status 1, more than an import file may hold is 2. The record stays as it was.
TEST_F(StoreCli, StandardInputThatCannotBeReadWhollyStoresNothing) {
    put("tr_onboarding_v1", "done");
    // A file later opened for writing only, so reading it as standard input fails.
    const auto writeOnly = m_dir / "write-only";
    test::writeFile(writeOnly, "done");
    const auto big = m_dir / "big";
    // 16 MiB plus one byte, the smallest file over the limit named in the error.
    test::writeFile(big, std::string(16 * 1024 * 1024 + 1, ' '));
    struct Case {
        const char* name;
        test::StdinSource input;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"/proc/self/mem", {"/proc/self/mem"}, 1, "cannot read standard input: "},
        {"a folder", {m_dir.path()}, 1, "cannot read standard input: Is a directory"},
        {"closed", {std::nullopt}, 1, "cannot read standard input: Bad file descriptor"},
        {"opened for writing only",
         {writeOnly, O_WRONLY},
         1,
         "cannot read standard input: Bad file descriptor"},
        {"/dev/zero", {"/dev/zero"}, 2, "standard input is larger than 16 MiB"},
        {"a file one byte past 16 MiB", {big}, 2, "standard input is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        // Each source is tried for both set and import, and the record must be untouched after
        // every attempt.
        for (const char* action : {"set", "import"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + action);
            std::vector<std::string> args{"store", "--store", m_file.string(), action};
            // Only set takes a key; import reads records from its input.
            if (std::string_view(action) == "set") args.push_back("tr_onboarding_v1");
            const CliRun r = test::runCliReading(args, c.input);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(stored("tr_onboarding_v1"), "done");
        }
    }
}

// SQLite's own message for a path it cannot take is "unable to open database file".
TEST_F(StoreCli, AStorePathTooLongForSqliteSaysSo) {
    // Three 200-character folder names make the path too long for SQLite; the folders are created,
    // so length is the only thing wrong with it.
    std::filesystem::path folder = m_dir.path();
    for (int i = 0; i < 3; ++i) folder /= std::string(200, 'd');
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "trellan.sqlite3").string();
    // The store command and a settings change both have to report the path's length in bytes
    // instead of SQLite's generic message.
    for (const auto& args :
         {std::vector<std::string>{"store", "--store", file, "set", "k"},
          std::vector<std::string>{"settings", "--store", file, "paused=true"}}) {
        SCOPED_TRACE(args[0]);
        const CliRun r = runCli(args, "v");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::to_string(file.size()) + " bytes long"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("unable to open database file"), std::string::npos) << r.err;
    }
}

// No action, a missing key, an extra argument, an unknown action and an argument after export each
// exit with 2; these run without --store.
TEST_F(StoreCli, BadUsageExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"store"},
        {"store", "get"},
        {"store", "get", "a", "b"},
        {"store", "remove", "a"},
        {"store", "export", "x"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(runCli(args).exitCode, 2);
    }
}

// --- settings --------------------------------------------------------------------------------

TEST_F(StoreCli, SettingsShowsTheDefaultsWithoutAStore) {
    // Names are padded to 20 columns, the longest name nudgeWindowEnabled plus two spaces; text
    // values appear JSON-quoted.
    const CliRun table = run({"settings"});
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.out,
              "coachingStyle       \"balanced\"\n"
              "nudgeThreshold      65\n"
              "nudgeDelaySec       10\n"
              "cooldownSec         30\n"
              "muteUntil           null\n"
              "paused              false\n"
              "strictness          \"standard\"\n"
              "breakReminderMin    0\n"
              "eyeBreakEnabled     false\n"
              "eyeStrainEnabled    false\n"
              "cameraDeviceId      null\n"
              "alertsEnabled       true\n"
              "nudgeWindowEnabled  true\n");
    const CliRun json = run({"settings", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, std::string(kDefaultJson) + "\n");
    // Showing settings creates no store.
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

// --style strict sets threshold 75, delay 5 and cooldown 15 in place of 65, 10 and 30; the printed
// JSON and the saved text must be identical, and muteUntil keeps its full integer value.
TEST_F(StoreCli, SettingsChangesGoThroughUpdateAndAreSavedAtOnce) {
    const CliRun r =
        run({"settings", "--json", "--style", "strict", "paused=true", "cameraDeviceId=\"demo\"",
             "muteUntil=8640000000000000", "breakReminderMin=45"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected =
        "{\"coachingStyle\":\"strict\",\"nudgeThreshold\":75,\"nudgeDelaySec\":5,"
        "\"cooldownSec\":15,\"muteUntil\":8640000000000000,\"paused\":true,"
        "\"strictness\":\"standard\",\"breakReminderMin\":45,\"eyeBreakEnabled\":false,"
        "\"eyeStrainEnabled\":false,\"cameraDeviceId\":\"demo\",\"alertsEnabled\":true,"
        "\"nudgeWindowEnabled\":true}";
    EXPECT_EQ(r.out, expected + "\n");
    EXPECT_EQ(stored(kSettingsKey), expected);

    // Custom keeps the strict values; a later preset replaces them. Bare text is taken for
    // text fields.
    ASSERT_EQ(run({"settings", "--style", "custom"}).exitCode, 0);
    EXPECT_NE(stored(kSettingsKey)
                  ->find("\"coachingStyle\":\"custom\",\"nudgeThreshold\":75,"
                         "\"nudgeDelaySec\":5,\"cooldownSec\":15"),
              std::string::npos);
    // Setting coachingStyle by assignment changes only the style name: the three numbers stay at
    // 75, 5 and 15, and null clears the nullable fields.
    ASSERT_EQ(
        run({"settings", "coachingStyle=gentle", "muteUntil=null", "cameraDeviceId=null"}).exitCode,
        0);
    EXPECT_NE(stored(kSettingsKey)
                  ->find("\"coachingStyle\":\"gentle\",\"nudgeThreshold\":75,"
                         "\"nudgeDelaySec\":5,\"cooldownSec\":15,"
                         "\"muteUntil\":null"),
              std::string::npos);
    EXPECT_NE(stored(kSettingsKey)->find("\"cameraDeviceId\":null"), std::string::npos);
}

TEST_F(StoreCli, SettingsShowsWhatTheLoaderMakesOfAClampedValue) {
    // 100 is above the threshold's range and comes back as 90.
    const CliRun r = run({"settings", "--json", "nudgeThreshold=100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"nudgeThreshold\":90,"), std::string::npos);
}

// Each case must exit with 2, mention the bad token, print nothing and leave the stored record
// alone; the last two cases show that one bad argument stops the good ones beside it.
TEST_F(StoreCli, SettingsRejectsBadInputAndChangesNothing) {
    put(kSettingsKey, "{\"paused\":true}");
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"bogus=1"}, "bogus"},
        {{"Paused=true"}, "Paused"},
        {{"paused=\"yes\""}, "paused"},
        {{"paused=yes"}, "paused"},
        {{"paused=1"}, "paused"},
        {{"nudgeThreshold=\"65\""}, "nudgeThreshold"},
        {{"nudgeThreshold=1e999"}, "nudgeThreshold"},
        {{"nudgeThreshold="}, "nudgeThreshold"},
        {{"coachingStyle=extreme"}, "coachingStyle"},
        {{"strictness=lenient"}, "strictness"},
        {{"muteUntil=\"soon\""}, "muteUntil"},
        {{"cameraDeviceId=5"}, "cameraDeviceId"},
        {{"paused"}, "paused"},
        {{"=true"}, "=true"},
        {{"--style", "extreme"}, "extreme"},
        {{"--style"}, "--style"},
        {{"--colour"}, "--colour"},
        {{"alertsEnabled=false", "bogus=1"}, "bogus"},
        {{"--style", "gentle", "eyeBreakEnabled=on"}, "eyeBreakEnabled"},
    };
    // In this process: nineteen starts of the program would cost more than the cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> args = {"--store", m_file.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // runSettings is called directly, so args begin at --store with no command name.
        const auto r = trellan::testing::runInProcess(cli::runSettings, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(stored(kSettingsKey), "{\"paused\":true}");
    }
}

// Values inside a double but outside a field's range are saved clamped, exit 0 and warn on
// standard error naming the field; for example cooldownSec=-1 becomes 15 and 1e9 becomes 900.
TEST_F(StoreCli, OutOfRangeNumbersAreClampedAndTheUserIsTold) {
    struct Case {
        const char* assignment;
        const char* field;
        const char* saved;  // the field as saved and shown
    };
    const Case cases[] = {
        {"nudgeThreshold=100", "nudgeThreshold", "\"nudgeThreshold\":90"},
        {"nudgeThreshold=10", "nudgeThreshold", "\"nudgeThreshold\":40"},
        {"nudgeDelaySec=0", "nudgeDelaySec", "\"nudgeDelaySec\":5"},
        {"nudgeDelaySec=61", "nudgeDelaySec", "\"nudgeDelaySec\":60"},
        {"cooldownSec=1e9", "cooldownSec", "\"cooldownSec\":900"},
        {"cooldownSec=-1", "cooldownSec", "\"cooldownSec\":15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        const CliRun r = run({"settings", "--json", c.assignment});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(std::string(c.field) + " "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("outside its range"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(c.saved), std::string::npos) << r.out;
        EXPECT_NE(stored(kSettingsKey)->find(c.saved), std::string::npos);
    }
    // A value inside the range, at its edge, passes silently.
    const CliRun edge = run({"settings", "nudgeThreshold=90", "cooldownSec=15"});
    EXPECT_EQ(edge.exitCode, 0);
    EXPECT_EQ(edge.err, "");
}

// 1e400, -1e999 and 2e308 lie beyond the largest double, about 1.8e308, so they are refused with
// exit 2 rather than clamped or turned into null.
TEST_F(StoreCli, NumbersPastADoubleAreOutOfRangeNotNull) {
    put(kSettingsKey, "{\"paused\":true}");
    for (const char* assignment : {"nudgeThreshold=1e400", "cooldownSec=-1e999", "muteUntil=1e400",
                                   "breakReminderMin=2e308"}) {
        SCOPED_TRACE(assignment);
        const CliRun r = run({"settings", assignment});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("out of range"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("null"), std::string::npos) << r.err;
        EXPECT_EQ(stored(kSettingsKey), "{\"paused\":true}");
    }
}

// Stored texts as hostile as `store set` can make them, loaded for display: the output
// follows the loading rules and the stored text stays as it was.
TEST_F(StoreCli, SettingsAndHistoryLoadHostileTextsByTheRulesWithoutWriting) {
    const std::string goodDay =
        "{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
        "\"screen\":0},\"scoreSum\":80,\"scoreCount\":1}";
    const std::string goodDayLoaded =
        "{\"goodSeconds\":1,\"poorSeconds\":2,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
        "\"screen\":0},\"scoreSum\":80,\"scoreCount\":1,\"alertCount\":0,"
        "\"componentBadSeconds\":" +
        kZeroMetrics + ",\"nudgesHeeded\":0,\"nudgesIgnored\":0}";
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string big(10 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> command;
        std::string stored;
        std::string expected;
    };
    const std::vector<std::string> settings = {"settings", "--json"};
    const std::vector<std::string> history = {"history", "--json"};
    std::string settingsDefault = std::string(kDefaultJson) + "\n";
    // Replaces the 14 characters of "paused":false, for cases where a good paused field survives
    // the load.
    auto withPaused = [&](const std::string& s) {
        std::string out = s;
        out.replace(out.find("\"paused\":false"), 14, "\"paused\":true");
        return out;
    };
    // A malformed or invalid UTF-8 text falls back to all defaults, while deep nesting, wrong
    // types, huge numbers and padding drop only the fields they touch; the 30-digit integer is
    // kept as 1.2345678901234568e+29.
    const Case cases[] = {
        {"settings: malformed", kSettingsKey, settings, "{\"paused\":tru", settingsDefault},
        {"settings: deep nesting beside a good field", kSettingsKey, settings,
         "{\"x\":" + deep + ",\"paused\":true}", withPaused(settingsDefault)},
        {"settings: huge numbers", kSettingsKey, settings,
         "{\"nudgeThreshold\":1e999,\"cooldownSec\":-1e999,\"muteUntil\":1e400,"
         "\"breakReminderMin\":123456789012345678901234567890}",
         std::string(kDefaultJson)
                 .replace(std::string(kDefaultJson).find("\"breakReminderMin\":0"), 20,
                          "\"breakReminderMin\":1.2345678901234568e+29") +
             "\n"},
        {"settings: wrong types", kSettingsKey, settings,
         "{\"paused\":\"true\",\"coachingStyle\":5,\"cameraDeviceId\":[\"a\"]}", settingsDefault},
        {"settings: invalid UTF-8", kSettingsKey, settings, "{\"paused\":true,\"x\":\"\xfe\"}",
         settingsDefault},
        {"settings: 10 MB", kSettingsKey, settings, "{\"x\":\"" + big + "\",\"paused\":true}",
         withPaused(settingsDefault)},
        {"history: malformed", kHistoryKey, history, "{\"2024-05-01\":{", "{}\n"},
        {"history: one bad day dropped", kHistoryKey, history,
         "{\"2024-05-01\":{\"goodSeconds\":1},\"2024-05-02\":" + goodDay + "}",
         "{\"2024-05-02\":" + goodDayLoaded + "}\n"},
        {"history: deep nesting", kHistoryKey, history,
         "{\"2024-05-01\":" + deep + ",\"2024-05-02\":" + goodDay + "}",
         "{\"2024-05-02\":" + goodDayLoaded + "}\n"},
        {"history: invalid UTF-8", kHistoryKey, history,
         "{\"2024-05-02\":" + goodDay + ",\"\xc0\":1}", "{}\n"},
        {"history: 10 MB", kHistoryKey, history,
         "{\"pad\":\"" + big + "\",\"2024-05-02\":" + goodDay + "}",
         "{\"2024-05-02\":" + goodDayLoaded + "}\n"},
        {"history: not trimmed to 30 days",
         kHistoryKey,
         {"history", "--json", "--days", "100"},
         [&] {
             std::string s = "{";
             for (int d = 1; d <= 31; ++d) {
                 char key[16];
                 std::snprintf(key, sizeof key, "2024-01-%02d", d);
                 s += std::string(d > 1 ? "," : "") + "\"" + key + "\":" + goodDay;
             }
             return s + "}";
         }(),
         [&] {
             std::string s = "{";
             for (int d = 1; d <= 31; ++d) {
                 char key[16];
                 std::snprintf(key, sizeof key, "2024-01-%02d", d);
                 s += std::string(d > 1 ? "," : "") + "\"" + key + "\":" + goodDayLoaded;
             }
             return s + "}\n";
         }()},
    };
    // Each case overwrites the record and loads it for display only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.key, c.stored);
        const CliRun r = run(c.command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        // Loading never writes back, even when it dropped or defaulted fields.
        EXPECT_EQ(stored(c.key), c.stored);
    }
}

// --- history ---------------------------------------------------------------------------------

TEST_F(StoreCli, HistoryTableShowsOneRowPerDayNewestLast) {
    // The newer day is stored first; the table sorts by date, and a day with no activity shows "-"
    // for good, average and most flagged.
    put(kHistoryKey,
        "{\"2024-05-02\":{\"goodSeconds\":3000,\"poorSeconds\":600,\"rowBadSeconds\":{"
        "\"head\":1,\"shoulders\":2,\"screen\":3},\"scoreSum\":7250,\"scoreCount\":100,"
        "\"alertCount\":4,\"componentBadSeconds\":{\"slouch\":40,\"headTilt\":40,"
        "\"forwardLean\":12},\"nudgesHeeded\":3,\"nudgesIgnored\":1},"
        "\"2024-05-01\":{\"goodSeconds\":0,\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,"
        "\"shoulders\":0,\"screen\":0},\"scoreSum\":0,\"scoreCount\":0}}");
    const CliRun r = run({"history"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 3600 s active, 3000 of them good (83.3 %), average 72.5 -> 73; slouch and headTilt tie
    // at 40 and headTilt comes first in the metric order.
    EXPECT_EQ(r.out,
              "date        active   good  avg score  shown  heeded  ignored  most flagged\n"
              "2024-05-01  0:00:00  -     -          0      0       0        -\n"
              "2024-05-02  1:00:00  83%   73         4      3       1        headTilt\n");
}

// Three days stored out of order; --days 2 keeps the two latest and prints them oldest first.
TEST_F(StoreCli, HistoryDaysKeepsTheNewestDays) {
    const std::string day =
        "{\"goodSeconds\":1,\"poorSeconds\":0,\"rowBadSeconds\":{\"head\":0,\"shoulders\":0,"
        "\"screen\":0},\"scoreSum\":0,\"scoreCount\":0}";
    put(kHistoryKey,
        "{\"2024-05-03\":" + day + ",\"2024-05-01\":" + day + ",\"2024-05-02\":" + day + "}");
    const CliRun r = run({"history", "--json", "--days", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto parsed = parseJson(r.out);
    ASSERT_TRUE(parsed.has_value());
    std::vector<std::string> keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"2024-05-02", "2024-05-03"}));
    // Zero, negative, non-integer and empty day counts each exit with 2.
    for (const char* bad : {"0", "-1", "two", "1.5", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({"history", "--days", bad}).exitCode, 2);
    }
}

// --- a store that cannot be used ---------------------------------------------------------------

TEST_F(StoreCli, ACorruptStoreShowsDefaultsAndRefusesChanges) {
    // A file that is not a database: reads show defaults with a warning naming the file, any
    // change exits with 1, and the file's bytes stay exactly as written.
    test::writeFile(m_file, "this is not a database, just some text that is long enough");
    const std::string before = readFile(m_file);
    const CliRun shown = run({"settings", "--json"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, std::string(kDefaultJson) + "\n");
    EXPECT_NE(shown.err.find(m_file.string()), std::string::npos);
    const CliRun hist = run({"history", "--json"});
    EXPECT_EQ(hist.exitCode, 0);
    EXPECT_EQ(hist.out, "{}\n");
    const CliRun change = run({"settings", "paused=true"});
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_NE(change.err.find("nothing changed"), std::string::npos);
    const CliRun set = run({"store", "set", "k"}, "v");
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(run({"store", "get", "k"}).exitCode, 1);
    EXPECT_EQ(run({"store", "export"}).exitCode, 1);
    EXPECT_EQ(readFile(m_file), before);
}

// A --store path whose folder does not exist makes set fail with 1 and name the path.
TEST_F(StoreCli, AStoreInAMissingFolderCannotBeWritten) {
    const std::string file = (m_dir / "missing" / "trellan.sqlite3").string();
    const CliRun r = runCli({"store", "--store", file, "set", "k"}, "v");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(file), std::string::npos);
}

// Without --store, the store lives at $XDG_DATA_HOME/trellan/trellan.sqlite3, so pointing that
// variable at a temporary folder keeps the test out of the user's own data.
TEST(StoreCliDefaultPath, UsesTheUsersDataFolder) {
    TempDir dir;
    test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    ASSERT_EQ(runCli({"store", "set", "tr_onboarding_v1"}, "done").exitCode, 0);
    auto store = SqliteStore::open(dir / "trellan/trellan.sqlite3", StoreAccess::ReadOnly);
    ASSERT_TRUE(store.has_value()) << store.error().message;
    EXPECT_EQ((*store)->get("tr_onboarding_v1"), "done");
}

}  // namespace
}  // namespace trellan

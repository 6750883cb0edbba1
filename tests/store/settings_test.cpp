#include <gtest/gtest.h>

#include <functional>

#include "base/json_text.h"
#include "store/settings.h"
#include "store_test_support.h"

namespace trellan {
namespace {

using Json = nlohmann::ordered_json;

// The defaults as written, worked out from the field table by hand.
constexpr const char* kDefaultText =
    "{\"coachingStyle\":\"balanced\",\"nudgeThreshold\":65,\"nudgeDelaySec\":10,"
    "\"cooldownSec\":30,\"muteUntil\":null,\"paused\":false,\"strictness\":\"standard\","
    "\"breakReminderMin\":0,\"eyeBreakEnabled\":false,\"eyeStrainEnabled\":false,"
    "\"cameraDeviceId\":null,\"alertsEnabled\":true,\"nudgeWindowEnabled\":true}";

TEST(Settings, DefaultsAreBalancedUnpausedUnmutedWithNudgesThroughTheWindow) {
    const Settings s = defaultSettings();
    EXPECT_EQ(s.coachingStyle, CoachingStyle::Balanced);
    EXPECT_EQ(s.nudgeThreshold, 65);
    EXPECT_EQ(s.nudgeDelaySec, 10);
    EXPECT_EQ(s.cooldownSec, 30);
    EXPECT_EQ(s.muteUntil, std::nullopt);
    EXPECT_FALSE(s.paused);
    EXPECT_EQ(s.strictness, Strictness::Standard);
    EXPECT_EQ(s.breakReminderMin, 0);
    EXPECT_FALSE(s.eyeBreakEnabled);
    EXPECT_FALSE(s.eyeStrainEnabled);
    EXPECT_EQ(s.cameraDeviceId, std::nullopt);
    EXPECT_TRUE(s.alertsEnabled);
    EXPECT_TRUE(s.nudgeWindowEnabled);
    EXPECT_EQ(storedSettingsText(s), kDefaultText);
}

TEST(CoachingStyles, GrowStricterFromGentleToStrict) {
    // Stricter: a nudge at a higher score, sooner, and again sooner after the last one.
    const auto gentle = coachingPreset(CoachingStyle::Gentle);
    const auto balanced = coachingPreset(CoachingStyle::Balanced);
    const auto strict = coachingPreset(CoachingStyle::Strict);
    ASSERT_TRUE(gentle && balanced && strict);
    EXPECT_LT(gentle->nudgeThreshold, balanced->nudgeThreshold);
    EXPECT_LT(balanced->nudgeThreshold, strict->nudgeThreshold);
    EXPECT_GT(gentle->nudgeDelaySec, balanced->nudgeDelaySec);
    EXPECT_GT(balanced->nudgeDelaySec, strict->nudgeDelaySec);
    EXPECT_GT(gentle->cooldownSec, balanced->cooldownSec);
    EXPECT_GT(balanced->cooldownSec, strict->cooldownSec);
    EXPECT_FALSE(coachingPreset(CoachingStyle::Custom).has_value());
    // Relaxed widens every tolerance, standard leaves them as tuned, strict narrows them.
    EXPECT_GT(strictnessMultiplier(Strictness::Relaxed), 1.0);
    EXPECT_EQ(strictnessMultiplier(Strictness::Standard), 1.0);
    EXPECT_LT(strictnessMultiplier(Strictness::Strict), 1.0);
}

TEST(CoachingStyles, EachPresetSurvivesTheStoreUnclampedAndTheDefaultIsBalanced) {
    for (const auto style :
         {CoachingStyle::Gentle, CoachingStyle::Balanced, CoachingStyle::Strict}) {
        SCOPED_TRACE(std::string(coachingStyleName(style)));
        InMemoryStore store;
        const Settings chosen = applyCoachingStyle(store, defaultSettings(), style);
        // Inside the loader's ranges: a restart keeps exactly what was chosen.
        EXPECT_EQ(loadSettings(store), chosen);
        EXPECT_EQ(chosen.coachingStyle, style);
    }
    // A new user is on the balanced preset: choosing it changes nothing.
    InMemoryStore store;
    EXPECT_EQ(applyCoachingStyle(store, defaultSettings(), CoachingStyle::Balanced),
              defaultSettings());
}

// Stored texts and what loads from them: each case changes the defaults as stated.
struct LoadCase {
    const char* name;
    std::optional<std::string> text;
    std::function<void(Settings&)> expect;
};

const std::function<void(Settings&)> kDefaults = [](Settings&) {};

std::string withField(const std::string& field, const std::string& jsonValue) {
    return "{\"" + field + "\":" + jsonValue + "}";
}

TEST(LoadSettings, FollowsTheLoadingRulesFieldByField) {
    const LoadCase cases[] = {
        // Whole-record fallbacks.
        {"nothing stored", std::nullopt, kDefaults},
        {"empty text", "", kDefaults},
        {"null", "null", kDefaults},
        {"malformed", "{\"paused\":true", kDefaults},
        {"array", "[{\"paused\":true}]", kDefaults},
        {"number", "42", kDefaults},
        {"text", "\"paused\"", kDefaults},
        {"invalid UTF-8", "{\"paused\":true,\"cameraDeviceId\":\"\xff\"}", kDefaults},
        {"empty object", "{}", kDefaults},
        // nudgeThreshold: finite numbers clamped to 40..90, anything else the default.
        {"threshold 100 -> 90", withField("nudgeThreshold", "100"),
         [](Settings& s) { s.nudgeThreshold = 90; }},
        {"threshold 10 -> 40", withField("nudgeThreshold", "10"),
         [](Settings& s) { s.nudgeThreshold = 40; }},
        {"threshold 47 stays (no snapping)", withField("nudgeThreshold", "47"),
         [](Settings& s) { s.nudgeThreshold = 47; }},
        {"threshold 40 stays", withField("nudgeThreshold", "40"),
         [](Settings& s) { s.nudgeThreshold = 40; }},
        {"threshold 90.5 -> 90", withField("nudgeThreshold", "90.5"),
         [](Settings& s) { s.nudgeThreshold = 90; }},
        {"threshold as text", withField("nudgeThreshold", "\"65\""), kDefaults},
        {"threshold text 80", withField("nudgeThreshold", "\"80\""), kDefaults},
        {"threshold beyond double range", withField("nudgeThreshold", "1e999"), kDefaults},
        {"threshold below double range", withField("nudgeThreshold", "-1e999"), kDefaults},
        {"threshold boolean", withField("nudgeThreshold", "true"), kDefaults},
        {"threshold huge integer -> 90", withField("nudgeThreshold", "123456789012345678901234"),
         [](Settings& s) { s.nudgeThreshold = 90; }},
        // nudgeDelaySec 5..60, cooldownSec 15..900.
        {"delay 4 -> 5", withField("nudgeDelaySec", "4"), [](Settings& s) { s.nudgeDelaySec = 5; }},
        {"delay 61 -> 60", withField("nudgeDelaySec", "61"),
         [](Settings& s) { s.nudgeDelaySec = 60; }},
        {"delay 7.5 stays", withField("nudgeDelaySec", "7.5"),
         [](Settings& s) { s.nudgeDelaySec = 7.5; }},
        {"delay null", withField("nudgeDelaySec", "null"), kDefaults},
        {"cooldown 1000 -> 900", withField("cooldownSec", "1000"),
         [](Settings& s) { s.cooldownSec = 900; }},
        {"cooldown 0 -> 15", withField("cooldownSec", "0"),
         [](Settings& s) { s.cooldownSec = 15; }},
        {"cooldown -0 -> 15", withField("cooldownSec", "-0"),
         [](Settings& s) { s.cooldownSec = 15; }},
        // muteUntil: any finite number, else null.
        {"mute in the past stays", withField("muteUntil", "1000"),
         [](Settings& s) { s.muteUntil = 1000; }},
        {"mute negative stays", withField("muteUntil", "-5"),
         [](Settings& s) { s.muteUntil = -5; }},
        {"mute forever", withField("muteUntil", "8640000000000000"),
         [](Settings& s) { s.muteUntil = 8640000000000000.0; }},
        {"mute forever in exponent form", withField("muteUntil", "8.64e15"),
         [](Settings& s) { s.muteUntil = 8640000000000000.0; }},
        {"mute fractional", withField("muteUntil", "1717243200000.5"),
         [](Settings& s) { s.muteUntil = 1717243200000.5; }},
        {"mute text", withField("muteUntil", "\"soon\""), kDefaults},
        {"mute beyond double range", withField("muteUntil", "1e999"), kDefaults},
        {"mute boolean", withField("muteUntil", "false"), kDefaults},
        // Booleans only as booleans.
        {"paused true", withField("paused", "true"), [](Settings& s) { s.paused = true; }},
        {"paused as text", withField("paused", "\"true\""), kDefaults},
        {"paused as 1", withField("paused", "1"), kDefaults},
        {"eye break on", withField("eyeBreakEnabled", "true"),
         [](Settings& s) { s.eyeBreakEnabled = true; }},
        {"eye strain as text", withField("eyeStrainEnabled", "\"yes\""), kDefaults},
        {"alerts off", withField("alertsEnabled", "false"),
         [](Settings& s) { s.alertsEnabled = false; }},
        {"alerts null", withField("alertsEnabled", "null"), kDefaults},
        {"nudge window as 0", withField("nudgeWindowEnabled", "0"), kDefaults},
        {"nudge window off", withField("nudgeWindowEnabled", "false"),
         [](Settings& s) { s.nudgeWindowEnabled = false; }},
        // Texts from a list.
        {"style strict", withField("coachingStyle", "\"strict\""),
         [](Settings& s) { s.coachingStyle = CoachingStyle::Strict; }},
        {"style custom", withField("coachingStyle", "\"custom\""),
         [](Settings& s) { s.coachingStyle = CoachingStyle::Custom; }},
        {"style in capitals", withField("coachingStyle", "\"Strict\""), kDefaults},
        {"style unknown", withField("coachingStyle", "\"extreme\""), kDefaults},
        {"strictness relaxed", withField("strictness", "\"relaxed\""),
         [](Settings& s) { s.strictness = Strictness::Relaxed; }},
        {"strictness unknown", withField("strictness", "\"lenient\""), kDefaults},
        {"strictness number", withField("strictness", "0.7"), kDefaults},
        // breakReminderMin: raised to 0, no upper bound.
        {"break -5 -> 0", withField("breakReminderMin", "-5"), kDefaults},
        {"break 45 stays", withField("breakReminderMin", "45"),
         [](Settings& s) { s.breakReminderMin = 45; }},
        {"break 1e6 stays", withField("breakReminderMin", "1e6"),
         [](Settings& s) { s.breakReminderMin = 1e6; }},
        // cameraDeviceId: any text, else null.
        {"camera id", withField("cameraDeviceId", "\"usb-cam\""),
         [](Settings& s) { s.cameraDeviceId = "usb-cam"; }},
        {"camera id empty text stays", withField("cameraDeviceId", "\"\""),
         [](Settings& s) { s.cameraDeviceId = ""; }},
        {"camera id number", withField("cameraDeviceId", "5"), kDefaults},
        {"camera id object", withField("cameraDeviceId", "{\"id\":\"x\"}"), kDefaults},
        // Combinations and structure.
        {"unknown style, threshold still only clamped",
         "{\"coachingStyle\":\"extreme\",\"nudgeThreshold\":100,\"nudgeDelaySec\":20}",
         [](Settings& s) {
             s.nudgeThreshold = 90;
             s.nudgeDelaySec = 20;
         }},
        {"strict style with threshold 60: preset not re-applied",
         "{\"coachingStyle\":\"strict\",\"nudgeThreshold\":60}",
         [](Settings& s) {
             s.coachingStyle = CoachingStyle::Strict;
             s.nudgeThreshold = 60;
         }},
        {"bad field beside good ones",
         "{\"paused\":\"no\",\"cooldownSec\":120,\"cameraDeviceId\":7,\"alertsEnabled\":false}",
         [](Settings& s) {
             s.cooldownSec = 120;
             s.alertsEnabled = false;
         }},
        {"duplicate member: the last one counts", "{\"paused\":false,\"paused\":true}",
         [](Settings& s) { s.paused = true; }},
        {"other members ignored", "{\"theme\":\"dark\",\"paused\":true,\"nudge\":{\"a\":1}}",
         [](Settings& s) { s.paused = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings expected = defaultSettings();
        c.expect(expected);
        EXPECT_EQ(readStoredSettings(c.text), expected);
    }
}

TEST(LoadSettings, HostileTextsGiveDefaultsOrKeepTheGoodFields) {
    const std::size_t depth = 1'000'000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    Settings paused = defaultSettings();
    paused.paused = true;
    struct Case {
        const char* name;
        std::string text;
        Settings expected;
    };
    const Case cases[] = {
        {"deeply nested other member", "{\"x\":" + deep + ",\"paused\":true}", paused},
        {"deeply nested field value", "{\"cooldownSec\":" + deep + ",\"paused\":true}", paused},
        {"deeply nested, unterminated", std::string(depth, '['), defaultSettings()},
        {"deep member followed by more members", "{\"a\":{\"x\":" + deep + "},\"paused\":true}",
         paused},
        {"10 MB member beside a good field",
         "{\"pad\":\"" + std::string(10 * 1024 * 1024, 'x') + "\",\"paused\":true}", paused},
        {"10 MB of garbage", std::string(10 * 1024 * 1024, '{'), defaultSettings()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readStoredSettings(c.text), c.expected);
    }
}

TEST(SaveSettings, WritesTheThirteenFieldsInOrderAsJavaScriptWouldPrintThem) {
    Settings s = defaultSettings();
    s.coachingStyle = CoachingStyle::Custom;
    s.nudgeThreshold = 47.5;
    s.nudgeDelaySec = 12;
    s.cooldownSec = 900;
    s.muteUntil = static_cast<double>(muteForeverMs);
    s.paused = true;
    s.strictness = Strictness::Relaxed;
    s.breakReminderMin = 0.25;
    s.eyeBreakEnabled = true;
    s.eyeStrainEnabled = true;
    s.cameraDeviceId = "cam \"2\"\n";
    s.alertsEnabled = false;
    s.nudgeWindowEnabled = false;
    InMemoryStore store;
    ASSERT_TRUE(saveSettings(store, s));
    EXPECT_EQ(store.get(kSettingsKey),
              "{\"coachingStyle\":\"custom\",\"nudgeThreshold\":47.5,\"nudgeDelaySec\":12,"
              "\"cooldownSec\":900,\"muteUntil\":8640000000000000,\"paused\":true,"
              "\"strictness\":\"relaxed\",\"breakReminderMin\":0.25,\"eyeBreakEnabled\":true,"
              "\"eyeStrainEnabled\":true,\"cameraDeviceId\":\"cam \\\"2\\\"\\n\","
              "\"alertsEnabled\":false,\"nudgeWindowEnabled\":false}");
    EXPECT_EQ(loadSettings(store), s);
}

TEST(SaveSettings, MuteUntilStaysAnExactIntegerThroughLoadingAndWriting) {
    struct Case {
        const char* stored;
        const char* written;
    };
    const Case cases[] = {
        {"8640000000000000", "8640000000000000"}, {"8.64e15", "8640000000000000"},
        {"8639999999999999", "8639999999999999"}, {"-8640000000000000", "-8640000000000000"},
        {"1717243200123", "1717243200123"},       {"1e21", "1e+21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Settings s = readStoredSettings(withField("muteUntil", c.stored));
        const std::string text = storedSettingsText(s);
        EXPECT_NE(text.find(std::string("\"muteUntil\":") + c.written + ","), std::string::npos)
            << text;
        EXPECT_EQ(readStoredSettings(text), s);
    }
}

TEST(LoadSettings, NeverWritesEvenWhenTheStoredTextIsMalformed) {
    InMemoryStore store;
    ASSERT_TRUE(store.set(kSettingsKey, "{\"paused\":"));
    const std::size_t writes = store.writeCount();
    EXPECT_EQ(loadSettings(store), defaultSettings());
    EXPECT_EQ(store.writeCount(), writes);
    EXPECT_EQ(store.get(kSettingsKey), "{\"paused\":");
}

TEST(UpdateSettings, LaysThePatchOverTheLiveRecordAndSavesAtOnce) {
    InMemoryStore store;
    Settings live = defaultSettings();
    live.cameraDeviceId = "usb";
    live.muteUntil = 5000;
    SettingsPatch patch;
    patch.paused = true;
    patch.cameraDeviceId = std::optional<std::string>();  // back to the default camera
    patch.muteUntil = std::optional<double>(9000);
    const Settings next = updateSettings(store, live, patch);
    Settings expected = live;
    expected.paused = true;
    expected.cameraDeviceId = std::nullopt;
    expected.muteUntil = 9000;
    EXPECT_EQ(next, expected);
    EXPECT_EQ(store.get(kSettingsKey), storedSettingsText(expected));
    EXPECT_EQ(store.writeCount(), 1u);
    // An empty patch still saves the live record (the first change writes the defaults).
    EXPECT_EQ(updateSettings(store, next, SettingsPatch{}), next);
    EXPECT_EQ(store.writeCount(), 2u);
}

TEST(UpdateSettings, AppliesNoValidation) {
    InMemoryStore store;
    SettingsPatch patch;
    patch.nudgeThreshold = 100;
    const Settings next = updateSettings(store, defaultSettings(), patch);
    EXPECT_EQ(next.nudgeThreshold, 100);
    // The loader clamps what updateSettings let through.
    EXPECT_EQ(loadSettings(store).nudgeThreshold, 90);
}

TEST(UpdateSettings, KeepsWhatAnotherWriterStoredSinceTheLiveRecordWasLoaded) {
    InMemoryStore store;
    const Settings live = loadSettings(store);  // the program's copy, loaded at start
    Settings other = defaultSettings();         // then the command line changes two fields
    other.nudgeDelaySec = 42;
    other.cameraDeviceId = "usb-2";
    ASSERT_TRUE(saveSettings(store, other));
    SettingsPatch patch;
    patch.paused = true;
    const Settings next = updateSettings(store, live, patch);
    Settings expected = other;
    expected.paused = true;
    EXPECT_EQ(next, expected);
    EXPECT_EQ(loadSettings(store), expected);
}

TEST(UpdateSettings, ADroppedWriteKeepsTheChangeInMemory) {
    InMemoryStore store;
    ASSERT_TRUE(saveSettings(store, defaultSettings()));
    store.setFailure(StoreFailure::Writes);
    SettingsPatch patch;
    patch.paused = true;
    const Settings next = updateSettings(store, defaultSettings(), patch);
    EXPECT_TRUE(next.paused);
    EXPECT_EQ(store.get(kSettingsKey), kDefaultText);
}

TEST(ApplyCoachingStyle, PresetsOverwriteTheThreeValuesAndCustomKeepsThem) {
    InMemoryStore store;
    Settings live = defaultSettings();
    live.breakReminderMin = 30;
    live.nudgeThreshold = 47;  // a custom value, replaced by the next preset
    ASSERT_TRUE(saveSettings(store, live));
    auto expectPreset = [](const Settings& s, CoachingStyle style) {
        const auto preset = coachingPreset(style);
        ASSERT_TRUE(preset.has_value());
        EXPECT_EQ(s.nudgeThreshold, preset->nudgeThreshold);
        EXPECT_EQ(s.nudgeDelaySec, preset->nudgeDelaySec);
        EXPECT_EQ(s.cooldownSec, preset->cooldownSec);
    };
    live = applyCoachingStyle(store, live, CoachingStyle::Strict);
    EXPECT_EQ(live.coachingStyle, CoachingStyle::Strict);
    expectPreset(live, CoachingStyle::Strict);

    live = applyCoachingStyle(store, live, CoachingStyle::Custom);
    EXPECT_EQ(live.coachingStyle, CoachingStyle::Custom);
    expectPreset(live, CoachingStyle::Strict);

    live = applyCoachingStyle(store, live, CoachingStyle::Gentle);
    EXPECT_EQ(live.coachingStyle, CoachingStyle::Gentle);
    expectPreset(live, CoachingStyle::Gentle);
    EXPECT_EQ(live.breakReminderMin, 30);
    EXPECT_EQ(store.writeCount(), 4u);
    EXPECT_EQ(loadSettings(store), live);

    const SettingsPatch custom = coachingStylePatch(CoachingStyle::Custom);
    EXPECT_FALSE(custom.nudgeThreshold || custom.nudgeDelaySec || custom.cooldownSec);
}

TEST(UpdateSettings, PauseSurvivesARestart) {
    test::TempDir dir;
    const auto file = dir / "trellan.sqlite3";
    {
        auto store = SqliteStore::open(file);
        ASSERT_TRUE(store.has_value());
        SettingsPatch pause;
        pause.paused = true;
        const Settings live = updateSettings(**store, loadSettings(**store), pause);
        EXPECT_FALSE(isMonitoringActive(live));
    }
    auto store = SqliteStore::open(file);
    ASSERT_TRUE(store.has_value());
    EXPECT_FALSE(isMonitoringActive(loadSettings(**store)));
}

TEST(IsMuted, IsTrueOnlyBeforeMuteUntil) {
    const std::int64_t now = 1717243200000;
    struct Case {
        const char* name;
        std::optional<double> muteUntil;
        bool muted;
    };
    const Case cases[] = {
        {"not muted", std::nullopt, false},
        {"in the past", 1000, false},
        {"exactly now", static_cast<double>(now), false},
        {"one ms later", static_cast<double>(now + 1), true},
        {"forever", static_cast<double>(muteForeverMs), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = defaultSettings();
        s.muteUntil = c.muteUntil;
        EXPECT_EQ(isMuted(s, now), c.muted);
    }
    Settings forever = defaultSettings();
    forever.muteUntil = static_cast<double>(muteForeverMs);
    EXPECT_TRUE(isMuted(forever, muteForeverMs - 1));
    EXPECT_FALSE(isMuted(forever, muteForeverMs));
}

TEST(SettingsPatchFor, AcceptsWhatTheLoaderTakesAndRejectsTheRest) {
    struct Case {
        const char* field;
        const char* json;
        const char* errorCode;  // null: accepted
    };
    const Case cases[] = {
        {"paused", "true", nullptr},
        {"paused", "\"yes\"", "invalid-value"},
        {"paused", "1", "invalid-value"},
        {"nudgeThreshold", "100", nullptr},  // the loader clamps it: accepted as given
        {"nudgeThreshold", "\"65\"", "invalid-value"},
        {"nudgeThreshold", "1e999", "invalid-value"},
        {"muteUntil", "null", nullptr},
        {"muteUntil", "8640000000000000", nullptr},
        {"muteUntil", "\"soon\"", "invalid-value"},
        {"cameraDeviceId", "null", nullptr},
        {"cameraDeviceId", "\"\"", nullptr},
        {"cameraDeviceId", "5", "invalid-value"},
        {"coachingStyle", "\"custom\"", nullptr},
        {"coachingStyle", "\"extreme\"", "invalid-value"},
        {"strictness", "\"strict\"", nullptr},
        {"strictness", "null", "invalid-value"},
        {"breakReminderMin", "-5", nullptr},
        {"theme", "\"dark\"", "unknown-field"},
        {"Paused", "true", "unknown-field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.json);
        const auto patch = settingsPatchFor(c.field, *parseJson(c.json));
        if (c.errorCode) {
            ASSERT_FALSE(patch.has_value());
            EXPECT_EQ(patch.error().code, c.errorCode);
            EXPECT_NE(patch.error().message.find(c.field), std::string::npos);
        } else {
            ASSERT_TRUE(patch.has_value()) << patch.error().message;
            // The accepted value lands in the record exactly as given.
            const Settings s = overlaySettings(defaultSettings(), *patch);
            const Json written = settingsToJson(s);
            EXPECT_EQ(written[c.field], *parseJson(c.json));
        }
    }
}

}  // namespace
}  // namespace trellan

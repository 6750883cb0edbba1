/*
 * Table tests for the pure rule functions behind the settings page. They cover cooldown and clock
 * formatting, slider steps and knob snapping, coaching presets, do-not-disturb, the update row,
 * link fallbacks and the URL allow-list, movement breaks, reminders and delivery. Most cases start
 * from defaultSettings, apply a patch with overlaySettings and read a view struct back, so the
 * writer of each field and its reader are checked together. Clock cases set a time zone per case
 * with ScopedTimeZone.
 */
#include "views/rules/settings_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scoped_time_zone.h"

namespace trellan::views {
namespace {

// The seconds are rounded first, so 59.6 becomes 60 and reads "1min". Under a minute reads "Ns",
// whole minutes read "Nmin", and anything else reads "Nm Ss". Negative and NaN inputs read "0s".
// 1e300 is capped: 16666666 × 60 + 40 = 1,000,000,000 seconds.
TEST(SettingsRules, FormatsCooldowns) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0s"},
        {45, "45s"},
        {59, "59s"},
        {60, "1min"},
        {65, "1m 5s"},
        {75, "1m 15s"},
        {100, "1m 40s"},
        {120, "2min"},
        {900, "15min"},
        {59.6, "1min"},
        {-5, "0s"},
        {std::nan(""), "0s"},
        {1e300, "16666666m 40s"},
        {3599, "59m 59s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatCooldown(c.seconds), c.text);
    }
}

// The cooldown range runs from 15 to 900 in steps of 15, which gives (900 − 15) / 15 + 1 = 60
// positions. The steps are whole numbers, so adding them as doubles stays exact and the loop
// reaches 900.
TEST(SettingsRules, TheCooldownSliderReadsEveryStep) {
    const SliderSpec& spec = sliderSpec(SliderField::Cooldown);
    std::vector<std::string> texts;
    for (double v = spec.from; v <= spec.to; v += spec.step)
        texts.push_back(sliderValueText(SliderField::Cooldown, v));
    ASSERT_EQ(texts.size(), 60u);
    const std::vector<std::string> first = {"15s", "30s", "45s", "1min", "1m 15s", "1m 30s"};
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6), first);
    EXPECT_EQ(texts.back(), "15min");
}

// Tiles come in the order threshold, delay, cooldown. Each preset overlays its own values onto the
// defaults before the tiles are read.
TEST(SettingsRules, PresetTilesAndDescriptions) {
    struct Case {
        CoachingStyle style;
        const char* tiles[3];
        const char* bold;
        const char* rest;
    };
    const Case cases[] = {
        {CoachingStyle::Gentle,
         {"50", "20s", "1min"},
         "Gentle.",
         " Speaks up only when you really slump, and never rushes you."},
        {CoachingStyle::Balanced,
         {"65", "10s", "30s"},
         "Balanced.",
         " A nudge when you've been slouching for more than a moment."},
        {CoachingStyle::Strict,
         {"75", "5s", "15s"},
         "Strict.",
         " Catches small slips and brings you back quickly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bold);
        const Settings s = overlaySettings(defaultSettings(), coachingStylePatch(c.style));
        const auto tiles = presetTiles(s);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tiles[i].value, c.tiles[i]);
        EXPECT_EQ(tiles[0].caption, "Nudges below this score");
        EXPECT_EQ(tiles[1].caption, "Wait before a nudge");
        EXPECT_EQ(tiles[2].caption, "Quiet time after a nudge");
        EXPECT_EQ(styleDescription(c.style).bold, c.bold);
        EXPECT_EQ(styleDescription(c.style).rest, c.rest);
    }
}

// Choosing Custom writes only the style, so the sliders keep the values the previous preset left,
// here Strict's 75 / 5s / 15s.
TEST(SettingsRules, CustomAfterStrictKeepsStrictValuesOnTheSliders) {
    Settings s = overlaySettings(defaultSettings(), coachingStylePatch(CoachingStyle::Strict));
    s = overlaySettings(s, coachingStylePatch(CoachingStyle::Custom));
    EXPECT_EQ(s.coachingStyle, CoachingStyle::Custom);
    const char* expected[] = {"75", "5s", "15s"};
    // customSliders lists the fields in the same order as expected: threshold, delay, cooldown.
    for (std::size_t i = 0; i < customSliders.size(); ++i) {
        const SliderField f = customSliders[i].field;
        EXPECT_EQ(sliderValueText(f, sliderStoredValue(s, f)), expected[i]);
    }
    EXPECT_EQ(styleDescription(CoachingStyle::Custom).bold, "Custom.");
    EXPECT_EQ(styleDescription(CoachingStyle::Custom).rest,
              " Tune it to exactly how you want to be coached.");
}

// The knob is clamped into range and put on the nearest step. For the cooldown, 97 goes to 90 (7
// away, where 105 is 8), 5 goes up to 15 and 5000 down to 900. Threshold steps are 5 apart: 67
// gives 65 and 68 gives 70. NaN and infinity do not clamp upward: they give 5 for the delay and 40
// for the threshold.
TEST(SettingsRules, TheKnobSitsOnTheNearestStepOfTheRange) {
    struct Case {
        SliderField field;
        double stored;
        double knob;
    };
    const Case cases[] = {
        {SliderField::Cooldown, 100, 105},
        {SliderField::Cooldown, 97, 90},
        {SliderField::Cooldown, 5, 15},
        {SliderField::Cooldown, 5000, 900},
        {SliderField::NudgeThreshold, 67, 65},
        {SliderField::NudgeThreshold, 68, 70},
        {SliderField::NudgeDelay, 60, 60},
        {SliderField::NudgeDelay, std::nan(""), 5},
        {SliderField::NudgeThreshold, std::numeric_limits<double>::infinity(), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(sliderKnobValue(c.field, c.stored), c.knob);
    }
    // The stored text stays the stored value's own, off the step.
    EXPECT_EQ(sliderValueText(SliderField::Cooldown, 100), "1m 40s");
}

// A slider patch sets its own field only and never the coaching style; a fractional value is
// snapped the same way the knob is.
TEST(SettingsRules, AMovedSliderWritesOnlyItsField) {
    const SettingsPatch threshold = sliderPatch(SliderField::NudgeThreshold, 55);
    EXPECT_EQ(threshold.nudgeThreshold, 55);
    EXPECT_FALSE(threshold.nudgeDelaySec || threshold.cooldownSec || threshold.coachingStyle);
    const SettingsPatch delay = sliderPatch(SliderField::NudgeDelay, 25);
    EXPECT_EQ(delay.nudgeDelaySec, 25);
    EXPECT_FALSE(delay.nudgeThreshold || delay.cooldownSec);
    // A value between steps (a slider dragged by a fraction) lands on a step.
    EXPECT_EQ(sliderPatch(SliderField::Cooldown, 101).cooldownSec, 105);
}

// Mute is on only when muteUntil lies strictly after now, so a value equal to now reads as off, as
// does a missing value.
TEST(SettingsRules, DoNotDisturbFollowsMuteUntil) {
    constexpr std::int64_t now = 1'700'000'000'000;
    struct Case {
        const char* name;
        std::optional<double> muteUntil;
        bool on;
    };
    const Case cases[] = {
        {"never muted", std::nullopt, false},
        {"muted in the past", now - 1000.0, false},
        {"ends now", static_cast<double>(now), false},
        {"muted for a while", now + 60'000.0, true},
        {"muted until switched off", static_cast<double>(muteForeverMs), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = defaultSettings();
        s.muteUntil = c.muteUntil;
        const DoNotDisturb d = doNotDisturb(s, now);
        EXPECT_EQ(d.on, c.on);
        EXPECT_EQ(d.line, c.on ? "Nudges are muted" : "Mute nudges for a while");
    }
    // muteUntil in a patch is an optional of an optional. The outer value says whether the field
    // is written; for "off" the inner value is empty, which clears the mute rather than leaving it
    // untouched.
    const SettingsPatch on = doNotDisturbPatch(true);
    ASSERT_TRUE(on.muteUntil.has_value());
    EXPECT_EQ(*on.muteUntil, static_cast<double>(muteForeverMs));
    const SettingsPatch off = doNotDisturbPatch(false);
    ASSERT_TRUE(off.muteUntil.has_value());  // set, to none
    EXPECT_FALSE(off.muteUntil->has_value());
}

// The hooks are, in order, the known version, the install status, whether the last check failed
// and the next check time. A Ready install outranks a failed check. With no version known, an
// Error status alone still reads as up to date, while a failed check shows the retry time, or
// "later" when none is known.
TEST(SettingsRules, TheUpdateRowFollowsTheHooks) {
    struct Case {
        const char* name;
        UpdateHooks hooks;
        const char* line;
        bool warning;
        const char* button;  // "" for none
        bool enabled;
    };
    const Case cases[] = {
        {"none known", {}, "You're on the latest version", false, "", false},
        {"none known, error",
         {std::nullopt, UpdateStatus::Error},
         "You're on the latest version",
         false,
         "",
         false},
        {"available",
         {"0.7.0", UpdateStatus::Idle},
         "0.7.0 is available",
         true,
         "Update now",
         true},
        {"downloading",
         {"0.7.0", UpdateStatus::Downloading},
         "Downloading 0.7.0…",
         true,
         "Downloading…",
         false},
        {"ready",
         {"0.7.0", UpdateStatus::Ready},
         "0.7.0 installed — restart to finish",
         true,
         "Restart now",
         true},
        {"failed",
         {"0.7.0", UpdateStatus::Error},
         "Update failed — download it instead",
         true,
         "Download",
         true},
        {"the check failed",
         {std::nullopt, UpdateStatus::Idle, true, "14:05"},
         "Couldn't check for updates — trying again at 14:05",
         true,
         "",
         false},
        {"the check failed after a failed install",
         {std::nullopt, UpdateStatus::Error, true, "09:30"},
         "Couldn't check for updates — trying again at 09:30",
         true,
         "",
         false},
        {"the check failed, next check unknown",
         {std::nullopt, UpdateStatus::Idle, true, std::nullopt},
         "Couldn't check for updates — trying again later",
         true,
         "",
         false},
        {"an installed update waits for the restart whatever later checks say",
         {"0.7.0", UpdateStatus::Ready, true, "14:05"},
         "0.7.0 installed — restart to finish",
         true,
         "Restart now",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateRow row = updateRow(c.hooks);
        EXPECT_EQ(row.line, c.line);
        EXPECT_EQ(row.warning, c.warning);
        EXPECT_EQ(row.hasButton, std::string(c.button) != "");
        EXPECT_EQ(row.button, c.button);
        EXPECT_EQ(row.buttonEnabled, c.enabled);
    }
}

// Minutes are truncated and shown on a 24-hour clock. The zones are POSIX TZ strings, whose
// offsets have the inverted sign: "IST-5:30" is UTC+5:30, so 14:05 shows 19:35, and "EST5" is
// UTC−5, so it shows 09:05.
TEST(SettingsRules, ClockTimesAreLocal24HourWithMinutes) {
    struct Case {
        const char* zone;
        std::int64_t epochMs;
        const char* text;
    };
    constexpr std::int64_t kMinute = 60'000;
    constexpr std::int64_t k1405Utc = 1773497100000;  // 2026-03-14 14:05:00 UTC
    const Case cases[] = {
        {"UTC", k1405Utc, "14:05"},
        {"UTC", k1405Utc + 59'999, "14:05"},  // seconds are dropped, never rounded up
        {"UTC", k1405Utc - 5 * kMinute - 14 * 60 * kMinute, "00:00"},
        {"UTC", k1405Utc - 5 * kMinute - 5 * 60 * kMinute, "09:00"},
        {"UTC", k1405Utc + 9 * 60 * kMinute + 54 * kMinute, "23:59"},
        {"IST-5:30", k1405Utc, "19:35"},
        {"EST5", k1405Utc, "09:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const trellan::testing::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(formatClockTime(c.epochMs), c.text);
    }
}

// Without a mail program (or browser) the link does nothing visible; the screen then shows the
// address to copy. What it shows must be the address the link held, decoded.
TEST(SettingsRules, ALinkThatCouldNotOpenShowsItsAddressToCopy) {
    struct Case {
        const char* url;
        std::optional<LinkFallback> fallback;
    };
    // For mailto, the query is dropped and percent-escapes are decoded (%40 gives @). Malformed or
    // cut-off escapes stay as written. An empty address gives no fallback. tel decodes %20 to a
    // space. Web addresses are shown whole. File and empty URLs give none.
    const Case cases[] = {
        {"mailto:support@trellan.app",
         LinkFallback{"Couldn't open a mail app — write to support@trellan.app",
                      "support@trellan.app"}},
        {"mailto:support@trellan.app?subject=Refund%20please",
         LinkFallback{"Couldn't open a mail app — write to support@trellan.app",
                      "support@trellan.app"}},
        {"mailto:support%40trellan.app",
         LinkFallback{"Couldn't open a mail app — write to support@trellan.app",
                      "support@trellan.app"}},
        {"mailto:a%2",  // a cut-off escape stays as written
         LinkFallback{"Couldn't open a mail app — write to a%2", "a%2"}},
        {"mailto:%zzhelp@x.org",
         LinkFallback{"Couldn't open a mail app — write to %zzhelp@x.org", "%zzhelp@x.org"}},
        {"mailto:", std::nullopt},
        {"mailto:?subject=Hi", std::nullopt},
        {"tel:+44%201234", LinkFallback{"Couldn't open a phone app — call +44 1234", "+44 1234"}},
        {"https://example.org/terms?lang=en",
         LinkFallback{
             "Couldn't open your browser — the page is at https://example.org/terms?lang=en",
             "https://example.org/terms?lang=en"}},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(linkFallback(c.url), c.fallback);
    }
}

TEST(SettingsRules, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* url;
        bool permitted;
    };
    // The scheme must open the string exactly: a leading space or a longer scheme such as httpsx
    // is refused, as are file, javascript and bare paths.
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"mailto:help@example.org", true},
        {"tel:+441234", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"", false},
        {" https://example.org", false},
        {"httpsx://example.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isPermittedUrl(c.url), c.permitted);
    }
}

TEST(SettingsRules, MovementBreaksNameThePeriodAndSelectItsSegment) {
    struct Case {
        double stored;
        int index;
        const char* line;
    };
    // The segments are off, 30, 45 and 60, at indices 0 to 3. Any other finite period gives index
    // -1 and is printed as stored, decimals included. NaN reads as off.
    const Case cases[] = {
        {0, 0, "No reminders to get up"},
        {30, 1, "Stand up and move every 30 min"},
        {45, 2, "Stand up and move every 45 min"},
        {60, 3, "Stand up and move every 60 min"},
        // Set from the command line: no segment, the period still named.
        {50, -1, "Stand up and move every 50 min"},
        {12.5, -1, "Stand up and move every 12.5 min"},
        {std::nan(""), 0, "No reminders to get up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Settings s = defaultSettings();
        s.breakReminderMin = c.stored;
        const MovementBreaks b = movementBreaks(s);
        EXPECT_EQ(b.index, c.index);
        EXPECT_EQ(b.line, c.line);
    }
}

TEST(SettingsRules, EachReminderControlWritesOnlyItsField) {
    const Settings base = defaultSettings();
    // For each segment, the patch round-trips to its own index and changes nothing but
    // breakReminderMin: restoring that one field must give back a record equal to the base.
    for (int i = 0; i < static_cast<int>(kBreakLabels.size()); ++i) {
        SCOPED_TRACE(i);
        const auto patch = movementBreakPatch(i);
        ASSERT_TRUE(patch);
        const Settings after = overlaySettings(base, *patch);
        // The written period selects the segment that wrote it.
        EXPECT_EQ(movementBreaks(after).index, i);
        Settings rest = after;
        rest.breakReminderMin = base.breakReminderMin;
        EXPECT_EQ(rest, base);
    }
    // Indices outside 0 to 3 give no patch.
    EXPECT_FALSE(movementBreakPatch(-1));
    EXPECT_FALSE(movementBreakPatch(4));

    for (const Reminder r : {Reminder::EyeBreak, Reminder::Blink}) {
        for (const bool on : {true, false}) {
            Settings flipped = base;
            // Both reminders start opposite to the value being written, so a write that leaked
            // into the other reminder would flip it and fail the next check.
            flipped.eyeBreakEnabled = flipped.eyeStrainEnabled = !on;
            const Settings after = overlaySettings(flipped, reminderPatch(r, on));
            EXPECT_EQ(reminderRow(after, r).on, on);
            // The other reminder keeps its value.
            const Reminder other = r == Reminder::EyeBreak ? Reminder::Blink : Reminder::EyeBreak;
            EXPECT_EQ(reminderRow(after, other).on, !on);
        }
    }
    EXPECT_EQ(reminderRow(base, Reminder::EyeBreak).name, "20-20-20 eye breaks");
    EXPECT_EQ(reminderRow(base, Reminder::Blink).name, "Blink reminders");
}

// Index 0 picks the nudge window and index 1 a notification, by setting nudgeWindowEnabled; any
// other index gives no patch.
TEST(SettingsRules, DeliveryChoosesTheNudgeWindowOrANotification) {
    Settings s = defaultSettings();
    EXPECT_EQ(nudgeDelivery(s).index, 0);
    const auto toNotification = deliveryPatch(1);
    ASSERT_TRUE(toNotification);
    s = overlaySettings(s, *toNotification);
    EXPECT_FALSE(s.nudgeWindowEnabled);
    EXPECT_EQ(nudgeDelivery(s).index, 1);
    EXPECT_EQ(nudgeDelivery(s).line, "A desktop notification instead of the window");
    s = overlaySettings(s, *deliveryPatch(0));
    EXPECT_TRUE(s.nudgeWindowEnabled);
    EXPECT_FALSE(deliveryPatch(2));
    EXPECT_FALSE(deliveryPatch(-1));
}

}  // namespace
}  // namespace trellan::views

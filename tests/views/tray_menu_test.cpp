/*
 * Checks the tray menu rules: trayMenuView turns the paused flag and an optional mute deadline,
 * read at a given moment, into the pause entry's label and a muted mark. muteHourPatch builds the
 * settings change for the one-hour mute entry.
 */
#include "views/rules/tray_menu.h"

#include "views/rules/settings_rules.h"

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

// A fixed moment in milliseconds, so every case measures its mute deadline against the same time.
constexpr std::int64_t kNow = 1'800'000'000'000;

TEST(TrayMenu, EntriesFollowThePauseAndTheMute) {
    struct Case {
        const char* name;
        bool paused;
        std::optional<double> muteUntil;
        TrayMenuView view;
    };
    const Case cases[] = {
        {"monitoring", false, std::nullopt, {"Pause monitoring", false}},
        {"paused", true, std::nullopt, {"Resume monitoring", false}},
        {"muted for a while", false, kNow + 60'000.0, {"Pause monitoring", true}},
        {"a mute that ran out", false, kNow - 1.0, {"Pause monitoring", false}},
        {"paused and muted", true, kNow + 60'000.0, {"Resume monitoring", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = defaultSettings();
        s.paused = c.paused;
        s.muteUntil = c.muteUntil;
        // A deadline already past, as in kNow - 1.0, no longer counts as muted.
        EXPECT_EQ(trayMenuView(s, kNow), c.view);
    }
}

TEST(TrayMenu, TheHourMutesFromNowAndAnyMuteEndsOnTheNextChoice) {
    const SettingsPatch on = muteHourPatch(false, kNow);
    ASSERT_TRUE(on.muteUntil.has_value());
    EXPECT_EQ(*on.muteUntil, std::optional<double>(kNow + 3'600'000.0));
    Settings s = defaultSettings();
    // The patch's muteUntil is an optional of an optional. The outer one says the field changes
    // and the inner one holds the new deadline, so ** reads the deadline.
    s.muteUntil = **on.muteUntil;
    EXPECT_TRUE(trayMenuView(s, kNow + 3'599'999).muted);
    // The mute end is exclusive: one millisecond before kNow + 3,600,000 is still muted, but at
    // that moment it is not.
    EXPECT_FALSE(trayMenuView(s, kNow + 3'600'000).muted);

    // Off however it was set: the same patch as the settings screen's switch.
    const SettingsPatch off = muteHourPatch(true, kNow);
    EXPECT_EQ(off.muteUntil, doNotDisturbPatch(false).muteUntil);
    // Turning the mute off leaves paused out of the patch, so the pause is not touched.
    EXPECT_FALSE(off.paused.has_value());
}

}  // namespace
}  // namespace trellan::views

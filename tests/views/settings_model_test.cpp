/*
 * Tests the settings page's view model by building it inside a Harness whose callbacks record each
 * settings patch sent and each link opened, then calling its slots and reading its properties.
 * Outgoing writes and displayed state are checked separately. The model only learns the live
 * record through setSettings, so sending a patch never changes what the page shows. The link
 * callback answers at once with handlerTakesLinks, which lets a test flip between a program taking
 * the link and none taking it. main builds a QCoreApplication before the tests run.
 */
#include "views/models/settings_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <variant>
#include <vector>

namespace trellan::views {
namespace {

// Members are initialised in declaration order, so the vectors, flag and clock exist before
// model's constructor receives lambdas that capture this.
struct Harness {
    std::vector<SettingsPatch> sent;
    std::vector<QString> opened;
    bool handlerTakesLinks = true;
    std::int64_t now = 1'700'000'000'000;
    SettingsModel model{[this](MonitorCommand c) {
                            // Only ChangeSettings commands are recorded; any other MonitorCommand
                            // alternative is dropped, so sent counts settings writes alone.
                            if (auto* change = std::get_if<command::ChangeSettings>(&c))
                                sent.push_back(change->patch);
                        },
                        [this](const QString& url, std::function<void(bool)> done) {
                            opened.push_back(url);
                            // The completion runs synchronously, so a fallback line (or its
                            // absence) is visible right after openLink returns; false stands for
                            // no program taking the link.
                            done(handlerTakesLinks);
                        },
                        {"https://example.org/privacy", "file:///etc/passwd", "mailto:a@b.c"},
                        "1.2.3",
                        [this] { return now; }};
};

// Three of the five calls are valid, so exactly three patches are expected. A preset choice
// carries its own values (Strict gives threshold 75). A moved slider writes Custom plus only its
// own field.
TEST(SettingsModel, ControlsSendTheirPatches) {
    Harness h;
    h.model.setSettings(defaultSettings());
    h.model.chooseStyle(2);  // Strict
    h.model.moveSlider(2, 101);
    h.model.setDoNotDisturb(true);
    h.model.chooseStyle(7);  // out of range: nothing
    h.model.moveSlider(-1, 50);
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent[0].coachingStyle, CoachingStyle::Strict);
    EXPECT_EQ(h.sent[0].nudgeThreshold, 75);
    EXPECT_EQ(h.sent[1].coachingStyle, CoachingStyle::Custom);
    // 101 is snapped to the nearest cooldown step: 105 is 4 away, while 90 is 11 away.
    EXPECT_EQ(h.sent[1].cooldownSec, 105);
    EXPECT_FALSE(h.sent[1].nudgeThreshold.has_value());
    ASSERT_TRUE(h.sent[2].muteUntil.has_value());
    EXPECT_EQ(*h.sent[2].muteUntil, static_cast<double>(muteForeverMs));
}

// Index 9 and index -1 are out of range and send nothing, which leaves four patches. The eye-break
// and blink toggles each write only their own flag.
TEST(SettingsModel, RemindersAndDeliveryWriteThroughTheSamePath) {
    Harness h;
    h.model.setSettings(defaultSettings());
    h.model.chooseBreak(2);  // 45 min
    h.model.chooseBreak(9);  // out of range: nothing
    h.model.setEyeBreak(true);
    h.model.setBlinkReminders(true);
    h.model.chooseDelivery(1);
    h.model.chooseDelivery(-1);
    ASSERT_EQ(h.sent.size(), 4u);
    EXPECT_EQ(h.sent[0].breakReminderMin, 45);
    EXPECT_EQ(h.sent[1].eyeBreakEnabled, true);
    EXPECT_FALSE(h.sent[1].eyeStrainEnabled.has_value());
    EXPECT_EQ(h.sent[2].eyeStrainEnabled, true);
    EXPECT_EQ(h.sent[3].nudgeWindowEnabled, false);

    // What the page shows follows the live record, not what was sent.
    EXPECT_EQ(h.model.breakIndex(), 0);
    // breakIndex stayed 0 above because sent patches are not applied back. Here 50 matches no
    // segment, so the index is -1, yet the line still names the period.
    Settings s = defaultSettings();
    s.breakReminderMin = 50;
    s.eyeBreakEnabled = true;
    s.nudgeWindowEnabled = false;
    h.model.setSettings(s);
    EXPECT_EQ(h.model.breakIndex(), -1);
    EXPECT_EQ(h.model.breakLine(), "Stand up and move every 50 min");
    EXPECT_TRUE(h.model.eyeBreak());
    EXPECT_FALSE(h.model.blinkReminders());
    EXPECT_EQ(h.model.deliveryIndex(), 1);
    EXPECT_EQ(h.model.breakLabels().size(), 4);
    EXPECT_EQ(h.model.deliveryLabels(), (QStringList{"Nudge window", "Notification"}));
}

TEST(SettingsModel, OpensOnlyPermittedLinks) {
    Harness h;
    // "terms" resolves to a file address and is refused before the handler is called, and
    // "elsewhere" names no link, so only two addresses reach the handler.
    h.model.openLink("privacy");
    h.model.openLink("terms");  // a file address: refused
    h.model.openLink("support");
    h.model.openLink("elsewhere");
    EXPECT_EQ(h.opened, (std::vector<QString>{"https://example.org/privacy", "mailto:a@b.c"}));
    EXPECT_TRUE(h.model.linkFallbackLine().isEmpty());
}

TEST(SettingsModel, ALinkNoProgramTookShowsTheAddressUntilTheNextTryOrTheNextVisit) {
    Harness h;
    // With no program taking links, the model shows the address to copy; for a mailto link that is
    // the address without its scheme.
    h.handlerTakesLinks = false;
    QSignalSpy changed(&h.model, &SettingsModel::linkFallbackChanged);
    h.model.openLink("support");
    EXPECT_EQ(h.model.linkFallbackAddress(), "a@b.c");
    EXPECT_TRUE(h.model.linkFallbackLine().contains("a@b.c"));
    EXPECT_EQ(changed.count(), 1);
    h.model.copyLinkAddress();  // no display here: nothing to copy to, and no crash

    // Tried again with a mail program there: the line goes.
    h.handlerTakesLinks = true;
    // A successful retry of the same link clears the fallback.
    h.model.openLink("support");
    EXPECT_TRUE(h.model.linkFallbackAddress().isEmpty());

    h.handlerTakesLinks = false;
    h.model.openLink("privacy");
    EXPECT_EQ(h.model.linkFallbackAddress(), "https://example.org/privacy");
    // Visiting the page again through opened() also clears a fallback left by a failed link.
    h.model.opened();
    EXPECT_TRUE(h.model.linkFallbackLine().isEmpty());
}

TEST(SettingsModel, ShowsTheLiveSettings) {
    Harness h;
    Settings s = defaultSettings();
    s.coachingStyle = CoachingStyle::Custom;
    s.cooldownSec = 100;
    s.muteUntil = h.now + 60'000.0;
    // changed is emitted only when the incoming record differs from the one held, so the second
    // identical call leaves the count at 1.
    QSignalSpy changed(&h.model, &SettingsModel::changed);
    h.model.setSettings(s);
    EXPECT_EQ(changed.count(), 1);
    h.model.setSettings(s);  // the same settings again: no change signalled
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(h.model.custom());
    EXPECT_EQ(h.model.styleIndex(), 3);
    EXPECT_EQ(h.model.styleBold(), "Custom.");
    // Slider 2 is the cooldown. Its text comes from the stored 100, while the knob sits on the
    // nearest step, 105.
    const SliderView cooldown = h.model.sliders().at(2);
    EXPECT_EQ(cooldown.valueText, "1m 40s");
    EXPECT_EQ(cooldown.knob, 105);
    EXPECT_TRUE(h.model.doNotDisturbOn());
    EXPECT_EQ(h.model.doNotDisturbLine(), "Nudges are muted");
    // Once the mute has run out, the next refresh reads it as off.
    h.now += 120'000;
    // A field is altered so that this call carries a different record; muteUntil is unchanged, but
    // at now + 120 s it lies in the past.
    s.nudgeThreshold = 70;
    h.model.setSettings(s);
    EXPECT_FALSE(h.model.doNotDisturbOn());
    EXPECT_EQ(h.model.doNotDisturbLine(), "Mute nudges for a while");
    EXPECT_EQ(h.model.version(), "1.2.3");
    EXPECT_EQ(h.model.versionLine(), "Trellan for Linux");
}

TEST(SettingsModel, OpensOnGeneralAndActsOnTheUpdateButtonOnlyWhenItIsThere) {
    Harness h;
    h.model.showSection(SettingsModel::MyApp);
    EXPECT_EQ(h.model.section(), SettingsModel::MyApp);
    // QML may pass any number.
    h.model.showSection(static_cast<SettingsModel::Section>(7));
    EXPECT_EQ(h.model.section(), SettingsModel::MyApp);
    // opened() resets the page to General.
    h.model.opened();
    EXPECT_EQ(h.model.section(), SettingsModel::General);

    QSignalSpy action(&h.model, &SettingsModel::updateActionRequested);
    // updateActionRequested fires only when the update row has a button and that button is
    // enabled, which holds here for the Ready state alone.
    h.model.runUpdateAction();  // no update known: no button
    h.model.setUpdateHooks({std::string("2.0.0"), UpdateStatus::Downloading});
    h.model.runUpdateAction();  // disabled while downloading
    EXPECT_EQ(action.count(), 0);
    h.model.setUpdateHooks({std::string("2.0.0"), UpdateStatus::Ready});
    EXPECT_EQ(h.model.updateButton(), "Restart now");
    h.model.runUpdateAction();
    EXPECT_EQ(action.count(), 1);
}

}  // namespace
}  // namespace trellan::views

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

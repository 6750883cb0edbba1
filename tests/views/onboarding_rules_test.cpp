/*
 * Checks the onboarding rules against fixed tables: the order of the steps from welcome to done,
 * which coaching style is picked first for each stored style and its place in the list, what the
 * scan step shows for each monitor and capture state, and the texts and sizes of the intro slides
 * and coaching choices. Each case is built from default values with one or two fields changed, so
 * a failure points at the one input that differs.
 */
#include "views/rules/onboarding_rules.h"

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

// The loop follows nextOnboardingStep from Welcome until it returns no value. The expected list
// therefore also shows that there are seven steps and that Done has no next step. A step that led
// back to an earlier one would keep the loop from ever ending.
TEST(OnboardingRules, StepsGoForwardOnlyAndEndAtDone) {
    std::vector<std::string_view> names;
    std::optional<OnboardingStep> step = OnboardingStep::Welcome;
    while (step) {
        names.push_back(onboardingStepName(*step));
        step = nextOnboardingStep(*step);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"welcome", "letter", "how0", "how1", "coaching",
                                                    "scan", "done"}));
}

TEST(OnboardingRules, PreselectsTheStoredPresetOrBalancedForCustom) {
    struct Case {
        CoachingStyle stored;
        CoachingStyle selected;
        int index;
    };
    // Custom is not one of the presets, so it falls back to Balanced at index 1. The indices 0 to
    // 2 follow the order Gentle, Balanced, Strict.
    const Case cases[] = {{CoachingStyle::Gentle, CoachingStyle::Gentle, 0},
                          {CoachingStyle::Balanced, CoachingStyle::Balanced, 1},
                          {CoachingStyle::Strict, CoachingStyle::Strict, 2},
                          {CoachingStyle::Custom, CoachingStyle::Balanced, 1}};
    for (const Case& c : cases) {
        Settings s = defaultSettings();
        s.coachingStyle = c.stored;
        EXPECT_EQ(preselectedCoachingStyle(s), c.selected);
        // The index is taken from the preselected style, not the stored one, so Custom is never
        // passed to coachingChoiceIndex here.
        EXPECT_EQ(coachingChoiceIndex(preselectedCoachingStyle(s)), c.index);
    }
}

TEST(OnboardingRules, TheScanStepFollowsTheCapture) {
    struct Case {
        const char* name;
        MonitorStatus status;
        bool modelsReady;
        CapturePhase phase;
        CaptureMode mode;
        int count;
        bool pressed;
        bool enabled;
        bool prompt;
        std::string_view badge;
        std::string_view caption;
        std::string_view ring;
    };
    // Traced from the table, the button is enabled only when the models are ready, the status is
    // Running, the phase is Idle and it has not been pressed yet. A countdown hides the prompt and
    // shows the count in the ring. Done shows a check mark. An error with no message goes back to
    // the live prompt and keeps the last count (1).
    const Case cases[] = {
        {"models loading", MonitorStatus::Running, false, CapturePhase::Idle, CaptureMode::Good, 3,
         false, false, true, "Live · on-device", "", "3"},
        {"camera starting", MonitorStatus::RequestingCamera, true, CapturePhase::Idle,
         CaptureMode::Good, 3, false, false, true, "Live · on-device", "", "3"},
        {"ready", MonitorStatus::Running, true, CapturePhase::Idle, CaptureMode::Good, 3, false,
         true, true, "Live · on-device", "", "3"},
        {"pressed once", MonitorStatus::Running, true, CapturePhase::Idle, CaptureMode::Good, 3,
         true, false, true, "Live · on-device", "", "3"},
        {"counting", MonitorStatus::Running, true, CapturePhase::Countdown, CaptureMode::Good, 2,
         true, false, false, "Capturing", "Hold still — capturing your baseline", "2"},
        {"saved", MonitorStatus::Running, true, CapturePhase::Done, CaptureMode::Good, 1, true,
         false, false, "Capturing", "Baseline saved", "✓"},
        {"failed: no message", MonitorStatus::Running, true, CapturePhase::Error, CaptureMode::Good,
         1, true, false, true, "Live · on-device", "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field that a case does not set keeps its MonitorSnapshot default.
        MonitorSnapshot s;
        s.status = c.status;
        s.modelsReady = c.modelsReady;
        s.calibration.phase = c.phase;
        s.calibration.mode = c.mode;
        s.calibration.count = c.count;
        const ScanView v = scanView(s, c.pressed);
        EXPECT_EQ(v.buttonEnabled, c.enabled);
        EXPECT_EQ(v.showPrompt, c.prompt);
        EXPECT_EQ(v.badge, c.badge);
        EXPECT_EQ(v.caption, c.caption);
        EXPECT_EQ(v.ringText, c.ring);
    }
}

TEST(OnboardingRules, TheSlidesAndChoicesCarryTheirTexts) {
    EXPECT_EQ(introSlides[0].bulletCount, 2);
    EXPECT_EQ(introSlides[1].bulletCount, 3);
    // Multiplying the stored ratio by 224 gives about 263 and 358. The tolerance of 1 leaves room
    // for rounding in the stored ratio.
    EXPECT_NEAR(224 * introSlides[0].videoAspect, 263, 1);
    EXPECT_NEAR(224 * introSlides[1].videoAspect, 358, 1);
    EXPECT_EQ(coachingChoices[1].name, "Balanced");
    EXPECT_EQ(kLetterSignature, "— You, in 2056");
}

}  // namespace
}  // namespace trellan::views

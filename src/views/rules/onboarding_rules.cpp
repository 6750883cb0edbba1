/*
 * Holds the first-run flow's fixed data (step names, intro slides, coaching cards, the letter) and
 * turns a monitor snapshot into what the scan step shows. The step order comes from the enum's
 * declaration order. scanView depends only on the snapshot and the press flag, so it can be
 * recomputed on each update and compared with the previous view.
 */
#include "views/rules/onboarding_rules.h"

namespace trellan::views {

namespace {

// ScanView holds string_views, so the countdown digits live in this static table rather than in a
// temporary string.
constexpr std::array<std::string_view, 10> kCountTexts = {"0", "1", "2", "3", "4",
                                                          "5", "6", "7", "8", "9"};

}  // namespace

std::string_view onboardingStepName(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::Welcome:
            return "welcome";
        case OnboardingStep::Letter:
            return "letter";
        case OnboardingStep::How0:
            return "how0";
        case OnboardingStep::How1:
            return "how1";
        case OnboardingStep::Coaching:
            return "coaching";
        case OnboardingStep::Scan:
            return "scan";
        case OnboardingStep::Done:
            return "done";
    }
    // Reached only for a value outside the enum, which then reads as the first step.
    return "welcome";
}

std::optional<OnboardingStep> nextOnboardingStep(OnboardingStep step) {
    if (step == OnboardingStep::Done) return std::nullopt;
    // Relies on the enumerators being consecutive in flow order: Scan (5) + 1 is Done (6).
    // Reordering the enum reorders the flow.
    return static_cast<OnboardingStep>(static_cast<int>(step) + 1);
}

// Each slide keeps three bullet slots and bulletCount says how many are used, so the first slide's
// empty third slot is not counted.
const std::array<IntroSlide, 2> introSlides = {{
    {"Calibrate your posture",
     "A quick scan sets your upright.",
     "/videos/calibrate-posture.mp4",
     1530.0 / 1302.0,
     {"Scans automatically at the start of each session.",
      "Re-scan anytime your seat or setup changes.", ""},
     2},
    {"Close the app and forget about it",
     "Get notified the moment your posture starts to slip.",
     "/videos/close-and-forget.mp4",
     2880.0 / 1800.0,
     {"Lives quietly in your system tray.", "A gentle nudge when you start to slouch.",
      "Keeps watch in the background."},
     3},
}};

const std::array<CoachingChoice, 3> coachingChoices = {{
    {CoachingStyle::Gentle, "gentle", "Gentle",
     "Barely there. Speaks up only when you really slump."},
    {CoachingStyle::Balanced, "balanced", "Balanced",
     "The middle ground. A nudge when you've been slouching for a moment."},
    {CoachingStyle::Strict, "strict", "Strict",
     "On it. Catches small slips and brings you back quickly."},
}};

CoachingStyle preselectedCoachingStyle(const Settings& settings) {
    // The onboarding offers no Custom card, so a stored Custom opens on Balanced.
    return settings.coachingStyle == CoachingStyle::Custom ? CoachingStyle::Balanced
                                                           : settings.coachingStyle;
}

int coachingChoiceIndex(CoachingStyle style) {
    for (std::size_t i = 0; i < coachingChoices.size(); ++i)
        if (coachingChoices[i].style == style) return static_cast<int>(i);
    // A style with no card, such as Custom, falls back to index 1, which is Balanced.
    return 1;
}

const std::array<std::string_view, 5> letterParagraphs = {
    "Most mornings now I wake up with a back that aches, and it aches whether I sit or "
    "stand. Some days the only comfortable place is lying flat, staring at the ceiling.",
    "I should tell you who is writing. It's me — you, thirty years from now. I'm writing "
    "while there is still something you can do about it.",
    "It didn't happen all at once. There were little signs, and I ignored every one of them. "
    "The small slouches nobody noticed, hour after hour at the screen, quietly set into the "
    "shape I'm in today.",
    "So please listen when something tells you to straighten up. Take the breaks. When your "
    "neck or shoulders give you a dull ache, treat it as a message, not as noise.",
    "You still have time not to become me.",
};

ScanView scanView(const MonitorSnapshot& s, bool pressed) {
    ScanView v;
    v.ready = s.ready();
    v.counting = s.calibration.phase == CapturePhase::Countdown;
    // A capture that finishes in any mode other than Good is neither counting nor saved, so the
    // prompt shows again.
    v.saved = s.calibration.phase == CapturePhase::Done && s.calibration.mode == CaptureMode::Good;
    v.count = s.calibration.count;
    v.badge = v.counting || v.saved ? "Capturing" : "Live · on-device";
    if (v.counting) v.caption = "Hold still — capturing your baseline";
    if (v.saved) v.caption = "Baseline saved";
    if (v.saved) {
        v.ringText = "✓";
    } else if (v.count >= 0 && v.count < static_cast<int>(kCountTexts.size())) {
        v.ringText = kCountTexts[static_cast<std::size_t>(v.count)];
    }
    v.showPrompt = !v.counting && !v.saved;
    // Stays off once pressed, even while the monitor is ready.
    v.buttonEnabled = v.ready && !pressed;
    return v;
}

}  // namespace trellan::views

#pragma once
// The first-run flow's steps, texts and the scan step's state, in plain C++. The motion of
// the flow (welcome animation, letter scrolling, confetti) is in onboarding_motion.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "monitor/monitor_snapshot.h"
#include "store/settings.h"

namespace trellan::views {

enum class OnboardingStep { Welcome, Letter, How0, How1, Coaching, Scan, Done };
std::string_view onboardingStepName(OnboardingStep step);  // "welcome", "letter", ...
// The step after `step`; none after the last. There is no way back and none to skip.
std::optional<OnboardingStep> nextOnboardingStep(OnboardingStep step);

struct IntroSlide {
    std::string_view title;
    std::string_view lead;
    std::string_view video;  // the clip's path in the program's resources
    double videoAspect;      // width / height
    std::array<std::string_view, 3> bullets;
    int bulletCount;
};
extern const std::array<IntroSlide, 2> introSlides;

struct CoachingChoice {
    CoachingStyle style;
    std::string_view id;
    std::string_view name;
    std::string_view desc;
};
extern const std::array<CoachingChoice, 3> coachingChoices;
// The card selected when the coaching step opens: the stored style, or Balanced for Custom.
CoachingStyle preselectedCoachingStyle(const Settings& settings);
int coachingChoiceIndex(CoachingStyle style);

// The letter from the user's older self: five paragraphs and the signature.
extern const std::array<std::string_view, 5> letterParagraphs;
inline constexpr std::string_view kLetterSignature = "— You, in 2056";

// What the scan step shows, from the monitor's state and whether "Calibrate" was pressed.
struct ScanView {
    bool ready = false;     // the monitor runs with its models loaded
    bool counting = false;  // the capture's countdown
    bool saved = false;     // the capture succeeded and shows its result
    int count = 3;
    std::string_view badge;     // "Live · on-device" / "Capturing"
    std::string_view caption;   // under the ring while counting or saved
    std::string_view ringText;  // the number, or "✓" once saved
    bool buttonEnabled = false;
    bool showPrompt = true;  // heading, chips and button; the ring replaces them
    bool operator==(const ScanView&) const = default;
};
ScanView scanView(const MonitorSnapshot& snapshot, bool pressed);

}  // namespace trellan::views

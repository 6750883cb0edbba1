#pragma once
// What the settings screen shows and what its controls write, in plain C++: the coaching
// style control, the tiles and sliders, do-not-disturb, the update row and the links it may
// open. The QML only lays these out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/settings.h"

namespace trellan::views {

// "45s", "2min", "1m 15s" for whole seconds.
std::string formatCooldown(double seconds);

struct StyleOption {
    CoachingStyle style;
    std::string_view id;
    std::string_view label;
    std::string_view desc;
};
extern const std::array<StyleOption, 4> coachingStyleOptions;
const StyleOption& styleOption(CoachingStyle style);

// The line under the style control: the label and a full stop (in bold), then the rest.
struct StyleDescription {
    std::string bold;  // "Balanced."
    std::string rest;  // " A nudge when you've been slouching for more than a moment."
};
StyleDescription styleDescription(CoachingStyle style);

// The read-only tiles of a preset style.
struct Tile {
    std::string value;
    std::string_view caption;
};
std::array<Tile, 3> presetTiles(const Settings& settings);

// The sliders of the custom style.
enum class SliderField { NudgeThreshold, NudgeDelay, Cooldown };
struct SliderSpec {
    SliderField field;
    std::string_view name;
    double from;
    double to;
    double step;
    std::string_view description;
};
extern const std::array<SliderSpec, 3> customSliders;
const SliderSpec& sliderSpec(SliderField field);
double sliderStoredValue(const Settings& settings, SliderField field);
// The text beside the slider's name, for the stored value (off the step or not).
std::string sliderValueText(SliderField field, double value);
// Where the knob sits for a stored value: the nearest step within the range.
double sliderKnobValue(SliderField field, double stored);
// What moving the slider to `value` writes; the style stays custom.
SettingsPatch sliderPatch(SliderField field, double value);

struct DoNotDisturb {
    bool on = false;
    std::string_view line;  // "Nudges are muted" / "Mute nudges for a while"
};
DoNotDisturb doNotDisturb(const Settings& settings, std::int64_t nowEpochMs);
// On: muted until switched off; off: not muted.
SettingsPatch doNotDisturbPatch(bool on);

// The coaching reminders: movement breaks on a period, the 20-20-20 eye break and the
// blink reminder. The period is a choice of a few; a period set outside the screen (the
// command line takes any number) selects none of them and is still named.
extern const std::array<std::string_view, 4> kBreakLabels;  // "Off", "30 min", ...
struct MovementBreaks {
    int index = 0;  // into kBreakLabels; -1 for a period none of them has
    std::string line;
};
MovementBreaks movementBreaks(const Settings& settings);
// None for an index outside kBreakLabels.
std::optional<SettingsPatch> movementBreakPatch(int index);

enum class Reminder { EyeBreak, Blink };
struct ReminderRow {
    std::string_view name;
    std::string_view line;
    bool on = false;
};
ReminderRow reminderRow(const Settings& settings, Reminder reminder);
SettingsPatch reminderPatch(Reminder reminder, bool on);

// How a nudge reaches the user away from the main window: the floating window with the live
// picture, or a desktop notification.
extern const std::array<std::string_view, 2> kDeliveryLabels;  // "Nudge window", "Notification"
struct Delivery {
    int index = 0;
    std::string_view line;
};
Delivery nudgeDelivery(const Settings& settings);
std::optional<SettingsPatch> deliveryPatch(int index);

// The update hooks as the settings row sees them.
enum class UpdateStatus { Idle, Downloading, Ready, Error };
struct UpdateHooks {
    std::optional<std::string> version;  // the known update; none when none is known
    UpdateStatus status = UpdateStatus::Idle;
    bool checkFailed = false;            // the latest check got no answer it could use
    std::optional<std::string> retryAt;  // when the next check runs, as formatClockTime gives it
    bool operator==(const UpdateHooks&) const = default;
};
struct UpdateRow {
    std::string line;
    bool warning = false;  // the orange mark instead of the green check
    bool hasButton = false;
    std::string button;
    bool buttonEnabled = false;
};
UpdateRow updateRow(const UpdateHooks& hooks);

// A wall-clock time of day in the user's time zone, 24-hour: "09:05", "14:05".
std::string formatClockTime(std::int64_t epochMs);

// The targets the program opens outside itself: mail, telephone and web addresses. Anything
// else (a local file, a script) is refused.
bool isPermittedUrl(std::string_view url);

// What the screen shows when a permitted link could not be opened (no mail program, no
// browser): a line saying so, and the address itself for the user to select and copy.
struct LinkFallback {
    std::string line;      // "Couldn't open a mail app — write to support@trellan.app"
    std::string copyText;  // "support@trellan.app"
    bool operator==(const LinkFallback&) const = default;
};
// None for an address the program never opens, or one with nothing to copy ("mailto:").
std::optional<LinkFallback> linkFallback(std::string_view url);

// "Trellan for Linux".
inline constexpr std::string_view kVersionLine = "Trellan for Linux";

}  // namespace trellan::views

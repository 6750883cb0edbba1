#pragma once
// The user's settings record: every choice that shapes coaching, stored as JSON text under
// "tr_settings_v3". The running program loads it once, keeps one live value, and changes it
// only through updateSettings, which saves at once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "store/key_value_store.h"

namespace trellan {

inline constexpr const char* kSettingsKey = "tr_settings_v3";

enum class CoachingStyle { Gentle, Balanced, Strict, Custom };
enum class Strictness { Relaxed, Standard, Strict };

// The thirteen fields, in the order they are written.
struct Settings {
    CoachingStyle coachingStyle = CoachingStyle::Balanced;
    double nudgeThreshold = 65;  // overall score below which a nudge is considered, 40..90
    double nudgeDelaySec = 10;   // seconds below the threshold before a nudge, 5..60
    double cooldownSec = 30;     // base quiet time after a nudge, seconds, 15..900
    // Nudges are held back while the wall clock (epoch ms) is before this; none when not muted.
    std::optional<double> muteUntil;
    bool paused = false;
    Strictness strictness = Strictness::Standard;
    double breakReminderMin = 0;  // movement-break period in minutes; 0 means off
    bool eyeBreakEnabled = false;
    bool eyeStrainEnabled = false;
    std::optional<std::string> cameraDeviceId;  // none: the default user-facing camera
    bool alertsEnabled = true;
    bool nudgeWindowEnabled = true;  // false: a system notification instead of the window

    bool operator==(const Settings&) const = default;
};

// Any subset of the fields, laid over a record by updateSettings. The two nullable fields
// take an optional value: a patch may set them to none.
struct SettingsPatch {
    std::optional<CoachingStyle> coachingStyle;
    std::optional<double> nudgeThreshold;
    std::optional<double> nudgeDelaySec;
    std::optional<double> cooldownSec;
    std::optional<std::optional<double>> muteUntil;
    std::optional<bool> paused;
    std::optional<Strictness> strictness;
    std::optional<double> breakReminderMin;
    std::optional<bool> eyeBreakEnabled;
    std::optional<bool> eyeStrainEnabled;
    std::optional<std::optional<std::string>> cameraDeviceId;
    std::optional<bool> alertsEnabled;
    std::optional<bool> nudgeWindowEnabled;
};

struct CoachingPreset {
    double nudgeThreshold = 0;
    double nudgeDelaySec = 0;
    double cooldownSec = 0;
};

// The three preset styles; "custom" has no preset and keeps the record's values.
inline constexpr std::array<std::pair<CoachingStyle, CoachingPreset>, 3> coachingPresets = {{
    {CoachingStyle::Gentle, {50, 20, 60}},
    {CoachingStyle::Balanced, {65, 10, 30}},
    {CoachingStyle::Strict, {75, 5, 15}},
}};

// Factor on every metric's tolerance and limit.
inline constexpr std::array<std::pair<Strictness, double>, 3> strictnessMultipliers = {{
    {Strictness::Relaxed, 1.35},
    {Strictness::Standard, 1.0},
    {Strictness::Strict, 0.7},
}};

// The latest instant a date can hold (100,000,000 days after the epoch), in epoch ms; the
// do-not-disturb switch stores it to mean muted with no end. Exact as a double.
inline constexpr std::int64_t muteForeverMs = 8'640'000'000'000'000;

// The field names in their written order.
inline constexpr std::array<std::string_view, 13> kSettingsFields = {
    "coachingStyle",  "nudgeThreshold", "nudgeDelaySec",      "cooldownSec",     "muteUntil",
    "paused",         "strictness",     "breakReminderMin",   "eyeBreakEnabled", "eyeStrainEnabled",
    "cameraDeviceId", "alertsEnabled",  "nudgeWindowEnabled",
};

std::string_view coachingStyleName(CoachingStyle style);
std::optional<CoachingStyle> coachingStyleFromName(std::string_view name);
std::string_view strictnessName(Strictness strictness);
std::optional<Strictness> strictnessFromName(std::string_view name);

// The preset of a style; none for "custom".
std::optional<CoachingPreset> coachingPreset(CoachingStyle style);
double strictnessMultiplier(Strictness strictness);

Settings defaultSettings();

// The loading rules over a stored text (none: nothing stored): field by field, a bad field
// falls back to its default and the others are kept; numbers are clamped to their ranges.
// Never fails.
Settings readStoredSettings(const std::optional<std::string>& text);
// The record as JSON text, fields in their order; what saveSettings writes.
std::string storedSettingsText(const Settings& settings);
nlohmann::ordered_json settingsToJson(const Settings& settings);

// Reads "tr_settings_v3"; never writes, never fails.
Settings loadSettings(KeyValueStore& store);
// Writes the record; false when the write was dropped (the program ignores that).
bool saveSettings(KeyValueStore& store, const Settings& settings);

// `live` with every member of `patch` laid over it. No validation: screens offer valid values.
Settings overlaySettings(const Settings& live, const SettingsPatch& patch);
// The only way the running program changes settings: in one transaction, overlays `patch` on
// the record as stored at that moment (so fields another process changed since `live` was
// loaded are kept) and saves the result, which it returns as the new live record. When the
// store cannot be read or the write is dropped, the patch goes over `live` instead and the
// change lives on in memory (the program ignores the dropped write).
Settings updateSettings(KeyValueStore& store, const Settings& live, const SettingsPatch& patch);

// The patch that choosing `style` makes: the style with its preset's three values, or for
// "custom" the style alone.
SettingsPatch coachingStylePatch(CoachingStyle style);
Settings applyCoachingStyle(KeyValueStore& store, const Settings& live, CoachingStyle style);

bool isMonitoringActive(const Settings& settings);
// Muted while `nowEpochMs` is before muteUntil.
bool isMuted(const Settings& settings, std::int64_t nowEpochMs);

// One field from outside input (the command line): a patch setting `field` to `value`, or an
// error ("unknown-field", "invalid-value") when the field is unknown or the loader would not
// accept the value (it would fall back to the default). Values the loader would clamp are
// accepted as given.
Result<SettingsPatch> settingsPatchFor(std::string_view field, const nlohmann::ordered_json& value);

}  // namespace trellan

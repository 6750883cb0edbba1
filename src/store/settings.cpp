#include "store/settings.h"

#include <algorithm>
#include <cmath>

#include "base/json_text.h"

namespace trellan {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::pair<CoachingStyle, std::string_view>, 4> kStyleNames = {{
    {CoachingStyle::Gentle, "gentle"},
    {CoachingStyle::Balanced, "balanced"},
    {CoachingStyle::Strict, "strict"},
    {CoachingStyle::Custom, "custom"},
}};

constexpr std::array<std::pair<Strictness, std::string_view>, 3> kStrictnessNames = {{
    {Strictness::Relaxed, "relaxed"},
    {Strictness::Standard, "standard"},
    {Strictness::Strict, "strict"},
}};

// What the loader accepts for each kind of field; none means "fall back to the default".
std::optional<double> acceptNumber(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<bool> acceptBool(const Json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// muteUntil and cameraDeviceId: anything unacceptable means none, which is also a valid value.
std::optional<std::optional<double>> acceptMuteUntil(const Json& v) {
    if (v.is_null()) return std::optional<double>();
    if (auto d = acceptNumber(v)) return std::optional<double>(*d);
    return std::nullopt;
}

std::optional<std::optional<std::string>> acceptCameraId(const Json& v) {
    if (v.is_null()) return std::optional<std::string>();
    if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
    return std::nullopt;
}

std::optional<CoachingStyle> acceptStyle(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return coachingStyleFromName(v.get_ref<const std::string&>());
}

std::optional<Strictness> acceptStrictness(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return strictnessFromName(v.get_ref<const std::string&>());
}

// One field of a stored object or of outside input into a patch. False: the field is known
// but the loader would not take the value.
bool patchField(SettingsPatch& p, std::string_view field, const Json& v) {
    auto put = [](auto& slot, auto accepted) {
        if (!accepted) return false;
        slot.emplace(*accepted);
        return true;
    };
    if (field == "coachingStyle") return put(p.coachingStyle, acceptStyle(v));
    if (field == "nudgeThreshold") return put(p.nudgeThreshold, acceptNumber(v));
    if (field == "nudgeDelaySec") return put(p.nudgeDelaySec, acceptNumber(v));
    if (field == "cooldownSec") return put(p.cooldownSec, acceptNumber(v));
    if (field == "muteUntil") return put(p.muteUntil, acceptMuteUntil(v));
    if (field == "paused") return put(p.paused, acceptBool(v));
    if (field == "strictness") return put(p.strictness, acceptStrictness(v));
    if (field == "breakReminderMin") return put(p.breakReminderMin, acceptNumber(v));
    if (field == "eyeBreakEnabled") return put(p.eyeBreakEnabled, acceptBool(v));
    if (field == "eyeStrainEnabled") return put(p.eyeStrainEnabled, acceptBool(v));
    if (field == "cameraDeviceId") return put(p.cameraDeviceId, acceptCameraId(v));
    if (field == "alertsEnabled") return put(p.alertsEnabled, acceptBool(v));
    if (field == "nudgeWindowEnabled") return put(p.nudgeWindowEnabled, acceptBool(v));
    return false;
}

bool isSettingsField(std::string_view field) {
    return std::find(kSettingsFields.begin(), kSettingsFields.end(), field) !=
           kSettingsFields.end();
}

// What the loader takes for a field, for messages about rejected input.
std::string_view acceptedValues(std::string_view field) {
    if (field == "coachingStyle") return "\"gentle\", \"balanced\", \"strict\" or \"custom\"";
    if (field == "strictness") return "\"relaxed\", \"standard\" or \"strict\"";
    if (field == "muteUntil") return "a finite number (epoch milliseconds) or null";
    if (field == "cameraDeviceId") return "a text or null";
    if (field == "nudgeThreshold" || field == "nudgeDelaySec" || field == "cooldownSec" ||
        field == "breakReminderMin") {
        return "a finite number";
    }
    return "true or false";
}

Json optionalNumber(const std::optional<double>& v) {
    return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::string_view coachingStyleName(CoachingStyle style) {
    for (const auto& [s, name] : kStyleNames) {
        if (s == style) return name;
    }
    return "balanced";
}

std::optional<CoachingStyle> coachingStyleFromName(std::string_view name) {
    for (const auto& [s, n] : kStyleNames) {
        if (n == name) return s;
    }
    return std::nullopt;
}

std::string_view strictnessName(Strictness strictness) {
    for (const auto& [s, name] : kStrictnessNames) {
        if (s == strictness) return name;
    }
    return "standard";
}

std::optional<Strictness> strictnessFromName(std::string_view name) {
    for (const auto& [s, n] : kStrictnessNames) {
        if (n == name) return s;
    }
    return std::nullopt;
}

std::optional<CoachingPreset> coachingPreset(CoachingStyle style) {
    for (const auto& [s, preset] : coachingPresets) {
        if (s == style) return preset;
    }
    return std::nullopt;
}

double strictnessMultiplier(Strictness strictness) {
    for (const auto& [s, factor] : strictnessMultipliers) {
        if (s == strictness) return factor;
    }
    return 1.0;
}

Settings defaultSettings() {
    return Settings{};
}

Settings readStoredSettings(const std::optional<std::string>& text) {
    if (!text || text->empty()) return defaultSettings();
    const auto parsed = parseJson(*text);
    if (!parsed || !parsed->is_object()) return defaultSettings();

    // Only the thirteen fields are read; each takes the stored value when the loader accepts
    // it and keeps its default otherwise.
    SettingsPatch stored;
    for (const std::string_view field : kSettingsFields) {
        const auto it = parsed->find(std::string(field));
        if (it != parsed->end()) patchField(stored, field, *it);
    }
    Settings s = overlaySettings(defaultSettings(), stored);
    s.nudgeThreshold = std::clamp(s.nudgeThreshold, 40.0, 90.0);
    s.nudgeDelaySec = std::clamp(s.nudgeDelaySec, 5.0, 60.0);
    s.cooldownSec = std::clamp(s.cooldownSec, 15.0, 900.0);
    if (s.breakReminderMin < 0) s.breakReminderMin = 0;
    return s;
}

nlohmann::ordered_json settingsToJson(const Settings& s) {
    Json out = Json::object();
    out["coachingStyle"] = std::string(coachingStyleName(s.coachingStyle));
    out["nudgeThreshold"] = s.nudgeThreshold;
    out["nudgeDelaySec"] = s.nudgeDelaySec;
    out["cooldownSec"] = s.cooldownSec;
    out["muteUntil"] = optionalNumber(s.muteUntil);
    out["paused"] = s.paused;
    out["strictness"] = std::string(strictnessName(s.strictness));
    out["breakReminderMin"] = s.breakReminderMin;
    out["eyeBreakEnabled"] = s.eyeBreakEnabled;
    out["eyeStrainEnabled"] = s.eyeStrainEnabled;
    out["cameraDeviceId"] = s.cameraDeviceId ? Json(*s.cameraDeviceId) : Json(nullptr);
    out["alertsEnabled"] = s.alertsEnabled;
    out["nudgeWindowEnabled"] = s.nudgeWindowEnabled;
    return out;
}

std::string storedSettingsText(const Settings& settings) {
    return writeJson(settingsToJson(settings));
}

Settings loadSettings(KeyValueStore& store) {
    return readStoredSettings(store.get(kSettingsKey));
}

bool saveSettings(KeyValueStore& store, const Settings& settings) {
    return store.set(kSettingsKey, storedSettingsText(settings));
}

Settings overlaySettings(const Settings& live, const SettingsPatch& p) {
    Settings s = live;
    if (p.coachingStyle) s.coachingStyle = *p.coachingStyle;
    if (p.nudgeThreshold) s.nudgeThreshold = *p.nudgeThreshold;
    if (p.nudgeDelaySec) s.nudgeDelaySec = *p.nudgeDelaySec;
    if (p.cooldownSec) s.cooldownSec = *p.cooldownSec;
    if (p.muteUntil) s.muteUntil = *p.muteUntil;
    if (p.paused) s.paused = *p.paused;
    if (p.strictness) s.strictness = *p.strictness;
    if (p.breakReminderMin) s.breakReminderMin = *p.breakReminderMin;
    if (p.eyeBreakEnabled) s.eyeBreakEnabled = *p.eyeBreakEnabled;
    if (p.eyeStrainEnabled) s.eyeStrainEnabled = *p.eyeStrainEnabled;
    if (p.cameraDeviceId) s.cameraDeviceId = *p.cameraDeviceId;
    if (p.alertsEnabled) s.alertsEnabled = *p.alertsEnabled;
    if (p.nudgeWindowEnabled) s.nudgeWindowEnabled = *p.nudgeWindowEnabled;
    return s;
}

Settings updateSettings(KeyValueStore& store, const Settings& live, const SettingsPatch& patch) {
    // The patch goes over the record as stored at this moment, read and written in one
    // transaction: another process (the command line, a second window) may have changed
    // other fields since `live` was loaded, and those changes must survive.
    Settings next;
    const bool saved = store.update(kSettingsKey, [&](const std::optional<std::string>& stored) {
        next = overlaySettings(readStoredSettings(stored), patch);
        return std::optional<std::string>(storedSettingsText(next));
    });
    // A dropped write is ignored: the live record keeps the change for the rest of the run.
    return saved ? next : overlaySettings(live, patch);
}

SettingsPatch coachingStylePatch(CoachingStyle style) {
    SettingsPatch p;
    p.coachingStyle = style;
    if (const auto preset = coachingPreset(style)) {
        p.nudgeThreshold = preset->nudgeThreshold;
        p.nudgeDelaySec = preset->nudgeDelaySec;
        p.cooldownSec = preset->cooldownSec;
    }
    return p;
}

Settings applyCoachingStyle(KeyValueStore& store, const Settings& live, CoachingStyle style) {
    return updateSettings(store, live, coachingStylePatch(style));
}

bool isMonitoringActive(const Settings& settings) {
    return !settings.paused;
}

bool isMuted(const Settings& settings, std::int64_t nowEpochMs) {
    return settings.muteUntil && static_cast<double>(nowEpochMs) < *settings.muteUntil;
}

Result<SettingsPatch> settingsPatchFor(std::string_view field,
                                       const nlohmann::ordered_json& value) {
    if (!isSettingsField(field)) {
        return unexpected(ErrorKind::UnknownField, "unknown-field",
                          "unknown settings field '" + std::string(field) + "'");
    }
    SettingsPatch p;
    if (!patchField(p, field, value)) {
        // Outside input may be long or deeply nested: quote a bounded piece of it.
        constexpr std::size_t kQuoteChars = 60;
        std::string quoted = writeJson(value);
        if (quoted.size() > kQuoteChars) quoted = quoted.substr(0, kQuoteChars) + "...";
        return unexpected("invalid-value", std::string(field) + " must be " +
                                               std::string(acceptedValues(field)) + ", not " +
                                               quoted);
    }
    return p;
}

}  // namespace trellan

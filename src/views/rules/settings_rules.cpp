/*
 * Turns stored settings into the settings screen's texts and rows, and turns the screen's choices
 * back into SettingsPatch values that set only the touched fields. Sliders go both ways through
 * one table: customSliders gives each field's range and step, sliderKnobValue snaps any number
 * onto that grid, and sliderPatch stores only snapped values. Tiles and slider labels share
 * numberText and formatCooldown, so they read alike. A link the system could not open becomes a
 * message plus the text to copy.
 */
#include "views/rules/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace trellan::views {

namespace {

// A stored number as the screen writes it: whole numbers without a fraction, others in
// their shortest exact form.
std::string numberText(double v) {
    // NaN and infinities print as "0" rather than as nan or inf.
    if (!std::isfinite(v)) return "0";
    // Whole values below 1e15 print with no fraction, e.g. 60.0 as "60"; others fall to %.15g,
    // e.g. 2.5 as "2.5".
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// substr clamps to the string's length, so a string shorter than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%40" to "@"; a malformed escape stays as written.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two characters after the percent sign. A trailing "%4" or a non-hex pair like
        // "%zz" is copied as written; hex digits count in either case.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

std::string formatCooldown(double seconds) {
    // Stored values are clamped to 15..900; anything else still formats without overflow.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
    // Rounds to whole seconds first, so 89.6 becomes 90.
    const long long t = std::llround(bounded);
    // E.g. 45 gives "45s", 120 gives "2min" and 90 gives "1m 30s".
    if (t < 60) return std::to_string(t) + "s";
    if (t % 60 == 0) return std::to_string(t / 60) + "min";
    return std::to_string(t / 60) + "m " + std::to_string(t % 60) + "s";
}

const std::array<StyleOption, 4> coachingStyleOptions = {{
    {CoachingStyle::Gentle, "gentle", "Gentle",
     "Speaks up only when you really slump, and never rushes you."},
    {CoachingStyle::Balanced, "balanced", "Balanced",
     "A nudge when you've been slouching for more than a moment."},
    {CoachingStyle::Strict, "strict", "Strict", "Catches small slips and brings you back quickly."},
    {CoachingStyle::Custom, "custom", "Custom", "Tune it to exactly how you want to be coached."},
}};

const StyleOption& styleOption(CoachingStyle style) {
    for (const StyleOption& o : coachingStyleOptions)
        if (o.style == style) return o;
    // An unlisted style falls back to Balanced, at index 1.
    return coachingStyleOptions[1];
}

StyleDescription styleDescription(CoachingStyle style) {
    const StyleOption& o = styleOption(style);
    // For Gentle this yields bold "Gentle." and rest " Speaks up only…"; the leading space keeps
    // the label and the description apart when they are joined.
    StyleDescription d{std::string(o.label), std::string(" ")};
    d.bold += '.';
    d.rest.append(o.desc);
    return d;
}

// The delay tile adds "s" to the plain number, while the cooldown goes through formatCooldown,
// e.g. 900 as "15min".
std::array<Tile, 3> presetTiles(const Settings& s) {
    return {{{numberText(s.nudgeThreshold), "Nudges below this score"},
             {numberText(s.nudgeDelaySec) + "s", "Wait before a nudge"},
             {formatCooldown(s.cooldownSec), "Quiet time after a nudge"}}};
}

const std::array<SliderSpec, 3> customSliders = {{
    {SliderField::NudgeThreshold, "Nudge threshold", 40, 90, 5,
     "Nudge when your posture score drops below this"},
    {SliderField::NudgeDelay, "Nudge delay", 5, 60, 5,
     "Wait this long in poor posture before a nudge"},
    {SliderField::Cooldown, "Cooldown", 15, 900, 15,
     "Quiet time after a nudge before the next one"},
}};

const SliderSpec& sliderSpec(SliderField field) {
    for (const SliderSpec& s : customSliders)
        if (s.field == field) return s;
    // An unlisted field falls back to the threshold slider.
    return customSliders[0];
}

double sliderStoredValue(const Settings& s, SliderField field) {
    switch (field) {
        case SliderField::NudgeThreshold:
            return s.nudgeThreshold;
        case SliderField::NudgeDelay:
            return s.nudgeDelaySec;
        case SliderField::Cooldown:
            return s.cooldownSec;
    }
    return 0;
}

std::string sliderValueText(SliderField field, double value) {
    switch (field) {
        case SliderField::NudgeThreshold:
            return numberText(value);
        case SliderField::NudgeDelay:
            return numberText(value) + "s";
        case SliderField::Cooldown:
            return formatCooldown(value);
    }
    return {};
}

// Snaps to the slider's grid. For a cooldown of 100: (100 - 15) / 15 = 5.67, rounded to 6 steps,
// gives 15 + 6 * 15 = 105. Values outside the range clamp to its ends first, and NaN or infinity
// gives the lowest value.
double sliderKnobValue(SliderField field, double stored) {
    const SliderSpec& s = sliderSpec(field);
    if (!std::isfinite(stored)) return s.from;
    const double clamped = std::clamp(stored, s.from, s.to);
    const double steps = std::round((clamped - s.from) / s.step);
    // min caps the result at the range's top.
    return std::min(s.to, s.from + steps * s.step);
}

SettingsPatch sliderPatch(SliderField field, double value) {
    SettingsPatch p;
    // Values written through this patch lie on the slider's grid, whatever the caller passes.
    const double v = sliderKnobValue(field, value);
    switch (field) {
        case SliderField::NudgeThreshold:
            p.nudgeThreshold = v;
            break;
        case SliderField::NudgeDelay:
            p.nudgeDelaySec = v;
            break;
        case SliderField::Cooldown:
            p.cooldownSec = v;
            break;
    }
    return p;
}

DoNotDisturb doNotDisturb(const Settings& s, std::int64_t nowEpochMs) {
    // The switch and its label both come from one isMuted call, so they cannot disagree.
    const bool on = isMuted(s, nowEpochMs);
    return {on, on ? "Nudges are muted" : "Mute nudges for a while"};
}

SettingsPatch doNotDisturbPatch(bool on) {
    SettingsPatch p;
    // Turning it on mutes with muteForeverMs rather than a clock time; turning it off assigns an
    // empty value.
    p.muteUntil = on ? std::optional<double>(static_cast<double>(muteForeverMs)) : std::nullopt;
    return p;
}

namespace {
// The minutes at index i pair with kBreakLabels[i], and 0 is "Off".
constexpr std::array<double, 4> kBreakMinutes = {0, 30, 45, 60};
}  // namespace

const std::array<std::string_view, 4> kBreakLabels = {"Off", "30 min", "45 min", "60 min"};

MovementBreaks movementBreaks(const Settings& s) {
    const double period = s.breakReminderMin;
    // Catches zero, negatives and NaN at once, since every comparison with NaN is false.
    if (!(period > 0)) return {0, "No reminders to get up"};
    const auto at = std::find(kBreakMinutes.begin(), kBreakMinutes.end(), period);
    // A period not in the list, e.g. 20, selects no option (-1) but still gets its own text.
    const int index = at == kBreakMinutes.end() ? -1 : static_cast<int>(at - kBreakMinutes.begin());
    return {index, "Stand up and move every " + numberText(period) + " min"};
}

std::optional<SettingsPatch> movementBreakPatch(int index) {
    // Rejects indexes outside 0 to 3. Index 0 stores 0, which movementBreaks reads as no
    // reminders.
    if (index < 0 || index >= static_cast<int>(kBreakMinutes.size())) return std::nullopt;
    SettingsPatch p;
    p.breakReminderMin = kBreakMinutes[static_cast<std::size_t>(index)];
    return p;
}

ReminderRow reminderRow(const Settings& s, Reminder reminder) {
    switch (reminder) {
        case Reminder::EyeBreak:
            return {"20-20-20 eye breaks", "Every 20 minutes, look 20 feet away for 20 seconds",
                    s.eyeBreakEnabled};
        case Reminder::Blink:
            return {"Blink reminders", "When you blink less than usual at the screen",
                    s.eyeStrainEnabled};
    }
    return {};
}

SettingsPatch reminderPatch(Reminder reminder, bool on) {
    SettingsPatch p;
    // Any reminder other than EyeBreak sets eyeStrainEnabled, the blink setting.
    if (reminder == Reminder::EyeBreak)
        p.eyeBreakEnabled = on;
    else
        p.eyeStrainEnabled = on;
    return p;
}

const std::array<std::string_view, 2> kDeliveryLabels = {"Nudge window", "Notification"};

Delivery nudgeDelivery(const Settings& s) {
    // Index 0 pairs with kDeliveryLabels[0] and index 1 with kDeliveryLabels[1].
    if (s.nudgeWindowEnabled) return {0, "A small window with your picture, over your work"};
    return {1, "A desktop notification instead of the window"};
}

std::optional<SettingsPatch> deliveryPatch(int index) {
    // Only 0 and 1 are choices: 0 turns the nudge window on and 1 turns it off.
    if (index != 0 && index != 1) return std::nullopt;
    SettingsPatch p;
    p.nudgeWindowEnabled = index == 0;
    return p;
}

UpdateRow updateRow(const UpdateHooks& h) {
    // Offline is not up to date: a failed check says so, and when it tries again.
    if (!h.version && h.checkFailed) {
        const std::string when = h.retryAt ? "at " + *h.retryAt : "later";
        return {"Couldn't check for updates — trying again " + when, true, false, {}, false};
    }
    // A known version is shown even if a check also failed, since checkFailed is read only when
    // there is no version.
    if (!h.version) return {"You're on the latest version", false, false, {}, false};
    const std::string& v = *h.version;
    switch (h.status) {
        case UpdateStatus::Idle:
            return {v + " is available", true, true, "Update now", true};
        case UpdateStatus::Downloading:
            return {"Downloading " + v + "…", true, true, "Downloading…", false};
        case UpdateStatus::Ready:
            return {v + " installed — restart to finish", true, true, "Restart now", true};
        // Downloading is the only state with a version whose last flag is false.
        case UpdateStatus::Error:
            return {"Update failed — download it instead", true, true, "Download", true};
    }
    return {};
}

std::string formatClockTime(std::int64_t epochMs) {
    // Integer division truncates the milliseconds toward zero before the time is split in the
    // local time zone.
    const std::time_t t = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    // A time that localtime_r cannot convert gives an empty string.
    if (localtime_r(&t, &local) == nullptr) return {};
    char buf[8];
    // Prints 24-hour, zero-padded time, e.g. "09:05"; the five characters and the terminator fit
    // in buf.
    std::snprintf(buf, sizeof buf, "%02d:%02d", local.tm_hour, local.tm_min);
    return buf;
}

bool isPermittedUrl(std::string_view url) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
        if (startsWith(url, prefix)) return true;
    return false;
}

std::optional<LinkFallback> linkFallback(std::string_view url) {
    if (!isPermittedUrl(url)) return std::nullopt;
    const auto target = [](std::string_view rest) {
        // A subject or body after "?" is no part of what the user copies.
        return percentDecoded(rest.substr(0, rest.find('?')));
    };
    if (startsWith(url, "mailto:")) {
        // The 7 here and the 4 below are the lengths of "mailto:" and "tel:".
        std::string address = target(url.substr(7));
        // A link with nothing before "?", e.g. "mailto:?subject=Hi", offers no fallback.
        if (address.empty()) return std::nullopt;
        return LinkFallback{"Couldn't open a mail app — write to " + address, address};
    }
    if (startsWith(url, "tel:")) {
        std::string number = target(url.substr(4));
        if (number.empty()) return std::nullopt;
        return LinkFallback{"Couldn't open a phone app — call " + number, number};
    }
    // A web address is copied whole, exactly as it would have been opened.
    return LinkFallback{"Couldn't open your browser — the page is at " + std::string(url),
                        std::string(url)};
}

}  // namespace trellan::views

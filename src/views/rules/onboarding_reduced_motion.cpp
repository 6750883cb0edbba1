/*
 * Turns the raw motion sources into Full or Reduced. The override's text is parsed as a yes/no
 * word, and it decides only when it parses; otherwise the desktop's animation switch decides, and
 * with neither the flow moves fully.
 */
#include "views/rules/onboarding_reduced_motion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace trellan::views {

namespace {

std::optional<bool> asFlag(std::string_view text) {
    std::string lower(text);
    // Lower-cases through unsigned char, as std::tolower requires, so "ON" and "On" both match
    // "on".
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> yes = {"1", "true", "yes", "on"};
    constexpr std::array<std::string_view, 4> no = {"0", "false", "no", "off"};
    if (std::find(yes.begin(), yes.end(), lower) != yes.end()) return true;
    if (std::find(no.begin(), no.end(), lower) != no.end()) return false;
    return std::nullopt;
}

}  // namespace

Motion motionFrom(const MotionSources& sources) {
    if (sources.override) {
        // An override that parses wins both ways: "0" forces Full even when the desktop has turned
        // animations off.
        if (const std::optional<bool> reduced = asFlag(*sources.override)) {
            return *reduced ? Motion::Reduced : Motion::Full;
        }
    }
    if (sources.desktopAnimations && !*sources.desktopAnimations) return Motion::Reduced;
    return Motion::Full;
}

}  // namespace trellan::views

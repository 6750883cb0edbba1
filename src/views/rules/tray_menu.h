#pragma once
// The tray menu's entries that follow the settings: pausing and an hour's do not disturb.

#include <cstdint>
#include <string_view>

#include "store/settings.h"

namespace trellan::views {

inline constexpr std::string_view kOpenEntry = "Open Trellan";
inline constexpr std::string_view kQuitEntry = "Quit Trellan";
inline constexpr std::string_view kMuteHourEntry = "Do not disturb for 1 hour";
inline constexpr std::int64_t kMuteHourMs = 60 * 60 * 1000;

struct TrayMenuView {
    std::string_view pauseEntry;  // "Pause monitoring" or "Resume monitoring"
    bool muted = false;           // the do-not-disturb entry is checked
    bool operator==(const TrayMenuView&) const = default;
};
TrayMenuView trayMenuView(const Settings& settings, std::int64_t nowEpochMs);

// The do-not-disturb entry chosen: an hour from now, or off again while muted (however the
// mute was set).
SettingsPatch muteHourPatch(bool muted, std::int64_t nowEpochMs);

}  // namespace trellan::views

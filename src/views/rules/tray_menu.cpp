/*
 * Turns the settings into the tray menu's pause label and mute check, and a click on the mute
 * entry into a settings patch.
 */
#include "views/rules/tray_menu.h"

#include "views/rules/settings_rules.h"

namespace trellan::views {

TrayMenuView trayMenuView(const Settings& settings, std::int64_t nowEpochMs) {
    return {settings.paused ? "Resume monitoring" : "Pause monitoring",
            doNotDisturb(settings, nowEpochMs).on};
}

SettingsPatch muteHourPatch(bool muted, std::int64_t nowEpochMs) {
    // Unmuting reuses the settings screen's off patch, so a mute set anywhere is cleared.
    if (muted) return doNotDisturbPatch(false);
    SettingsPatch patch;
    patch.muteUntil = std::optional<double>(static_cast<double>(nowEpochMs + kMuteHourMs));
    return patch;
}

}  // namespace trellan::views

#pragma once
// "Start Trellan when I log in": an XDG autostart entry in the user's config folder. The
// desktop starts every entry there at login; the entry starts Trellan hidden in the tray.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace trellan::shell {

inline constexpr std::string_view kAppId = "app.trellan.Trellan";
// The argument an autostarted launch carries: no window, only the tray.
inline constexpr std::string_view kStartHiddenArgument = "--hidden";

// One argument of an Exec line: "%" doubled, quoted when it holds a reserved character, then
// escaped as the text of a desktop entry value.
std::string execArgument(std::string_view argument);

// The whole entry for the program at `program` (an absolute path).
std::string autostartEntryText(const std::filesystem::path& program);

// <config>/autostart/<app id>.desktop, where <config> is `xdgConfigHome` when it is an
// absolute path, else `home`/.config. Fails when neither gives an absolute folder.
Result<std::filesystem::path> autostartEntryPath(std::string_view xdgConfigHome,
                                                 std::string_view home);
// The same from $XDG_CONFIG_HOME and $HOME.
Result<std::filesystem::path> autostartEntryPath();

// Whether `entry` exists and is not switched off inside (Hidden=true or
// X-GNOME-Autostart-enabled=false, as desktop tools write when the user turns it off there).
bool isAutostartEnabled(const std::filesystem::path& entry);

// Writes the entry atomically, creating its folder. Overwrites an entry that is switched off.
Result<void> enableAutostart(const std::filesystem::path& entry,
                             const std::filesystem::path& program);
// Removes the entry; an absent entry is fine.
Result<void> disableAutostart(const std::filesystem::path& entry);

// Whether a launch asked to start hidden really does: only when a tray icon can bring the
// window back, and never before the first-run flow is done (it needs the window).
bool startsHidden(bool hiddenAsked, bool onboardingDone, bool trayAvailable);

}  // namespace trellan::shell

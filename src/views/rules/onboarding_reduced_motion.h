#pragma once
// Whether the first-run flow keeps still, from what the desktop and the environment say. The
// environment override (TRELLAN_REDUCED_MOTION, for tests and for users whose desktop says
// nothing) wins; then the desktop's own animation switch, read through the XDG desktop
// portal (org.gnome.desktop.interface enable-animations, which GNOME and the portals of
// other desktops expose). Qt 6.4's style hints carry no such setting.

#include <optional>
#include <string_view>

#include "views/rules/easing.h"

namespace trellan::views {

struct MotionSources {
    // The override's text when the variable is set: "1", "true", "yes" or "on" ask for
    // reduced motion, "0", "false", "no" or "off" for full motion (any case); anything else
    // counts as unset.
    std::optional<std::string_view> override;
    // The desktop's enable-animations when the portal answered.
    std::optional<bool> desktopAnimations;
};

// Full motion unless a source asks for less.
Motion motionFrom(const MotionSources& sources);

}  // namespace trellan::views

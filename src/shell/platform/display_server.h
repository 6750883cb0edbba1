#pragma once
// Which of Qt's platforms the program runs on. A Wayland session gets the native wayland
// platform where the compositor can hold the nudge as an overlay (layer-shell); where it
// cannot (GNOME), X11 through XWayland, whose window hints keep the nudge in its corner,
// above, and out of the focus. QT_QPA_PLATFORM or -platform still decide when given.

#include <string_view>

namespace trellan::shell::platform {

// What the compositor named by WAYLAND_DISPLAY offers.
enum class Compositor {
    Unreachable,   // no WAYLAND_DISPLAY, or nothing answers there
    LayerShell,    // offers zwlr_layer_shell_v1 (sway, KDE Plasma, Hyprland, labwc, …)
    NoLayerShell,  // answers without it (GNOME's mutter, weston)
};

struct SessionDisplays {
    bool platformGiven = false;  // QT_QPA_PLATFORM set, or -platform on the command line
    bool x11 = false;            // DISPLAY names an X server: an X11 session, or XWayland
    Compositor wayland = Compositor::Unreachable;
};

// The platform to ask Qt for ("wayland", "xcb"), or empty when Qt's own choice stands.
std::string_view choosePlatform(const SessionDisplays& session);

// Asks the compositor named by WAYLAND_DISPLAY for its globals; Unreachable without one.
Compositor probeCompositor();

// Call first in main, before the application object: reads the environment and the command
// line, probes the compositor when it has to, and hands Qt the platform to load.
void pickPlatform(int argc, char** argv);

// Call once the application object exists: the choice is not passed on to the programs this
// one starts (a browser, the desktop's settings), which pick their own.
void forgetPickedPlatform();

}  // namespace trellan::shell::platform

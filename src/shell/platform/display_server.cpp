#include "shell/platform/display_server.h"

#include <wayland-client.h>
#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <string_view>

namespace trellan::shell::platform {

namespace {

// Set when this program put QT_QPA_PLATFORM there itself.
bool g_picked = false;

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}
void ignoreRemoval(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {noteGlobal, ignoreRemoval};

bool platformArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform" ||
            argument.starts_with("-platform=") || argument.starts_with("--platform="))
            return true;
    }
    return false;
}

}  // namespace

std::string_view choosePlatform(const SessionDisplays& session) {
    if (session.platformGiven) return {};
    switch (session.wayland) {
        case Compositor::LayerShell:
            return "wayland";
        case Compositor::NoLayerShell:
            // XWayland places the nudge and keeps it above and unfocused; a native window
            // there would be an ordinary toplevel that takes the focus.
            return session.x11 ? "xcb" : "wayland";
        case Compositor::Unreachable:
            break;
    }
    // Qt would try wayland on XDG_SESSION_TYPE=wayland even with no compositor to reach.
    return session.x11 ? "xcb" : std::string_view{};
}

Compositor probeCompositor() {
    // libwayland falls back to "wayland-0" without the variable: that is not this session's.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return Compositor::Unreachable;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return Compositor::Unreachable;
    bool layerShell = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &layerShell);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return Compositor::Unreachable;
    return layerShell ? Compositor::LayerShell : Compositor::NoLayerShell;
}

void pickPlatform(int argc, char** argv) {
    SessionDisplays session;
    session.platformGiven =
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || platformArgument(argc, argv);
    if (session.platformGiven) return;
    session.x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    session.wayland = probeCompositor();
    const std::string_view platform = choosePlatform(session);
    if (platform.empty()) return;
    qputenv("QT_QPA_PLATFORM", QByteArray(platform.data(), qsizetype(platform.size())));
    g_picked = true;
}

void forgetPickedPlatform() {
    if (g_picked) qunsetenv("QT_QPA_PLATFORM");
    g_picked = false;
}

}  // namespace trellan::shell::platform

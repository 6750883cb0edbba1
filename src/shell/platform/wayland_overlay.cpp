#include "shell/platform/wayland_overlay.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <string>

// The generated C names an argument "namespace"; its own includes come first, unaffected.
#include <cstdint>
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-activation-v1-client-protocol.h"

namespace trellan::shell::platform {

namespace {

// Version 3 adds nothing this needs but the shell's own destructor.
constexpr std::uint32_t kLayerShellVersion = 3;

void* nativeResource(const char* name, QWindow* window = nullptr, QScreen* screen = nullptr) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return nullptr;
    if (window) return native->nativeResourceForWindow(name, window);
    if (screen) return native->nativeResourceForScreen(name, screen);
    return native->nativeResourceForIntegration(name);
}

struct Binding {
    zwlr_layer_shell_v1* shell = nullptr;
    xdg_activation_v1* activation = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* binding = static_cast<Binding*>(data);
    if (!binding->shell && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        binding->shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
    } else if (!binding->activation &&
               std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        binding->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemoved};

void onToken(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}
constexpr xdg_activation_token_v1_listener kTokenListener = {onToken};

}  // namespace

std::unique_ptr<LayerShellOverlay> LayerShellOverlay::create(QWindow& window) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
    auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
    auto* compositor = static_cast<wl_compositor*>(nativeResource("compositor"));
    if (!display || !compositor) return nullptr;
    std::unique_ptr<LayerShellOverlay> overlay(new LayerShellOverlay(window, display, compositor));
    if (!overlay->bindLayerShell()) return nullptr;
    // Qt gives a window with this hint no shell role of its own while the variable is set; the
    // variable is read whenever Qt asks, so it stays for the life of the program.
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    window.setFlag(Qt::BypassWindowManagerHint);
    return overlay;
}

LayerShellOverlay::LayerShellOverlay(QWindow& window, wl_display* display,
                                     wl_compositor* compositor)
    : m_window(window), m_display(display), m_compositor(compositor) {}

LayerShellOverlay::~LayerShellOverlay() {
    release();
    if (m_activation) xdg_activation_v1_destroy(m_activation);
    if (m_shell) {
        if (zwlr_layer_shell_v1_get_version(m_shell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(m_shell);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_shell));
    }
    if (m_queue) wl_event_queue_destroy(m_queue);
}

// On a queue of its own: the answers are awaited here without running Qt's handlers of the
// same connection in the middle of whatever called.
bool LayerShellOverlay::bindLayerShell() {
    m_queue = wl_display_create_queue(m_display);
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    if (!m_queue || !display) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), m_queue);
    wl_registry* registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    Binding binding;
    wl_registry_add_listener(registry, &kRegistryListener, &binding);
    const bool answered = wl_display_roundtrip_queue(m_display, m_queue) >= 0;
    wl_registry_destroy(registry);
    m_shell = binding.shell;
    m_activation = binding.activation;
    return answered && m_shell;
}

bool LayerShellOverlay::place(QScreen* screen, const OverlayPlacement& placement) {
    release();
    auto* surface = static_cast<wl_surface*>(nativeResource("surface", &m_window));
    if (!surface) return false;
    auto* output =
        screen ? static_cast<wl_output*>(nativeResource("output", nullptr, screen)) : nullptr;
    m_layer = zwlr_layer_shell_v1_get_layer_surface(
        m_shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "trellan-nudge");
    static constexpr zwlr_layer_surface_v1_listener kListener = {onConfigure, onClosed};
    zwlr_layer_surface_v1_add_listener(m_layer, &kListener, this);
    zwlr_layer_surface_v1_set_size(m_layer, std::uint32_t(m_window.width()),
                                   std::uint32_t(m_window.height()));
    zwlr_layer_surface_v1_set_anchor(
        m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero: kept clear of panels, as X11's work area keeps windows clear of them.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, 0);
    zwlr_layer_surface_v1_set_margin(m_layer, 0, placement.marginRight, placement.marginBottom, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        m_layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (!placement.input.isEmpty()) {
        // The see-through margins around the card leave clicks to the windows below.
        wl_region* region = wl_compositor_create_region(m_compositor);
        wl_region_add(region, placement.input.x(), placement.input.y(), placement.input.width(),
                      placement.input.height());
        wl_surface_set_input_region(surface, region);
        wl_region_destroy(region);
    }
    // The first commit carries no buffer; Qt draws only once control is back in the event loop,
    // so its first buffer follows the configure that is acknowledged here.
    wl_surface_commit(surface);
    for (int round = 0; round < 2 && !m_configured; ++round) {
        if (wl_display_roundtrip_queue(m_display, m_queue) < 0) break;
    }
    if (!m_configured) {
        release();
        m_window.hide();
        return false;
    }
    // Later configures and the closing come through Qt's own dispatching, on this thread.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_layer), nullptr);
    return true;
}

void LayerShellOverlay::release() {
    if (m_layer) zwlr_layer_surface_v1_destroy(m_layer);
    m_layer = nullptr;
    m_configured = false;
}

void LayerShellOverlay::activate(QWindow& window) {
    auto* target = static_cast<wl_surface*>(nativeResource("surface", &window));
    if (!m_activation || !target) return;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(m_activation);
    std::string token;
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
    // The click's serial tells the compositor that the user asked. No surface: wlroots refuses
    // tokens for a surface without the keyboard focus, which the overlay never has.
    auto* seat = static_cast<wl_seat*>(nativeResource("wl_seat"));
    const auto serial =
        static_cast<std::uint32_t>(reinterpret_cast<quintptr>(nativeResource("serial")));
    if (seat && serial) xdg_activation_token_v1_set_serial(request, serial, seat);
    const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
    if (!appId.isEmpty()) xdg_activation_token_v1_set_app_id(request, appId.constData());
    xdg_activation_token_v1_commit(request);
    for (int round = 0; round < 2 && token.empty(); ++round) {
        if (wl_display_roundtrip_queue(m_display, m_queue) < 0) break;
    }
    xdg_activation_token_v1_destroy(request);
    if (token.empty()) return;
    xdg_activation_v1_activate(m_activation, token.c_str(), target);
    wl_display_flush(m_display);
}

void LayerShellOverlay::onConfigure(void* data, zwlr_layer_surface_v1* surface,
                                    std::uint32_t serial, std::uint32_t, std::uint32_t) {
    auto* self = static_cast<LayerShellOverlay*>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    self->m_configured = true;
}

void LayerShellOverlay::onClosed(void* data, zwlr_layer_surface_v1*) {
    // Its output went away: the next showing asks again, for the output the main window is on.
    auto* self = static_cast<LayerShellOverlay*>(data);
    self->release();
    self->m_window.hide();
}

}  // namespace trellan::shell::platform

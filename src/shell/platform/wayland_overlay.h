#pragma once
// A window as a layer-shell surface on Wayland compositors that offer zwlr_layer_shell_v1:
// on the overlay layer of one output, anchored to its bottom right corner, never given the
// keyboard, taking the pointer only where asked. Qt 6.4 has no such surface of its own: the
// window is kept from becoming an xdg toplevel, and its wl_surface gets the layer role here.

#include <QRect>
#include <memory>

class QScreen;
class QWindow;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct xdg_activation_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace trellan::shell::platform {

// Where the surface goes, in logical pixels.
struct OverlayPlacement {
    int marginRight = 0;   // from the output's right edge (its usable area, panels excluded)
    int marginBottom = 0;  // from its bottom edge
    QRect input;           // the part of the window that takes the pointer; empty: all of it
};

class LayerShellOverlay {
public:
    // An overlay for `window` when the program runs on Qt's wayland platform and the compositor
    // offers layer-shell; null otherwise. Call before the window is first shown.
    static std::unique_ptr<LayerShellOverlay> create(QWindow& window);
    ~LayerShellOverlay();
    LayerShellOverlay(const LayerShellOverlay&) = delete;
    LayerShellOverlay& operator=(const LayerShellOverlay&) = delete;

    // Call right after the window's show(), before control returns to the event loop: gives
    // the new surface its role on `screen`'s output (the compositor's pick when null) and waits
    // for the compositor to configure it. False when it did not; the window is then hidden.
    bool place(QScreen* screen, const OverlayPlacement& placement);
    // Call before the window's hide(): the role goes with the surface Qt is about to drop.
    void release();
    // Brings `window` (a shown toplevel) forward after a click on the overlay. Qt asks for
    // the compositor's leave to activate only on behalf of a window with the keyboard focus,
    // which the overlay never has.
    void activate(QWindow& window);

private:
    LayerShellOverlay(QWindow& window, wl_display* display, wl_compositor* compositor);
    bool bindLayerShell();
    static void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                            std::uint32_t width, std::uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* surface);

    QWindow& m_window;
    wl_display* m_display;
    wl_compositor* m_compositor;
    wl_event_queue* m_queue = nullptr;
    zwlr_layer_shell_v1* m_shell = nullptr;
    xdg_activation_v1* m_activation = nullptr;  // null where the compositor has none
    zwlr_layer_surface_v1* m_layer = nullptr;
    bool m_configured = false;
};

}  // namespace trellan::shell::platform

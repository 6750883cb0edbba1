#pragma once
// X11 window hints Qt has no API for: a window on every virtual desktop, above the others.

class QWindow;

namespace trellan::shell::platform {

// Asks the window manager (EWMH) to keep a shown window on all desktops and above other
// windows. Does nothing on other platforms or for a window that is not shown.
void pinToAllDesktops(QWindow* window);

}  // namespace trellan::shell::platform

#pragma once
// X11 window hints Qt has no API for: a window on every virtual desktop, above the others.

class QRect;
class QWindow;

namespace trellan::shell::platform {

// Asks the window manager (EWMH) to keep a shown window on all desktops and above other
// windows. Does nothing on other platforms or for a window that is not shown.
void pinToAllDesktops(QWindow* window);

// Lets only `input` (device pixels, window coordinates) take the pointer: clicks elsewhere in
// the window reach whatever lies below it. Drawing is not clipped, unlike QWindow::setMask.
// Does nothing on other platforms or without the shape extension.
void setInputRegion(QWindow* window, const QRect& input);

}  // namespace trellan::shell::platform

#pragma once
// The main window's size and place, kept across runs in the store ("tr_window_v1"). Wayland
// lets no program place its windows: there only the size is kept.
//
// The store is used on the calling (GUI) thread: pass a store no other thread uses at the
// same time, such as a connection of its own to the store file.

class QWindow;

namespace trellan {
class KeyValueStore;
}

namespace trellan::shell {

// Gives `window` the saved size and, where it lies on a current screen, the saved place,
// both fitted to the screens there are now. Nothing saved (or nothing usable): unchanged.
void restoreWindowGeometry(QWindow* window, KeyValueStore& store);

// Saves `window`'s size and place; hidden to the tray it still has them. Not saved, leaving
// the last saved geometry: a window never shown in this run, one minimised, maximised or full
// screen, and one below the working minimum size (the onboarding flow's).
void saveWindowGeometry(const QWindow* window, KeyValueStore& store);

}  // namespace trellan::shell

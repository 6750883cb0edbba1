#pragma once
// How the windows are drawn. The screens are small and mostly still, and the program runs
// all day: Qt Quick's software renderer draws only what changed and loads no GPU driver (on
// machines without one, a software OpenGL stack of its own costs about 100 MB and most of a
// core). QT_QUICK_BACKEND still chooses another renderer for a run.

namespace trellan::views {

// Call before the first window is made.
void chooseRenderBackend();

}  // namespace trellan::views

#pragma once
// The display and handwriting fonts travel inside the program; without them text falls back
// to the system's sans family.

#include <QStringList>

namespace trellan::views {

// Adds the packaged fonts to the application; returns the files that could not be loaded.
QStringList loadThemeFonts();

}  // namespace trellan::views

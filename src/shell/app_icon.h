#pragma once
// The product mark as the window and tray icon, drawn from the packaged SVG.

#include <QIcon>

namespace trellan::shell {

QIcon productIcon();

}  // namespace trellan::shell

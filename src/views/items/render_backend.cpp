/*
 * Picks Qt Quick's software renderer for all windows, unless QT_QUICK_BACKEND is set and so
 * chooses for the run.
 */
#include "views/items/render_backend.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace trellan::views {

void chooseRenderBackend() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace trellan::views

#include "shell/tray.h"

#include <QAction>

namespace trellan::shell {

Tray::Tray(const QIcon& icon, QObject* parent) : QObject(parent), m_icon(icon) {
    QAction* open = m_menu.addAction(QStringLiteral("Open Trellan"));
    m_menu.addSeparator();
    QAction* quit = m_menu.addAction(QStringLiteral("Quit Trellan"));
    connect(open, &QAction::triggered, this, &Tray::openRequested);
    connect(quit, &QAction::triggered, this, &Tray::quitRequested);
    m_icon.setToolTip(QStringLiteral("Trellan"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) emit openRequested();
            });
    m_icon.show();
}

}  // namespace trellan::shell

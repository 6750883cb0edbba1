#pragma once
// The tray icon and its menu. A desktop without a tray host still runs the program; a second
// launch brings the window back there.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include "views/rules/tray_menu.h"

namespace trellan::shell {

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const QIcon& icon, QObject* parent = nullptr);

    // The entries that follow the settings.
    void show(const views::TrayMenuView& view);

signals:
    // "Open Trellan" or a click on the icon.
    void openRequested();
    void pauseToggled();
    // The do-not-disturb entry; `muted` is whether it was checked before.
    void muteHourToggled(bool muted);
    void quitRequested();
    // The menu is about to open: a moment to bring its entries up to date.
    void menuAboutToShow();

private:
    QMenu m_menu;
    QAction* m_pause = nullptr;
    QAction* m_mute = nullptr;
    views::TrayMenuView m_shown = views::trayMenuView({}, 0);
    QSystemTrayIcon m_icon;
};

}  // namespace trellan::shell

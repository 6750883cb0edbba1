#pragma once
// The tray icon and its menu. A desktop without a tray host still runs the program; a second
// launch brings the window back there.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace trellan::shell {

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const QIcon& icon, QObject* parent = nullptr);

signals:
    // "Open Trellan" or a click on the icon.
    void openRequested();
    void quitRequested();

private:
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};

}  // namespace trellan::shell

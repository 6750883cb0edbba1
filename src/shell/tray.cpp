/*
 * Builds a tray menu with open, pause, mute-for-an-hour and quit entries. Each entry, and a plain
 * activation of the icon, is passed on as a signal. show updates only the pause label and the mute
 * check, from the TrayMenuView it is given, and skips views equal to the last one shown.
 */
#include "shell/tray.h"

namespace trellan::shell {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

Tray::Tray(const QIcon& icon, QObject* parent) : QObject(parent), m_icon(icon) {
    QAction* open = m_menu.addAction(text(views::kOpenEntry));
    m_menu.addSeparator();
    // The first label comes from m_shown, the view built from empty settings at time 0, so show
    // compares later views against exactly what the menu displays.
    m_pause = m_menu.addAction(text(m_shown.pauseEntry));
    m_mute = m_menu.addAction(text(views::kMuteHourEntry));
    m_mute->setCheckable(true);
    m_menu.addSeparator();
    QAction* quit = m_menu.addAction(text(views::kQuitEntry));
    connect(open, &QAction::triggered, this, &Tray::openRequested);
    connect(m_pause, &QAction::triggered, this, &Tray::pauseToggled);
    // Qt flips the check before `triggered`: the state before is the opposite.
    connect(m_mute, &QAction::triggered, this,
            [this](bool checked) { emit muteHourToggled(!checked); });
    connect(quit, &QAction::triggered, this, &Tray::quitRequested);
    connect(&m_menu, &QMenu::aboutToShow, this, &Tray::menuAboutToShow);
    m_icon.setToolTip(QStringLiteral("Trellan"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a Trigger activation opens the window; other activation reasons are ignored
                // here.
                if (reason == QSystemTrayIcon::Trigger) emit openRequested();
            });
    m_icon.show();
}

void Tray::show(const views::TrayMenuView& view) {
    // Every snapshot brings the view; the menu changes only when it does.
    if (view == m_shown) return;
    m_shown = view;
    m_pause->setText(text(view.pauseEntry));
    m_mute->setChecked(view.muted);
}

}  // namespace trellan::shell

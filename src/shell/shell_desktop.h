#pragma once
// The desktop as the coach reaches it: the nudge window, notifications and the main window's
// focus. The coach calls from the monitoring thread; every call is carried over to the GUI
// thread, where the windows live.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <memory>

#include "monitor/coach_desktop.h"
#include "shell/notifications.h"
#include "shell/platform/wayland_overlay.h"
#include "views/models/nudge_model.h"

namespace trellan::shell {

class ShellDesktop final : public QObject, public CoachDesktop {
    Q_OBJECT
public:
    ShellDesktop(Notifications& notifications, views::NudgeModel& nudge, QObject* parent = nullptr);
    ~ShellDesktop() override;

    // GUI thread: the windows, once they exist.
    void setWindows(QQuickWindow* main, QQuickWindow* nudge);
    // Shows, restores, raises and activates the main window.
    void showMainWindow();

    // CoachDesktop, from any thread.
    void showNudge(std::string_view text) override;
    void hideNudge() override;
    void markNudgeFixed() override;
    void notify(std::string_view title, std::string_view body) override;
    void requestNotificationPermission(std::function<void(bool granted)> answer) override;
    bool isMainWindowFocused() override { return m_mainFocused.load(); }
    void openCameraPrivacySettings() override;

signals:
    void mainWindowFocusChanged(bool focused);

private:
    void showNudgeNow(const QString& text);
    void hideNudgeNow();
    QScreen* mainScreen() const;

    Notifications& m_notifications;
    views::NudgeModel& m_nudge;
    QPointer<QQuickWindow> m_main;
    QPointer<QQuickWindow> m_nudgeWindow;
    // On Wayland compositors with layer-shell; X11's window hints place the nudge elsewhere.
    std::unique_ptr<platform::LayerShellOverlay> m_overlay;
    std::atomic<bool> m_mainFocused{false};
    bool m_nudgeShown = false;
    QTimer m_delayedHide;
};

}  // namespace trellan::shell

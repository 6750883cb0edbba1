#include "shell/shell_desktop.h"

#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QScreen>

#include "monitor/monitor_timing.h"
#include "shell/platform/x11_window.h"
#include "views/rules/main_screen_rules.h"

namespace trellan::shell {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

ShellDesktop::ShellDesktop(Notifications& notifications, views::NudgeModel& nudge, QObject* parent)
    : QObject(parent), m_notifications(notifications), m_nudge(nudge) {
    m_delayedHide.setSingleShot(true);
    connect(&m_delayedHide, &QTimer::timeout, this, [this] { hideNudgeNow(); });
    connect(&m_nudge, &views::NudgeModel::restoreRequested, this, [this] {
        if (!m_main) return;
        m_main->show();
        m_main->showNormal();
        m_main->requestActivate();
        if (m_overlay) m_overlay->activate(*m_main);
    });
}

ShellDesktop::~ShellDesktop() = default;

void ShellDesktop::setWindows(QQuickWindow* main, QQuickWindow* nudge) {
    m_main = main;
    m_nudgeWindow = nudge;
    if (m_nudgeWindow) m_overlay = platform::LayerShellOverlay::create(*m_nudgeWindow);
    if (m_main) {
        // A hidden window has no focus, whatever the window system last said: some window
        // managers leave the focus nowhere when the focused window is hidden.
        // The window as a QWindow: it still signals while being destroyed, when it is no
        // longer a QQuickWindow.
        QWindow* window = m_main;
        auto follow = [this, window] {
            const bool focused = window->isVisible() && window->isActive();
            if (focused == m_mainFocused.exchange(focused)) return;
            emit mainWindowFocusChanged(focused);
        };
        m_mainFocused = m_main->isVisible() && m_main->isActive();
        connect(m_main, &QWindow::activeChanged, this, follow);
        connect(m_main, &QWindow::visibleChanged, this, follow);
    }
}

void ShellDesktop::showMainWindow() {
    if (!m_main) return;
    m_main->show();
    if (m_main->windowState() & Qt::WindowMinimized) m_main->showNormal();
    m_main->raise();
    m_main->requestActivate();
}

void ShellDesktop::showNudge(std::string_view message) {
    QMetaObject::invokeMethod(
        this, [this, t = text(message)] { showNudgeNow(t); }, Qt::QueuedConnection);
}

void ShellDesktop::hideNudge() {
    QMetaObject::invokeMethod(
        this, [this] { hideNudgeNow(); }, Qt::QueuedConnection);
}

void ShellDesktop::markNudgeFixed() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_nudgeShown) return;
            m_nudge.setFixed();
            m_delayedHide.start(static_cast<int>(MonitorTiming::fixedShowMs));
        },
        Qt::QueuedConnection);
}

QScreen* ShellDesktop::mainScreen() const {
    return m_main && m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen();
}

void ShellDesktop::showNudgeNow(const QString& message) {
    if (!m_nudgeWindow) return;
    m_delayedHide.stop();
    m_nudgeShown = true;
    m_nudge.setText(message);
    m_nudge.setEntering(false);
    if (m_overlay) {
        // Bottom right of the usable area of the main window's output, by the compositor.
        const views::EdgeMargins margins = views::nudgeEdgeMargins();
        const views::CardRect card = views::nudgeCardRect();
        m_nudgeWindow->show();
        if (!m_overlay->place(mainScreen(), {margins.right, margins.bottom,
                                             QRect(card.x, card.y, card.width, card.height)}))
            qWarning("the compositor did not place the nudge window");
    } else {
        // Bottom right of the work area of the screen that holds the main window.
        if (QScreen* screen = mainScreen()) {
            const QRect area = screen->availableGeometry();
            const views::Position at =
                views::nudgePosition({area.x(), area.y(), area.width(), area.height()});
            m_nudgeWindow->setPosition(at.x, at.y);
        }
        m_nudgeWindow->show();
        m_nudgeWindow->raise();
        platform::pinToAllDesktops(m_nudgeWindow);
        // The see-through margins around the card leave clicks to the windows below.
        const views::CardRect input = views::nudgeInputRect(m_nudgeWindow->devicePixelRatio());
        platform::setInputRegion(m_nudgeWindow, QRect(input.x, input.y, input.width, input.height));
    }
    m_nudge.setEntering(true);
}

void ShellDesktop::hideNudgeNow() {
    m_delayedHide.stop();
    if (!m_nudgeShown) return;
    m_nudgeShown = false;
    if (m_overlay) m_overlay->release();
    if (m_nudgeWindow) m_nudgeWindow->hide();
    m_nudge.setEntering(false);
}

void ShellDesktop::notify(std::string_view title, std::string_view body) {
    QMetaObject::invokeMethod(
        this,
        [this, t = text(title), b = text(body)] {
            // The main window's icon is the product mark, whatever icons the desktop has.
            if (m_main && !m_main->icon().isNull()) {
                m_notifications.setImage(m_main->icon().pixmap(64).toImage());
            }
            m_notifications.notify(t, b);
        },
        Qt::QueuedConnection);
}

void ShellDesktop::requestNotificationPermission(std::function<void(bool)> answer) {
    QMetaObject::invokeMethod(
        this,
        [this, answer = std::move(answer)]() mutable {
            m_notifications.requestPermission(std::move(answer));
        },
        Qt::QueuedConnection);
}

void ShellDesktop::openCameraPrivacySettings() {
    // Desktops keep camera access in different places; GNOME's settings have a page for it.
    QMetaObject::invokeMethod(
        this, [] { QProcess::startDetached(QStringLiteral("gnome-control-center"), {"camera"}); },
        Qt::QueuedConnection);
}

}  // namespace trellan::shell

/*
 * Turns a StatusView into one compact JSON object. The monitor fields appear only when a snapshot
 * exists. Page, onboarding, window, error and notice are always present. settingsPage appears only
 * when it is non-empty.
 */
#include "shell/status_probe.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace trellan::shell {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Page::None, and any value outside the named cases, falls through to "none".
QString pageName(views::Page page) {
    switch (page) {
        case views::Page::Dashboard:
            return QStringLiteral("dashboard");
        case views::Page::Settings:
            return QStringLiteral("settings");
        case views::Page::Calibration:
            return QStringLiteral("calibration");
        case views::Page::None:
            break;
    }
    return QStringLiteral("none");
}

}  // namespace

QByteArray statusJson(const StatusView& view) {
    QJsonObject o;
    if (view.snapshot) {
        const MonitorSnapshot& s = *view.snapshot;
        o["monitor"] = text(monitorStatusName(s.status));
        o["camera"] = QString::fromStdString(s.cameraName);
        o["active"] = s.active;
        o["steppedAway"] = s.steppedAway;
        o["calibration"] = text(capturePhaseName(s.calibration.phase));
    }
    o["page"] = pageName(view.page);
    // With no onboarding step the first-run flow counts as finished, so the key is still written,
    // with "done".
    o["onboarding"] = view.onboarding ? text(views::onboardingStepName(*view.onboarding))
                                      : QStringLiteral("done");
    o["window"] = view.windowShown ? QStringLiteral("shown") : QStringLiteral("hidden");
    o["error"] = view.error;
    o["notice"] = view.notice;
    if (!view.settingsPage.isEmpty()) o["settingsPage"] = view.settingsPage;
    // Compact output carries no line breaks, so the whole answer fits the single line a status
    // request is answered with.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace trellan::shell

#pragma once
// The update controller as the screens see it: a QObject on the GUI thread that runs the
// controller's schedule on Qt's timers and tells QML what the update banner shows, through
// properties that notify only on a real change. Every rule is in update_controller.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "monitor/scheduler.h"
#include "views/rules/update_controller.h"

namespace trellan::views {

class MonitorModel;
class SettingsModel;

class UpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one update model")

    // The banner's content; whether it shows is the monitor model's `showUpdateBanner`.
    Q_PROPERTY(bool spinner READ spinner NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(QString mainButton READ mainButton NOTIFY changed)  // empty: no buttons
    Q_PROPERTY(bool later READ later NOTIFY changed)
    // The controller's state.
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "idle", "downloading", ...
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)

public:
    using Restart = std::function<void()>;
    // Opens an address outside the program; false when nothing could open it.
    using OpenUrl = std::function<bool(const QString&)>;

    // Runs the schedule on this thread's event loop. `backend` must outlive the model.
    UpdateModel(update::UpdateBackend& backend, Restart restart, OpenUrl openUrl,
                QString downloadPage, QObject* parent = nullptr);
    // The same on a scheduler of the caller's (tests give a manual one); it must outlive
    // the model.
    UpdateModel(update::UpdateBackend& backend, Scheduler& scheduler, Restart restart,
                OpenUrl openUrl, QString downloadPage, QObject* parent = nullptr);
    ~UpdateModel() override;

    // From each monitor snapshot: the first `true` starts the checks.
    void setOnboardingDone(bool done) { m_controller->setOnboardingDone(done); }
    const UpdateState& state() const { return m_controller->state(); }
    // What the settings row shows.
    UpdateHooks hooks() const { return updateHooks(state()); }

    bool spinner() const { return m_banner.spinner; }
    QString bannerText() const;
    QString mainButton() const;
    bool later() const { return m_banner.later; }
    bool known() const { return state().knownUpdate.has_value(); }
    QString version() const;
    QString status() const;
    int progress() const { return state().updateProgress; }
    bool dismissed() const { return state().bannerDismissed; }

    Q_INVOKABLE void runUpdateAction() { m_controller->runUpdateAction(); }
    Q_INVOKABLE void dismissBanner() { m_controller->dismissBanner(); }

signals:
    void changed();

private:
    UpdateModel(update::UpdateBackend& backend, std::unique_ptr<Scheduler> own,
                Scheduler* scheduler, Restart restart, OpenUrl openUrl, QString downloadPage,
                QObject* parent);
    void refresh();

    std::unique_ptr<Scheduler> m_ownScheduler;
    std::unique_ptr<UpdateController> m_controller;
    UpdateBannerView m_banner;
    struct Shown {
        UpdateBannerView banner;
        std::optional<std::string> version;
        UpdateStatus status = UpdateStatus::Idle;
        int progress = 0;
        bool dismissed = false;
        bool checkFailed = false;
        std::optional<std::string> retryAt;
        bool operator==(const Shown&) const = default;
    };
    Shown m_shown;
};

// Feeds the update state to the screens that show it: the banner's visibility to the monitor
// model (with the layer rules there) and the hooks to the settings row, whose button runs
// the update action. Call once; the connections live as long as the three models.
void connectUpdateScreens(UpdateModel& updates, MonitorModel& monitor, SettingsModel& settings);

}  // namespace trellan::views

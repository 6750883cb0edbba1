#pragma once
// The desktop program once its options are read: the monitor on its own thread, the screens'
// models fed from one snapshot hub, the two windows, the tray and the desktop's services.

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "monitor/monitor_runner.h"
#include "shell/import_relaunch.h"
#include "shell/link_opener.h"
#include "shell/notifications.h"
#include "shell/quit_signals.h"
#include "shell/session_watch.h"
#include "shell/shell_desktop.h"
#include "shell/single_instance.h"
#include "shell/snapshot_hub.h"
#include "shell/tray.h"
#include "store/recorder_lock.h"
#include "update/update_backend.h"
#include "views/models/camera_data_model.h"
#include "views/models/dashboard_model.h"
#include "views/models/monitor_model.h"
#include "views/models/nudge_model.h"
#include "views/models/onboarding_model.h"
#include "views/models/onboarding_motion_preference.h"
#include "views/models/settings_model.h"
#include "views/models/update_model.h"

namespace trellan::shell {

struct AppOptions {
    std::filesystem::path storePath;
    // --camera: this run's camera instead of the chosen one.
    std::optional<std::string> camera;
    // --hidden: start in the tray (the login autostart).
    bool startHidden = false;
    // How to start this program again (after an update or an import).
    Relaunch relaunch;
};

class TrellanApp : public QObject {
    Q_OBJECT
public:
    // `instance` answers later launches; `recorder` holds the store for this run.
    TrellanApp(AppOptions options, SingleInstance& instance, RecorderLock recorder);
    ~TrellanApp() override;

    // Loads the windows and shows what the start asks for. False when they cannot be made.
    bool start();
    // Runs the event loop, then stops the monitor, writes an import and restarts if asked.
    // Returns the loop's exit status.
    int run();

private slots:
    // The main window's size and place of the last run, once it has its working size.
    void restoreGeometry();

private:
    void saveGeometry();
    void showTrayState();
    void makeModels(std::optional<std::string> openError);
    void startMonitor();
    void connectDesktop();
    QByteArray status() const;

    AppOptions m_options;
    SingleInstance& m_instance;
    std::optional<RecorderLock> m_recorder;
    ImportThenRelaunch m_ending;
    QuitSignals m_quitSignals;
    std::unique_ptr<KeyValueStore> m_store;  // until the monitor takes it
    bool m_onboarded = false;

    LinkOpener m_links;
    Notifications m_notifications;
    views::NudgeModel m_nudge;
    ShellDesktop m_desktop;
    std::unique_ptr<update::UpdateBackend> m_updateService;
    std::unique_ptr<views::MotionPreference> m_motion;
    std::unique_ptr<views::MonitorModel> m_monitorModel;
    std::unique_ptr<views::SettingsModel> m_settings;
    std::unique_ptr<views::UpdateModel> m_updates;
    std::unique_ptr<views::DashboardModel> m_dashboard;
    std::unique_ptr<views::OnboardingModel> m_onboarding;
    std::unique_ptr<views::CameraDataModel> m_cameraData;
    SnapshotHub m_hub;
    std::unique_ptr<MonitorRunner> m_runner;

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_mainWindow = nullptr;
    QQuickWindow* m_nudgeWindow = nullptr;
    std::unique_ptr<SessionWatch> m_session;
    std::unique_ptr<Tray> m_tray;
};

}  // namespace trellan::shell

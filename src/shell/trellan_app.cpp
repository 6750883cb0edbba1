/*
 * Owns one run of the program, from store to shutdown. The constructor opens the store, reads the
 * onboarding state and any import summary, builds the view models, then starts the monitor runner.
 * start loads the QML windows and wires the desktop, tray, single-instance and session signals to
 * runner commands. Snapshots travel from the runner's listener through the hub to every model and
 * the tray; commands travel from models and tray back through the runner's send. run executes the
 * event loop, then stops in a fixed order: disconnect, save and hide windows, stop the runner, and
 * let m_ending finish.
 */
#include "shell/trellan_app.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstdio>

#include "monitor/camera/camera_device.h"
#include "monitor/camera/camera_list.h"
#include "shell/app_icon.h"
#include "shell/platform/autostart_entry.h"
#include "shell/status_probe.h"
#include "shell/window_geometry.h"
#include "store/import_marker.h"
#include "store/onboarding.h"
#include "update/update_config.h"
#include "views/items/theme_fonts.h"
#include "views/rules/import_notice.h"
#include "views/rules/tray_menu.h"
#include "vision/face_landmarker.h"
#include "vision/pose_landmarker.h"

namespace trellan::shell {

namespace {

// Milliseconds since the Unix epoch; the one clock handed to the models and to the tray's mute
// computation.
std::int64_t wallClock() {
    return QDateTime::currentMSecsSinceEpoch();
}

bool openUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

// Maps the monitor's levels to Qt's message levels; noquote keeps qDebug from quoting the text.
void logLine(LogLevel level, std::string_view message) {
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    switch (level) {
        case LogLevel::Debug:
            qDebug().noquote() << text;
            break;
        case LogLevel::Info:
            qInfo().noquote() << text;
            break;
        case LogLevel::Warning:
            qWarning().noquote() << text;
            break;
        case LogLevel::Error:
            qCritical().noquote() << text;
            break;
    }
}

// Initial properties apply to the root created by the next load, so they are set first. The newest
// root object is taken as the window. The result is null when there are no roots or the root is
// not a QQuickWindow.
QQuickWindow* loadWindow(QQmlApplicationEngine& engine, const char* type,
                         const QVariantMap& properties) {
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/Trellan/%1.qml").arg(QLatin1String(type))));
    if (engine.rootObjects().isEmpty()) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
}

}  // namespace

TrellanApp::TrellanApp(AppOptions options, SingleInstance& instance, RecorderLock recorder)
    : m_options(std::move(options)),
      m_instance(instance),
      m_recorder(std::move(recorder)),
      m_ending(m_options.storePath, m_options.relaunch),
      m_desktop(m_notifications, m_nudge) {
    // A quit request ends the event loop, after which run carries out the ordered shutdown.
    connect(&m_quitSignals, &QuitSignals::quitRequested, qApp, &QCoreApplication::quit);
    // The code goes on to use opened.store whether or not an error came back; the error's text is
    // printed here and later handed to the monitor model.
    auto opened = openStoreOrUnavailable(m_options.storePath);
    if (opened.error) std::fprintf(stderr, "trellan: %s\n", opened.error->message.c_str());
    // Read before the monitor takes the store: a first run needs its window.
    m_onboarded = isOnboardingDone(*opened.store);
    // Told once: the first start after an import says what it brought back.
    const auto imported = takeImportSummary(*opened.store);
    // m_store holds the store only until startMonitor moves it into the runner's options.
    m_store = std::move(opened.store);
    makeModels(opened.error ? std::optional(opened.error->message) : std::nullopt);
    if (imported) m_monitorModel->setNotice(QString::fromStdString(views::importNotice(*imported)));
    // startMonitor also delivers the runner's first snapshot at once, so the models and the hub's
    // latest are filled before any window loads.
    startMonitor();
    // Each status request is answered with a view built at that moment from the hub's latest
    // snapshot and the models' current screens.
    m_instance.setStatus([this] { return status(); });
}

TrellanApp::~TrellanApp() = default;

void TrellanApp::makeModels(std::optional<std::string> openError) {
    // Commands go to the runner, which exists before QML can use them.
    const auto send = [this](MonitorCommand c) {
        // makeModels runs before startMonitor, so a command sent before the runner exists is
        // dropped, not queued.
        if (m_runner) m_runner->send(std::move(c));
    };
    // Before the runner exists the frame source answers with a default-constructed CameraFrame.
    m_monitorModel = std::make_unique<views::MonitorModel>(
        send, [this] { return m_runner ? m_runner->newestFrame() : CameraFrame{}; });
    // Running on without a store keeps nothing: the user hears why and chooses to go on.
    if (openError) m_monitorModel->setStoreProblem(QString::fromStdString(*openError));
    m_settings = std::make_unique<views::SettingsModel>(
        send,
        [this](const QString& url, std::function<void(bool)> done) {
            m_links.open(url, std::move(done));
        },
        views::SettingsModel::Links{QStringLiteral(TRELLAN_PRIVACY_URL),
                                    QStringLiteral(TRELLAN_TERMS_URL),
                                    QStringLiteral("mailto:" TRELLAN_SUPPORT_EMAIL)},
        QStringLiteral(TRELLAN_VERSION), wallClock);
    // Updates: checks on their own schedule once onboarding is done; "Restart" ends this run
    // and starts the installed program again.
    m_updateService = update::makeBuiltInUpdateService([](std::string_view line) {
        qInfo().noquote() << "update:" << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });
    // The Restart action calls restartApp on m_ending's restart object; the relaunch it leads to
    // uses the relaunch that m_ending was built with.
    m_updates = std::make_unique<views::UpdateModel>(
        *m_updateService, [this] { m_ending.restart().restartApp(); }, openUrl,
        QString::fromStdString(update::downloadPage()));
    views::connectUpdateScreens(*m_updates, *m_monitorModel, *m_settings);
    m_dashboard = std::make_unique<views::DashboardModel>(wallClock);
    // Reduced motion: the variable wins, else the desktop's setting, which may arrive later.
    m_motion = std::make_unique<views::MotionPreference>(
        qEnvironmentVariableIsSet("TRELLAN_REDUCED_MOTION")
            ? std::optional<QString>(qEnvironmentVariable("TRELLAN_REDUCED_MOTION"))
            : std::nullopt,
        QDBusConnection::sessionBus());
    // The onboarding model starts with the current reduced-motion value and is updated whenever
    // the preference changes later.
    m_onboarding = std::make_unique<views::OnboardingModel>(send, m_motion->reduced());
    connect(m_motion.get(), &views::MotionPreference::reducedChanged, m_onboarding.get(),
            [this] { m_onboarding->setReducedMotion(m_motion->reduced()); });
    m_cameraData = std::make_unique<views::CameraDataModel>(views::CameraDataModel::Services{
        send,
        [] { return listWebcams(); },
        [entry = autostartEntryPath()]() -> Result<bool> {
            // A failure to locate the autostart entry is passed on as an error instead of being
            // read as off.
            if (!entry) return unexpected(entry.error());
            return isAutostartEnabled(*entry);
        },
        [entry = autostartEntryPath(),
         program = QCoreApplication::applicationFilePath().toStdString()](bool on) -> Result<void> {
            if (!entry) return unexpected(entry.error());
            return on ? enableAutostart(*entry, program) : disableAutostart(*entry);
        },
        [path = m_options.storePath]() -> Result<std::vector<StoredRecord>> {
            auto store = TRY(SqliteStore::open(path, StoreAccess::ReadOnly));
            return store->entries();
        },
        [this](std::vector<StoredRecord> records) { m_ending.importRecords(std::move(records)); },
        m_options.camera,
    });

    // Every model takes each snapshot once, here.
    m_hub.subscribe([this](const std::shared_ptr<const MonitorSnapshot>& s) {
        // One subscriber feeds every model, in a fixed order, so all models see the same snapshot
        // before the tray subscriber runs.
        m_updates->setOnboardingDone(s->onboardingDone);
        m_settings->setSettings(s->settings);
        m_cameraData->setSettings(s->settings);
        m_dashboard->setSnapshot(s);
        m_onboarding->setSnapshot(s);
        m_monitorModel->setSnapshot(s);
    });
    m_hub.subscribe([this](const std::shared_ptr<const MonitorSnapshot>&) { showTrayState(); });
    // The camera in use, named in the log whenever it changes (a pick on the settings page, a
    // camera unplugged), for whoever reads the log.
    m_hub.subscribe(
        [camera = std::string()](const std::shared_ptr<const MonitorSnapshot>& s) mutable {
            // Empty names are skipped, so a camera going away keeps the remembered name, and the
            // same camera returning is not logged again.
            if (!s->cameraName.empty() && s->cameraName != camera) {
                camera = s->cameraName;
                qInfo().noquote() << "camera:" << QString::fromStdString(camera);
            }
        });
}

void TrellanApp::startMonitor() {
    MonitorRunner::Options options;
    // After this move m_store is empty; the runner owns the store for the rest of the run.
    options.store = std::move(m_store);
    options.cameras = systemCameraFactory();
    options.cameraOverride = m_options.camera;
    options.poseLandmarkers = [] { return vision::createPoseLandmarker({}); };
    options.faceLandmarkers = [] { return vision::createFaceLandmarker({}); };
    options.desktop = &m_desktop;
    options.log = logLine;
    // The listener may be called off the GUI thread; publish carries each snapshot over before any
    // model sees it.
    options.listener = [this](std::shared_ptr<const MonitorSnapshot> snapshot) {
        m_hub.publish(std::move(snapshot));
    };
    // Only StatusChanged events are logged; every other event is ignored here.
    options.events = [](const MonitorEvent& e) {
        if (const auto* s = std::get_if<StatusChanged>(&e)) {
            qInfo().noquote() << "monitor status:"
                              << QString::fromUtf8(monitorStatusName(s->status).data());
        }
    };
    m_runner = std::make_unique<MonitorRunner>(std::move(options));
    // Delivered directly, not queued, so the first snapshot is in place when the constructor
    // returns.
    m_hub.deliver(m_runner->snapshot());
}

bool TrellanApp::start() {
    // Fonts that fail to load are only warned about; start carries on.
    for (const QString& font : views::loadThemeFonts()) {
        qWarning().noquote() << "the font" << font << "could not be loaded";
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The map keys name the QML windows' initial properties and must match them.
    m_mainWindow = loadWindow(*m_engine, "MainWindow",
                              {{"monitor", QVariant::fromValue(m_monitorModel.get())},
                               {"settings", QVariant::fromValue(m_settings.get())},
                               {"dashboard", QVariant::fromValue(m_dashboard.get())},
                               {"onboarding", QVariant::fromValue(m_onboarding.get())},
                               {"cameraData", QVariant::fromValue(m_cameraData.get())},
                               {"updates", QVariant::fromValue(m_updates.get())}});
    m_nudgeWindow = loadWindow(*m_engine, "NudgeWindow",
                               {{"monitor", QVariant::fromValue(m_monitorModel.get())},
                                {"nudge", QVariant::fromValue(&m_nudge)}});
    // Either window missing ends start with false before any tray or desktop wiring happens.
    if (!m_mainWindow || !m_nudgeWindow) {
        std::fprintf(stderr, "trellan: the windows could not be created\n");
        return false;
    }
    const QIcon icon = productIcon();
    m_mainWindow->setIcon(icon);
    // The window took its working size while it loaded, unless the first-run flow shows.
    connect(m_mainWindow, SIGNAL(workingSizeTaken()), this, SLOT(restoreGeometry()));
    // A window that already has its working size emitted the signal during load, before the
    // connect, so the geometry is restored now.
    if (m_mainWindow->property("working").toBool()) restoreGeometry();
    connect(m_mainWindow, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) saveGeometry();
    });
    m_desktop.setWindows(m_mainWindow, m_nudgeWindow);
    connectDesktop();
    m_tray = std::make_unique<Tray>(icon);
    connect(m_tray.get(), &Tray::openRequested, &m_desktop, &ShellDesktop::showMainWindow);
    connect(m_tray.get(), &Tray::quitRequested, qApp, &QCoreApplication::quit);
    // These handlers call the runner without a check; it is created in the constructor, before
    // start runs.
    connect(m_tray.get(), &Tray::pauseToggled, this,
            [this] { m_runner->send(command::TogglePause{}); });
    connect(m_tray.get(), &Tray::muteHourToggled, this, [this](bool muted) {
        // muted is the check state before the click, which is what muteHourPatch receives together
        // with the current time.
        m_runner->send(command::ChangeSettings{views::muteHourPatch(muted, wallClock())});
    });
    // A mute runs out on the clock, not with a snapshot: the menu looks again as it opens.
    connect(m_tray.get(), &Tray::menuAboutToShow, this, [this] { showTrayState(); });
    // Fills the menu from the latest snapshot right away rather than waiting for the next one.
    showTrayState();

    // An autostarted launch stays in the tray; the tray or a second launch shows the window.
    if (!startsHidden(m_options.startHidden, m_onboarded, QSystemTrayIcon::isSystemTrayAvailable()))
        m_mainWindow->show();
    return true;
}

void TrellanApp::connectDesktop() {
    // The handlers keep a raw runner pointer; run removes this object's connections on m_desktop
    // and m_session before the runner is reset.
    MonitorRunner* monitor = m_runner.get();
    connect(&m_desktop, &ShellDesktop::mainWindowFocusChanged, this,
            [monitor](bool focused) { monitor->send(command::WindowFocus{focused}); });
    connect(&m_instance, &SingleInstance::showRequested, &m_desktop, &ShellDesktop::showMainWindow);
    connect(&m_instance, &SingleInstance::cameraRequested, this,
            [this, monitor](const QString& spec) {
                qInfo().noquote() << "a later launch asked for the camera" << spec;
                // The override goes to the camera data model as well as to the runner, so the
                // settings screen shows the camera the run actually uses.
                m_cameraData->setRunOverride(spec.toStdString());
                monitor->send(command::UseCameraForRun{spec.toStdString()});
            });
    // SessionWatch has no parent; the unique_ptr alone owns it.
    m_session = std::make_unique<SessionWatch>();
    connect(m_session.get(), &SessionWatch::woke, this,
            [monitor] { monitor->send(command::Wake{}); });
    connect(m_session.get(), &SessionWatch::locked, this,
            [monitor] { monitor->send(command::SessionLocked{}); });
    connect(m_session.get(), &SessionWatch::unlocked, this,
            [monitor] { monitor->send(command::SessionUnlocked{}); });
}

void TrellanApp::showTrayState() {
    // The tray is updated only once start has made it and a snapshot exists; the current time lets
    // the view tell whether a mute has run out.
    if (m_tray && m_hub.latest())
        m_tray->show(views::trayMenuView(m_hub.latest()->settings, wallClock()));
}

// Each call opens the store file on its own, since the runner holds the main store; a failed open
// leaves the geometry as it is.
void TrellanApp::restoreGeometry() {
    if (auto store = SqliteStore::open(m_options.storePath))
        restoreWindowGeometry(m_mainWindow, **store);
}

void TrellanApp::saveGeometry() {
    if (auto store = SqliteStore::open(m_options.storePath))
        saveWindowGeometry(m_mainWindow, **store);
}

QByteArray TrellanApp::status() const {
    StatusView view;
    view.snapshot = m_hub.latest().get();
    // The model's page and the onboarding step are ints here, cast to the enums the status view
    // expects.
    view.page = static_cast<views::Page>(m_monitorModel->page());
    if (m_monitorModel->showOnboarding())
        view.onboarding = static_cast<views::OnboardingStep>(m_onboarding->step());
    view.windowShown = m_mainWindow && m_mainWindow->isVisible();
    if (m_monitorModel->showError()) view.error = m_monitorModel->errorTitle();
    // When both show, the store error's title replaces the camera error's title.
    if (m_monitorModel->showStoreError()) view.error = m_monitorModel->storeErrorTitle();
    view.notice = m_monitorModel->notice();
    // settingsPage is set only while the page is visible and is the settings page.
    if (m_monitorModel->showPage() && view.page == views::Page::Settings) {
        switch (m_settings->section()) {
            case views::SettingsModel::General:
                view.settingsPage = QStringLiteral("general");
                break;
            case views::SettingsModel::MyApp:
                view.settingsPage = QStringLiteral("myapp");
                break;
            case views::SettingsModel::Camera:
                view.settingsPage = QStringLiteral("camera");
                break;
        }
    }
    return statusJson(view);
}

int TrellanApp::run() {
    const int status = QCoreApplication::exec();
    // Nothing reaches the monitor once it is gone: the windows still signal as they close.
    // Only our own connections go; Qt's D-Bus layer keeps its watch on these objects.
    disconnect(&m_desktop, nullptr, this, nullptr);
    if (m_session) disconnect(m_session.get(), nullptr, this, nullptr);
    // Hidden windows draw nothing, so no frame is asked of the monitor while it stops.
    if (m_mainWindow) {
        disconnect(m_mainWindow, nullptr, this, nullptr);
        // The visibleChanged handler was disconnected just above, so the geometry is saved
        // explicitly before hiding.
        saveGeometry();
        m_mainWindow->hide();
    }
    if (m_nudgeWindow) m_nudgeWindow->hide();
    // The monitor stops first: its last totals are written before the windows go.
    m_runner.reset();
    // The new program must find neither the socket nor the store taken.
    m_ending.finish([this] {
        m_instance.close();
        m_recorder.reset();
    });
    // The event loop's exit code is returned unchanged after shutdown.
    return status;
}

}  // namespace trellan::shell

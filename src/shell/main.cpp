// trellan: the desktop program. The monitor runs on its own thread; this thread holds the
// windows, the tray and the desktop's services.

#include <sys/socket.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>

#include "monitor/camera/camera_device.h"
#include "monitor/camera/camera_list.h"
#include "monitor/monitor_runner.h"
#include "shell/notifications.h"
#include "shell/platform/display_server.h"
#include "shell/restart.h"
#include "shell/session_watch.h"
#include "shell/shell_desktop.h"
#include "shell/single_instance.h"
#include "store/autostart_entry.h"
#include "store/key_value_store.h"
#include "store/onboarding.h"
#include "store/recorder_lock.h"
#include "update/network_update_backend.h"
#include "update/update_config.h"
#include "views/models/camera_data_model.h"
#include "views/models/dashboard_model.h"
#include "views/models/monitor_model.h"
#include "views/models/nudge_model.h"
#include "views/models/onboarding_model.h"
#include "views/models/onboarding_motion_preference.h"
#include "views/items/render_backend.h"
#include "views/models/settings_model.h"
#include "views/items/theme_fonts.h"
#include "views/models/update_model.h"
#include "vision/face_landmarker.h"
#include "vision/pose_landmarker.h"

namespace {

using namespace trellan;

// SIGINT and SIGTERM end the program through its event loop, so the day's totals are
// written as on Quit.
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The product mark, as the window and tray icon: a white stroke and bar on a dark rounded
// square with a transparent margin, drawn on a 100 x 100 grid like the logo in the windows.
QIcon productIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double square = side * 0.875;
        const double margin = (side - square) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1C, 0x18, 0x15));
        p.drawRoundedRect(QRectF(margin, margin, square, square), square * 0.29, square * 0.29);
        const double glyph = square * 0.58;
        p.translate(margin + (square - glyph) / 2, margin + (square - glyph) / 2);
        p.scale(glyph / 100, glyph / 100);
        QPainterPath stroke(QPointF(37, 18));
        stroke.cubicTo(QPointF(26, 36), QPointF(50, 52), QPointF(37, 82));
        p.setPen(QPen(Qt::white, 12.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroke);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(56, 18, 13, 64), 6.5, 6.5);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

std::unique_ptr<update::UpdateBackend> makeUpdateService() {
    return update::makeBuiltInUpdateService([](std::string_view line) {
        qInfo().noquote() << "update:" << QString::fromUtf8(line.data(), qsizetype(line.size()));
    });
}

QQuickWindow* loadWindow(QQmlApplicationEngine& engine, const char* type,
                         const QVariantMap& properties) {
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/Trellan/%1.qml").arg(QLatin1String(type))));
    if (engine.rootObjects().isEmpty()) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
}

}  // namespace

int main(int argc, char** argv) {
    // Copied before Qt takes its own options out of argv: a restart passes them on too.
    shell::Relaunch relaunch{QString(), shell::argumentsOf(argc, argv)};
    // Answered before Qt looks for a display, so it works in a terminal without one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version" || argument == "-v") {
            std::printf("Trellan %s\n", TRELLAN_VERSION);
            return 0;
        }
    }
    shell::platform::pickPlatform(argc, argv);
    QApplication app(argc, argv);
    shell::platform::forgetPickedPlatform();
    relaunch.program = QCoreApplication::applicationFilePath();

    QApplication::setApplicationName("Trellan");
    QApplication::setApplicationVersion(TRELLAN_VERSION);
    // Desktops match the windows to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(kAppId.data(), static_cast<qsizetype>(kAppId.size())));
    // Closing the main window hides it; only Quit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    views::chooseRenderBackend();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Trellan, a posture coach: it watches you through the webcam, scores your posture "
        "against your own baseline and nudges you when it stays poor.");
    const QCommandLineOption help = parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption camera(
        "camera",
        "Use SPEC for this run instead of the chosen camera: a webcam (/dev/video0 or "
        "its /dev/v4l/by-id name), 'demo' for the demo video, or file:PATH.",
        "SPEC");
    parser.addOption(camera);
    const QCommandLineOption hidden(
        QString::fromLatin1(kStartHiddenArgument.substr(2).data(),
                            static_cast<qsizetype>(kStartHiddenArgument.size() - 2)),
        "Start in the tray without showing the window (as the login autostart does).");
    parser.addOption(hidden);
    // Not process(): it ends a usage error with status 1, and a usage error is 2, as with
    // trellan-cli.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "trellan: %s\n%s", qPrintable(parser.errorText()),
                     qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) parser.showHelp(0);
    // Which display server the windows are on, for whoever reads the log.
    qInfo().noquote() << "platform:" << QGuiApplication::platformName();

    auto storePath = defaultStorePath();
    if (!storePath) {
        std::fprintf(stderr, "trellan: %s\n", storePath.error().message.c_str());
        return 1;
    }
    const QString dataFolder = QString::fromStdString(storePath->parent_path().string());
    shell::SingleInstance instance(dataFolder);
    if (instance.askRunningToShow()) return 0;
    if (!instance.listen()) {
        std::fprintf(stderr, "trellan: cannot answer later launches (%s)\n",
                     qPrintable(instance.name()));
    }
    // The one recorder of the store while it runs (trellan-cli coach --store may hold it).
    auto recorder = RecorderLock::acquire(*storePath);
    if (!recorder) {
        std::fprintf(stderr, "trellan: %s\n", recorder.error().message.c_str());
        return 1;
    }
    quitOnSignals(app);
    shell::RestartRequest restart;

    auto opened = openStoreOrUnavailable(*storePath);
    if (opened.error) std::fprintf(stderr, "trellan: %s\n", opened.error->message.c_str());

    shell::Notifications notifications;
    views::NudgeModel nudgeModel;
    shell::ShellDesktop desktop(notifications, nudgeModel);
    std::unique_ptr<MonitorRunner> runner;
    // Commands and frames go to the runner, which exists before QML can use them.
    const auto send = [&runner](MonitorCommand c) {
        if (runner) runner->send(std::move(c));
    };
    const auto wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    views::MonitorModel monitorModel(
        send, [&runner] { return runner ? runner->newestFrame() : CameraFrame{}; });
    views::MonitorModel* model = &monitorModel;
    // Running on without a store keeps nothing: the user hears why and chooses to go on.
    if (opened.error) monitorModel.setStoreProblem(QString::fromStdString(opened.error->message));
    views::SettingsModel settingsModel(
        send, [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); },
        {QStringLiteral(TRELLAN_PRIVACY_URL), QStringLiteral(TRELLAN_TERMS_URL),
         QStringLiteral("mailto:" TRELLAN_SUPPORT_EMAIL)},
        QStringLiteral(TRELLAN_VERSION), wallClock);
    views::SettingsModel* settings = &settingsModel;
    // Updates: checks on their own schedule once onboarding is done; "Restart" ends this run
    // and starts the installed program again.
    std::unique_ptr<update::UpdateBackend> updateService = makeUpdateService();
    views::UpdateModel updateModel(
        *updateService, [&restart] { restart.restartApp(); },
        [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); },
        QString::fromStdString(update::downloadPage()));
    views::UpdateModel* updates = &updateModel;
    views::connectUpdateScreens(updateModel, monitorModel, settingsModel);
    views::DashboardModel dashboardModel(wallClock);
    views::DashboardModel* dashboard = &dashboardModel;
    // Reduced motion: the variable wins, else the desktop's setting, which may arrive later.
    views::MotionPreference motion(
        qEnvironmentVariableIsSet("TRELLAN_REDUCED_MOTION")
            ? std::optional<QString>(qEnvironmentVariable("TRELLAN_REDUCED_MOTION"))
            : std::nullopt,
        QDBusConnection::sessionBus());
    views::OnboardingModel onboardingModel(send, motion.reduced());
    views::OnboardingModel* onboarding = &onboardingModel;
    QObject::connect(&motion, &views::MotionPreference::reducedChanged, onboarding,
                     [&] { onboardingModel.setReducedMotion(motion.reduced()); });
    // Records of an import, written once the monitor has stopped; then the program restarts.
    std::optional<std::vector<StoredRecord>> pendingImport;
    views::CameraDataModel cameraDataModel({
        send,
        [] { return listWebcams(); },
        autostartEntryPath(),
        QCoreApplication::applicationFilePath().toStdString(),
        [path = *storePath]() -> Result<std::vector<StoredRecord>> {
            auto store = SqliteStore::open(path, StoreAccess::ReadOnly);
            if (!store) return unexpected(store.error());
            return (*store)->entries();
        },
        [&pendingImport, &restart](std::vector<StoredRecord> records) {
            pendingImport = std::move(records);
            restart.restartApp();
        },
        parser.isSet(camera) ? std::optional(parser.value(camera).toStdString()) : std::nullopt,
    });
    views::CameraDataModel* cameraData = &cameraDataModel;

    // Read before the monitor takes the store: a first run needs its window.
    const bool onboarded = isOnboardingDone(*opened.store);
    MonitorRunner::Options options;
    options.store = std::move(opened.store);
    options.cameras = systemCameraFactory();
    if (parser.isSet(camera)) options.cameraOverride = parser.value(camera).toStdString();
    options.poseLandmarkers = [](Delegate delegate) {
        vision::PoseLandmarkerOptions o;
        o.delegate = delegate;
        return vision::createPoseLandmarker(o);
    };
    options.faceLandmarkers = [](Delegate delegate) {
        vision::FaceLandmarkerOptions o;
        o.delegate = delegate;
        return vision::createFaceLandmarker(o);
    };
    options.desktop = &desktop;
    options.log = [](LogLevel level, std::string_view message) {
        const QString text =
            QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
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
    };
    // Snapshots come from the monitoring thread; the model takes them on this one.
    options.listener = [model, settings, dashboard, onboarding, cameraData,
                        updates](std::shared_ptr<const MonitorSnapshot> snapshot) {
        QMetaObject::invokeMethod(
            model,
            [model, settings, dashboard, onboarding, cameraData, updates,
             snapshot = std::move(snapshot)] {
                updates->setOnboardingDone(snapshot->onboardingDone);
                settings->setSettings(snapshot->settings);
                cameraData->setSettings(snapshot->settings);
                dashboard->setSnapshot(snapshot);
                onboarding->setSnapshot(snapshot);
                model->setSnapshot(snapshot);
            },
            Qt::QueuedConnection);
    };
    // The camera in use, named in the log whenever it changes (a pick on the settings page, a
    // camera unplugged): support and the tests read it there.
    options.listener = [listener = std::move(options.listener), camera = std::string()](
                           std::shared_ptr<const MonitorSnapshot> snapshot) mutable {
        if (!snapshot->cameraName.empty() && snapshot->cameraName != camera) {
            camera = snapshot->cameraName;
            qInfo().noquote() << "camera:" << QString::fromStdString(camera);
        }
        listener(std::move(snapshot));
    };
    options.events = [](const MonitorEvent& e) {
        if (const auto* s = std::get_if<StatusChanged>(&e)) {
            qInfo().noquote() << "monitor status:"
                              << QString::fromUtf8(monitorStatusName(s->status).data());
        }
    };
    runner = std::make_unique<MonitorRunner>(std::move(options));
    MonitorRunner* monitor = runner.get();
    monitorModel.setSnapshot(runner->snapshot());
    settingsModel.setSettings(runner->snapshot()->settings);
    cameraDataModel.setSettings(runner->snapshot()->settings);
    dashboardModel.setSnapshot(runner->snapshot());
    onboardingModel.setSnapshot(runner->snapshot());
    updateModel.setOnboardingDone(runner->snapshot()->onboardingDone);

    for (const QString& font : views::loadThemeFonts()) {
        qWarning().noquote() << "the font" << font << "could not be loaded";
    }
    QQmlApplicationEngine engine;
    QQuickWindow* mainWindow = loadWindow(engine, "MainWindow",
                                          {{"monitor", QVariant::fromValue(&monitorModel)},
                                           {"settings", QVariant::fromValue(&settingsModel)},
                                           {"dashboard", QVariant::fromValue(&dashboardModel)},
                                           {"onboarding", QVariant::fromValue(&onboardingModel)},
                                           {"cameraData", QVariant::fromValue(&cameraDataModel)},
                                           {"updates", QVariant::fromValue(&updateModel)}});
    QQuickWindow* nudgeWindow = loadWindow(engine, "NudgeWindow",
                                           {{"monitor", QVariant::fromValue(&monitorModel)},
                                            {"nudge", QVariant::fromValue(&nudgeModel)}});
    if (!mainWindow || !nudgeWindow) {
        std::fprintf(stderr, "trellan: the windows could not be created\n");
        return 1;
    }
    mainWindow->setIcon(productIcon());
    desktop.setWindows(mainWindow, nudgeWindow);
    QObject::connect(&desktop, &shell::ShellDesktop::mainWindowFocusChanged, &app,
                     [monitor](bool focused) { monitor->send(command::WindowFocus{focused}); });
    QObject::connect(&instance, &shell::SingleInstance::showRequested, &desktop,
                     &shell::ShellDesktop::showMainWindow);

    shell::SessionWatch session;
    QObject::connect(&session, &shell::SessionWatch::woke, &app,
                     [monitor] { monitor->send(command::Wake{}); });
    QObject::connect(&session, &shell::SessionWatch::locked, &app,
                     [monitor] { monitor->send(command::SessionLocked{}); });
    QObject::connect(&session, &shell::SessionWatch::unlocked, &app,
                     [monitor] { monitor->send(command::SessionUnlocked{}); });

    // The tray: a desktop without a tray host still runs the program; a second launch brings
    // the window back there.
    QSystemTrayIcon tray(productIcon());
    QMenu trayMenu;
    QAction* open = trayMenu.addAction("Open Trellan");
    trayMenu.addSeparator();
    QAction* quit = trayMenu.addAction("Quit Trellan");
    QObject::connect(open, &QAction::triggered, &desktop, &shell::ShellDesktop::showMainWindow);
    QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);
    tray.setToolTip("Trellan");
    tray.setContextMenu(&trayMenu);
    QObject::connect(&tray, &QSystemTrayIcon::activated, &desktop,
                     [&desktop](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) desktop.showMainWindow();
                     });
    tray.show();

    // An autostarted launch stays in the tray; the tray or a second launch shows the window.
    if (!startsHidden(parser.isSet(hidden), onboarded, QSystemTrayIcon::isSystemTrayAvailable()))
        mainWindow->show();
    const int status = app.exec();
    // Nothing reaches the monitor once it is gone: the windows still signal as they close.
    // Only our own connections go; Qt's D-Bus layer keeps its watch on these objects.
    QObject::disconnect(&desktop, nullptr, &app, nullptr);
    QObject::disconnect(&session, nullptr, &app, nullptr);
    // Hidden windows draw nothing, so no frame is asked of the monitor while it stops.
    mainWindow->hide();
    nudgeWindow->hide();
    // The monitor stops first: its last totals are written before the windows go.
    runner.reset();
    if (pendingImport) {
        // One transaction: all of the file's records or none; records it does not name stay.
        auto store = SqliteStore::open(*storePath);
        if (!store || !(*store)->setAll(*pendingImport)) {
            std::fprintf(stderr,
                         "trellan: the import could not be written to %s; nothing imported\n",
                         storePath->c_str());
        }
        // The imported records are read when the program starts again, with its window.
        relaunch.arguments.removeAll(QString::fromLatin1(
            kStartHiddenArgument.data(), static_cast<qsizetype>(kStartHiddenArgument.size())));
    }
    if (restart.requested()) {
        // The new program must find neither the socket nor the store taken.
        instance.close();
        { RecorderLock released = std::move(*recorder); }
        QString why;
        if (!shell::startRelaunch(relaunch, &why))
            std::fprintf(stderr, "trellan: could not start again: %s\n", qPrintable(why));
    }
    return status;
}

// trellan: the desktop program. The monitor runs on its own thread; this thread holds the
// windows, the tray and the desktop's services (TrellanApp).

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <string_view>

#include "shell/platform/autostart_entry.h"
#include "shell/platform/display_server.h"
#include "shell/restart.h"
#include "shell/single_instance.h"
#include "shell/trellan_app.h"
#include "store/key_value_store.h"
#include "store/recorder_lock.h"
#include "views/items/render_backend.h"

using namespace trellan;

namespace {

// --status: the running program's state, asked over its socket; no display needed.
int printStatus(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    auto storePath = defaultStorePath(StoreAccess::ReadOnly);
    if (!storePath) {
        std::fprintf(stderr, "trellan: %s\n", storePath.error().message.c_str());
        return 1;
    }
    const QString dataFolder = QString::fromStdString(storePath->parent_path().string());
    const auto answer = shell::SingleInstance(dataFolder).askRunningForStatus();
    if (!answer) {
        std::fprintf(stderr, "trellan: no Trellan is running for %s\n", qPrintable(dataFolder));
        return 1;
    }
    std::printf("%s\n", answer->constData());
    return 0;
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
        if (argument == "--status") return printStatus(argc, argv);
    }
    shell::platform::pickPlatform(argc, argv);
    QApplication app(argc, argv);
    shell::platform::forgetPickedPlatform();
    relaunch.program = QCoreApplication::applicationFilePath();

    QApplication::setApplicationName("Trellan");
    QApplication::setApplicationVersion(TRELLAN_VERSION);
    // Desktops match the windows to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(shell::kAppId.data(), static_cast<qsizetype>(shell::kAppId.size())));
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
        QString::fromLatin1(shell::kStartHiddenArgument.substr(2).data(),
                            static_cast<qsizetype>(shell::kStartHiddenArgument.size() - 2)),
        "Start in the tray without showing the window (as the login autostart does).");
    parser.addOption(hidden);
    // Answered above, before the display; listed for --help.
    parser.addOption({"status", "Print the running Trellan's state as one line of JSON, and end."});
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
    // A later launch shows the running program's window; its --camera goes along.
    if (parser.isSet(camera)) {
        if (instance.askRunningToUseCamera(parser.value(camera))) {
            std::printf("Trellan is running already: it now uses the camera %s.\n",
                        qPrintable(parser.value(camera)));
            return 0;
        }
    } else if (instance.askRunningToShow()) {
        return 0;
    }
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

    shell::AppOptions options;
    options.storePath = *storePath;
    if (parser.isSet(camera)) options.camera = parser.value(camera).toStdString();
    options.startHidden = parser.isSet(hidden);
    options.relaunch = std::move(relaunch);
    shell::TrellanApp trellan(std::move(options), instance, std::move(*recorder));
    if (!trellan.start()) return 1;
    return trellan.run();
}

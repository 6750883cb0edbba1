// trellan-cli update: the desktop program's update service from the command line, for
// installations without a desktop and for tests. Same endpoint, key and rules.

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "update/network_update_backend.h"
#include "update/progress.h"
#include "update/update_config.h"

namespace trellan::cli {

namespace {

using namespace trellan::update;

constexpr const char* kUsage =
    "usage: trellan-cli update check\n"
    "       trellan-cli update install\n"
    "\n"
    "check asks the update endpoint for the newest release and prints its version, or that\n"
    "this program is up to date (exit status 0; 1 when the check fails). install downloads\n"
    "a newer release, checks its signature, replaces this installation folder (through\n"
    "pkexec when the folder is not writable) and prints the download's progress; restart\n"
    "Trellan afterwards. Only a folder that a release unpacked is replaced: an installation\n"
    "owned by the system's package manager, or one made otherwise (cmake --install into a\n"
    "prefix), is not, and install names the download page instead (exit status 1). A release\n"
    "whose signature does not name the offered version and archive, or that is not newer,\n"
    "is refused.\n";

enum class Action { Check, Install };

void printLine(const std::string& line) {
    writeOut(line + "\n");
    std::fflush(stdout);
}

// Runs the event loop until `finish` is called; returns the status it was given.
class Session {
public:
    void finish(int status) {
        m_status = status;
        QCoreApplication::exit(status);
    }
    int run() {
        if (m_status < 0) QCoreApplication::exec();
        return m_status;
    }

private:
    int m_status = -1;
};

void install(NetworkUpdateService& service, const AvailableUpdate& update,
             const UpdateServiceConfig& config, Session& session) {
    auto progress = std::make_shared<DownloadProgress>();
    service.downloadAndInstall(
        update,
        [progress](const UpdateProgressEvent& event) {
            if (const auto percent = progress->onEvent(event))
                printLine("downloading: " + std::to_string(*percent) + "%");
        },
        [&session, &config, version = update.version](Result<void> result) {
            if (!result) {
                printError("update", "update install failed — " + result.error().message);
                session.finish(1);
                return;
            }
            printLine("installed Trellan " + version + " into " + config.installDir->string() +
                      "; restart Trellan to use it");
            session.finish(0);
        });
}

}  // namespace

int runUpdate(Args args) {
    std::string actionText;
    CLI::App app;
    app.add_option("ACTION", actionText)->required();
    if (auto exit = parseCommandLine(app, "update", kUsage, args)) return *exit;
    Action action = Action::Check;
    if (actionText == "install") {
        action = Action::Install;
    } else if (actionText != "check") {
        printError("update", "unknown action " + quotedName(actionText) + ": check or install");
        std::fputs(kUsage, stderr);
        return 2;
    }

    int argc = 1;
    char name[] = "trellan-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication qt(argc, argv);
    auto config = builtInUpdateConfig();
    if (!config) {
        printError("update", config.error().message);
        return 1;
    }
    NetworkUpdateService service(*config);
    if (action == Action::Install && !service.canInstall()) {
        std::string why = "this program does not run from an installation folder";
        if (config->installDir && service.installKind() == InstallKind::PackageManaged)
            why = config->installDir->string() + " is managed by the system's package manager";
        else if (config->installDir)
            why = config->installDir->string() +
                  " was not unpacked from a Trellan release, so it is not replaced";
        printError("update", why + "; download the new version from " + downloadPage());
        return 1;
    }

    Session session;
    service.check([&](Result<std::optional<AvailableUpdate>> result) {
        if (!result) {
            printError("update", "update check failed — " + result.error().message);
            session.finish(1);
            return;
        }
        if (!*result) {
            printLine("Trellan is up to date (" + config->currentVersion + ")");
            session.finish(0);
            return;
        }
        const AvailableUpdate& update = **result;
        printLine("Trellan " + update.version + " is available (this is " + update.currentVersion +
                  ")");
        if (action == Action::Check) {
            session.finish(0);
            return;
        }
        install(service, update, *config, session);
    });
    return finishOutput("update", session.run());
}

}  // namespace trellan::cli

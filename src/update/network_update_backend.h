#pragma once
// The update service over HTTPS (Qt Network): checks the update endpoint and downloads,
// verifies and installs a release. Lives on the thread that creates it (its event loop);
// verifying, unpacking and swapping run on a worker thread.

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "update/archive_file.h"
#include "update/install.h"
#include "update/update_backend.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace trellan::update {

// A release archive is a few hundred megabytes at most; more is refused while downloading.
inline constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;

struct UpdateServiceConfig {
    QUrl endpoint;               // the manifest's HTTPS address
    std::string publicKey;       // base64 of the minisign public key file
    std::string currentVersion;  // the running program's version
    std::string userAgent;       // names the update component and its version
    // The installation folder (absolute, links resolved), or none when the program does not
    // run from one (a build tree): it then cannot install itself.
    std::optional<std::filesystem::path> installDir;
    std::filesystem::path helper;  // the privileged helper, absolute
    std::filesystem::path pkexec = "/usr/bin/pkexec";
    std::filesystem::path dpkgInfoDir = "/var/lib/dpkg/info";
    std::filesystem::path scratchDir = "/tmp";
    QList<QSslCertificate> extraCaCertificates;  // trusted besides the system's
    std::uint64_t maxDownloadBytes = kMaxDownloadBytes;
    // A request that receives nothing for this long is given up, so a silent server cannot
    // hang a check or a download; a slow line that still delivers is never cut off.
    int inactivityTimeoutMs = 60'000;
    // Seams for tests: the installation's kind instead of classifyInstallation, and the
    // moves of the swap.
    std::optional<InstallKind> kind;
    SwapOperations swap;
    UpdateLog log;  // the check's log lines; none: not logged
};

class NetworkUpdateService final : public UpdateBackend {
public:
    explicit NetworkUpdateService(UpdateServiceConfig config);
    ~NetworkUpdateService() override;

    void check(CheckDone done) override;
    void downloadAndInstall(const AvailableUpdate& update, ProgressSink progress,
                            InstallDone done) override;
    bool canInstall() const override;

    // What the installation is, as decided at construction; none without an installation.
    std::optional<InstallKind> installKind() const { return m_kind; }

private:
    QNetworkRequest request(const QUrl& url, const char* accept) const;
    void install(std::shared_ptr<ArchiveFile> archive, const AvailableUpdate& update,
                 InstallDone done);

    UpdateServiceConfig m_config;
    std::optional<InstallKind> m_kind;
    // Receiver of every reply and result: nothing arrives after the service is gone.
    std::unique_ptr<QObject> m_context;
    QNetworkAccessManager* m_network = nullptr;  // owned by m_context
    QFuture<Result<void>> m_install;
    bool m_installing = false;
};

// Runs `argv` (program first, an absolute path) as a child process without a shell, its
// standard input read from `stdinPath`, and waits for it; fails unless it exits with 0, naming
// its exit status and the last lines it printed.
Result<void> runCommand(const std::vector<std::string>& argv, const std::string& stdinPath);

}  // namespace trellan::update

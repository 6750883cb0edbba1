/*
 * Builds the update service's configuration from values compiled into the program and wraps it in
 * an UpdateBackend. Only when honoursUpdateOverrides is true does environment() read anything, and
 * then only non-empty variables replace the built-in endpoint, key, pkexec or CA file.
 * makeBuiltInUpdateService calls builtInUpdateConfig, which finds the installation through
 * runningInstallation. A failed configuration becomes an UnconfiguredUpdates that answers every
 * call with the stored error.
 */
#include "update/update_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "update/privileged_update.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// Set only when the variable holds something: an empty one means "not set". A package or a
// release never reads them, so nothing in a user's environment can point it elsewhere.
std::optional<QString> environment(const char* name) {
    // The build check comes first, so a build without overrides never reads the variable at all.
    if (!honoursUpdateOverrides()) return std::nullopt;
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

}  // namespace

Result<fs::path> runningInstallation() {
    std::error_code ec;
    // On failure canonical yields an empty path, so the message then names an empty folder; a
    // program started through a symlink is judged by its real folder.
    const fs::path bin = fs::canonical(QCoreApplication::applicationDirPath().toStdString(), ec);
    if (ec || bin.filename() != "bin")
        return unexpected("install", "the program runs from " + bin.string() +
                                         ", not from the bin folder of an installation");
    const fs::path dir = bin.parent_path();
    // Any failure of the layout check is returned in place of the folder.
    TRY(checkInstallationLayout(dir));
    return dir;
}

Result<UpdateServiceConfig> builtInUpdateConfig() {
    UpdateServiceConfig config;
    config.endpoint =
        QUrl(environment("TRELLAN_UPDATE_ENDPOINT").value_or(TRELLAN_UPDATE_ENDPOINT));
    config.publicKey =
        environment("TRELLAN_UPDATE_PUBLIC_KEY").value_or(TRELLAN_UPDATE_PUBLIC_KEY).toStdString();
    config.currentVersion = TRELLAN_VERSION;
    config.userAgent = "trellan-updater/" TRELLAN_VERSION;
    // Running outside an installation is not an error here: installDir and helper keep their
    // defaults.
    if (auto dir = runningInstallation()) {
        config.installDir = *dir;
        config.helper = *dir / "lib/trellan/trellan-update-helper";
    }
    if (const auto pkexec = environment("TRELLAN_UPDATE_PKEXEC"))
        config.pkexec = pkexec->toStdString();
    std::error_code ec;
    // The error_code overload avoids an exception; any failure falls back to /tmp.
    config.scratchDir = fs::temp_directory_path(ec);
    if (ec) config.scratchDir = "/tmp";
    if (const auto caFile = environment("TRELLAN_UPDATE_CA_FILE")) {
        config.extraCaCertificates = QSslCertificate::fromPath(*caFile, QSsl::Pem);
        // A file that cannot be read and a file without PEM blocks both give an empty list, so
        // both fail here.
        if (config.extraCaCertificates.isEmpty())
            return unexpected("config", "TRELLAN_UPDATE_CA_FILE names " + caFile->toStdString() +
                                            ", which holds no PEM certificate");
    }
    return config;
}

std::string downloadPage() {
    return TRELLAN_DOWNLOAD_PAGE;
}

namespace {

class UnconfiguredUpdates final : public UpdateBackend {
public:
    explicit UnconfiguredUpdates(Error why) : m_why(std::move(why)) {}
    void check(CheckDone done) override {
        // singleShot(0) delivers the error from the event loop, so check returns at once and done
        // runs later, as the interface requires.
        QTimer::singleShot(0, [done = std::move(done), why = m_why] { done(unexpected(why)); });
    }
    void downloadAndInstall(const AvailableUpdate&, ProgressSink, InstallDone done) override {
        QTimer::singleShot(0, [done = std::move(done), why = m_why] { done(unexpected(why)); });
    }
    bool canInstall() const override { return false; }

private:
    Error m_why;
};

}  // namespace

std::unique_ptr<UpdateBackend> makeBuiltInUpdateService(UpdateLog log) {
    auto config = builtInUpdateConfig();
    // The error is kept and repeated on every check and install.
    if (!config) return std::make_unique<UnconfiguredUpdates>(config.error());
    config->log = std::move(log);
    return std::make_unique<NetworkUpdateService>(std::move(*config));
}

bool honoursUpdateOverrides() {
#ifdef TRELLAN_UPDATE_OVERRIDES
    return true;
#else
    return false;
#endif
}

}  // namespace trellan::update

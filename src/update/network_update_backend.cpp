/*
 * Implements the update service over Qt Network: check fetches the manifest from the HTTPS
 * endpoint and judges it with readCheckResponse. downloadAndInstall streams the release archive
 * into an ArchiveFile, then hands it to installRelease on a worker thread. Each reply's slots
 * share state through shared pointers and use m_context as receiver, so none runs once the service
 * is gone. Refusals are queued rather than called, so every callback arrives from the event loop.
 * m_installing admits one install at a time: set once the archive file exists, cleared when the
 * download fails or the worker's result is delivered.
 */
#include "update/network_update_backend.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include "update/release_install.h"

namespace trellan::update {
namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// Qt's own buffer for a download; unbounded by default, which holds the archive twice.
constexpr qint64 kReadBufferBytes = 1 << 20;

// Any 2xx counts, 204 included; readCheckResponse tells 204 apart as no update.
bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// Delivers `done` from the event loop, never from inside the call that was given it.
template <class F>
void later(QObject* context, F f) {
    // Queued on context's thread, so the functor runs after the current call has returned, even
    // for a refusal found at once.
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// One download's state, shared by its three slots; once error or failedStatus is set, later chunks
// are ignored.
struct Download {
    std::shared_ptr<ArchiveFile> file;
    bool started = false;
    std::optional<Error> error;
    std::optional<int> failedStatus;  // an error status, for which the body is not read
};

// The reply's status once its headers are in; none before.
std::optional<int> statusOf(QNetworkReply* reply) {
    // An invalid attribute means no response headers have arrived, for instance after a connection
    // or TLS failure.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    return status.toInt();
}

// Whole seconds, rounded down: 60000 ms reads "60 s", 1500 ms reads "1 s".
std::string silenceMessage(const QUrl& url, int timeoutMs) {
    return "the update server at " + url.host().toStdString() + " sent nothing for " +
           std::to_string(timeoutMs / 1000) + " s; giving up";
}

}  // namespace

NetworkUpdateService::NetworkUpdateService(UpdateServiceConfig config)
    : m_config(std::move(config)), m_context(std::make_unique<QObject>()) {
    // The system's proxy settings, as the rest of the desktop uses them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_network = new QNetworkAccessManager(m_context.get());
    // An inactivity limit, not a time limit: a large archive on a slow line still finishes.
    m_network->setTransferTimeout(m_config.inactivityTimeoutMs);
    // Without installDir, m_kind stays empty, so canInstall is false and downloadAndInstall
    // refuses; a configured kind takes the place of classifyInstallation.
    if (m_config.installDir) {
        m_kind = m_config.kind ? *m_config.kind
                               : classifyInstallation(*m_config.installDir, m_config.dpkgInfoDir);
        // What an update cut short by a crash left beside the folder.
        if (*m_kind == InstallKind::SelfContained) sweepUpdateLeftovers(*m_config.installDir);
    }
}

NetworkUpdateService::~NetworkUpdateService() {
    // The worker holds no reference to this object, but a swap must not be cut off midway
    // when the program quits.
    m_install.waitForFinished();
}

QNetworkRequest NetworkUpdateService::request(const QUrl& url, const char* accept) const {
    QNetworkRequest r(url);
    r.setRawHeader("Accept", accept);
    r.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(m_config.userAgent));
    r.setTransferTimeout(m_config.inactivityTimeoutMs);
    // Extra CA certificates go into a copy of the default TLS configuration only when some are
    // configured; otherwise the request keeps Qt's default.
    if (!m_config.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_config.extraCaCertificates);
        r.setSslConfiguration(ssl);
    }
    return r;
}

bool NetworkUpdateService::canInstall() const {
    return m_kind && isReplaceable(*m_kind);
}

void NetworkUpdateService::check(CheckDone done) {
    const QUrl url = m_config.endpoint;
    // Anything but a valid https URL is refused before any request, queued so done never runs
    // inside check.
    if (!url.isValid() || url.scheme() != "https") {
        later(m_context.get(), [done, url] {
            done(unexpected("config", "the update endpoint \"" + text(url.toString()) +
                                          "\" is not an HTTPS address"));
        });
        return;
    }
    QNetworkReply* reply = m_network->get(request(url, "application/json"));
    // Shared by the three slots below: the body so far, whether it passed the size bound, and the
    // first error status seen.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto failedStatus = std::make_shared<std::optional<int>>();
    // An error status is judged by its status alone: its body is never read, so a large one
    // cannot keep the check waiting.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, failedStatus] {
        const auto status = statusOf(reply);
        // Only the first error status is kept; abort ends the reply, which then emits finished.
        if (status && !isSuccess(*status) && !*failedStatus) {
            *failedStatus = *status;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, body, tooLarge, failedStatus] {
                         if (*failedStatus) return;
                         body->append(reply->readAll());
                         // Checked on the running total: at 1048577 bytes the reply is aborted and
                         // the body no longer grows.
                         if (static_cast<std::size_t>(body->size()) > kMaxManifestBytes) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::connect(
        reply, &QNetworkReply::finished, m_context.get(),
        [this, reply, body, tooLarge, failedStatus, done, url] {
            // deleteLater because the reply is still emitting finished; it stays readable until
            // control returns to the event loop.
            reply->deleteLater();
            // The aborts caused above are judged first, since they also end with
            // OperationCanceledError and would otherwise read as silence; an error status is
            // judged with an empty body.
            if (*failedStatus) {
                done(readCheckResponse(**failedStatus, {}, m_config.currentVersion, m_config.log));
                return;
            }
            if (!*tooLarge) body->append(reply->readAll());
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (*tooLarge) {
                done(unexpected("manifest", "the answer of the update endpoint is larger than " +
                                                std::to_string(kMaxManifestBytes) + " bytes"));
                return;
            }
            // A cancellation not caused by the slots above is taken as the inactivity timeout
            // ending the transfer.
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                const std::string message = silenceMessage(url, m_config.inactivityTimeoutMs);
                if (m_config.log) m_config.log(message);
                done(unexpected("network", message));
                return;
            }
            // No status means no HTTP answer at all, so Qt's error string says why.
            if (!status.isValid()) {
                const std::string message = "the update endpoint " + text(url.toString()) +
                                            " could not be reached: " + text(reply->errorString());
                if (m_config.log) m_config.log(message);
                done(unexpected("network", message));
                return;
            }
            done(readCheckResponse(status.toInt(),
                                   std::string_view(body->constData(), body->size()),
                                   m_config.currentVersion, m_config.log));
        });
}

void NetworkUpdateService::downloadAndInstall(const AvailableUpdate& update, ProgressSink progress,
                                              InstallDone done) {
    // Each refusal is queued like check's; error and done are copied into the queued functor.
    auto refuse = [&](Error error) {
        later(m_context.get(), [done, error] { done(unexpected(error)); });
    };
    if (!m_config.installDir)
        return refuse({"install", "this program does not run from an installation folder"});
    // m_kind is set whenever installDir is, so these dereferences rest on the check above.
    if (*m_kind == InstallKind::PackageManaged)
        return refuse({"package", m_config.installDir->string() +
                                      " belongs to the system's package manager; it is never "
                                      "replaced by the program itself"});
    if (*m_kind == InstallKind::Foreign)
        return refuse({"foreign", m_config.installDir->string() +
                                      " was not unpacked from a Trellan release; it is never "
                                      "replaced by the program itself"});
    // The flag is set only after the archive file exists, so every refusal leaves it unchanged.
    if (m_installing) return refuse({"busy", "an update is already being installed"});
    const QUrl url(QString::fromStdString(update.url));
    if (!url.isValid() || url.scheme() != "https")
        return refuse(
            {"download", "the release address \"" + update.url + "\" is not an HTTPS address"});
    // The archive goes to a file that vanishes with us: beside the installation when we may
    // write there, else the scratch folder.
    const std::filesystem::path parent = m_config.installDir->parent_path();
    // If the installation's parent refuses the file, the scratch folder is tried, and only the
    // second failure is reported.
    auto file = ArchiveFile::create(parent, m_config.maxDownloadBytes);
    if (!file) file = ArchiveFile::create(m_config.scratchDir, m_config.maxDownloadBytes);
    if (!file) return refuse(file.error());
    m_installing = true;

    QNetworkReply* reply = m_network->get(request(url, "application/octet-stream"));
    // Bounds what Qt buffers ahead of us: the body's only copy is the file.
    reply->setReadBufferSize(kReadBufferBytes);
    auto state = std::make_shared<Download>();
    state->file = std::make_shared<ArchiveFile>(std::move(*file));
    // Copied so the chunk lambda needs nothing from the service.
    const std::uint64_t limit = m_config.maxDownloadBytes;
    // The body of an error status is not the release: the reply ends at once, unread.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), [reply, state] {
        const auto status = statusOf(reply);
        if (status && !isSuccess(*status) && !state->failedStatus) {
            state->failedStatus = *status;
            reply->abort();
        }
    });
    // Chunks as the network delivers them.
    auto takeChunk = [reply, state, progress, limit] {
        const auto status = statusOf(reply);
        if (state->error || state->failedStatus || !status || !isSuccess(*status)) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        // On the first non-empty chunk the header's length is checked before any byte is written:
        // with the default limit a Content-Length of 1073741825 aborts. When parseContentLength
        // yields none, Started carries none.
        if (!state->started) {
            state->started = true;
            const auto length =
                parseContentLength(reply->rawHeader("Content-Length").toStdString());
            if (length && *length > limit) {
                state->error = Error{"download",
                                     "the release archive is " + std::to_string(*length) +
                                         " bytes, more than the limit of " + std::to_string(limit)};
                reply->abort();
                return;
            }
            if (progress) progress(Started{length});
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.constData());
        if (auto r = state->file->append({bytes, static_cast<std::size_t>(chunk.size())}); !r) {
            state->error = r.error();
            reply->abort();
            return;
        }
        // Progress carries this chunk's size, not a running total.
        if (progress) progress(Progress{static_cast<std::uint64_t>(chunk.size())});
    };
    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), takeChunk);
    QObject::connect(
        reply, &QNetworkReply::finished, m_context.get(),
        [this, reply, state, progress, done, takeChunk, update, url] {
            reply->deleteLater();
            // Drains bytes that arrived without a readyRead before finished.
            takeChunk();
            const auto status = statusOf(reply);
            Result<void> outcome;
            // Own errors come first, since their abort also ends with OperationCanceledError; then
            // an error status, then the inactivity timeout, then any other error or a missing
            // status.
            if (state->error) {
                outcome = unexpected(*state->error);
            } else if (state->failedStatus || (status && !isSuccess(*status))) {
                outcome = unexpected(
                    "download",
                    "Download request failed with status: " +
                        std::to_string(state->failedStatus.value_or(status.value_or(0))));
            } else if (reply->error() == QNetworkReply::OperationCanceledError) {
                outcome = unexpected("download", silenceMessage(url, m_config.inactivityTimeoutMs));
            } else if (reply->error() != QNetworkReply::NoError || !status) {
                outcome = unexpected("download", "the download of " + text(url.toString()) +
                                                     " failed: " + text(reply->errorString()));
            }
            // Cleared here only on failure; on success m_installing stays set until the worker's
            // result is delivered.
            if (!outcome) {
                m_installing = false;
                done(outcome);
                return;
            }
            if (progress) progress(Finished{});
            install(state->file, update, std::move(done));
        });
}

void NetworkUpdateService::install(std::shared_ptr<ArchiveFile> archive,
                                   const AvailableUpdate& update, InstallDone done) {
    // Built from copies on this thread; the worker lambda captures only copies and the shared
    // archive, never this.
    ReleaseInstall plan;
    plan.installDir = *m_config.installDir;
    plan.kind = *m_kind;
    plan.publicKey = m_config.publicKey;
    plan.currentVersion = m_config.currentVersion;
    plan.helper = m_config.helper;
    plan.pkexec = m_config.pkexec;
    plan.runPrivileged = runCommand;
    plan.swap = m_config.swap;
    const ReleaseClaim claim{update.version, update.url};
    const std::string signature = update.signature;

    // Connected before setFuture, so finished cannot be missed; its slot runs on the service's
    // thread, clears m_installing, then reports.
    auto* watcher = new QFutureWatcher<Result<void>>(m_context.get());
    QObject::connect(watcher, &QFutureWatcher<Result<void>>::finished, m_context.get(),
                     [this, watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         m_installing = false;
                         done(watcher->result());
                     });
    // Verifying, unpacking and moving take seconds: off the caller's thread.
    m_install = QtConcurrent::run([archive, signature, claim, plan = std::move(plan)] {
        return installRelease(*archive, signature, claim, plan);
    });
    watcher->setFuture(m_install);
}

Result<void> runCommand(const std::vector<std::string>& argv, const std::string& stdinPath) {
    if (argv.empty()) return unexpected("install", "no command to run");
    QProcess process;
    // No shell: the program and each argument are passed as given.
    process.setProgram(QString::fromStdString(argv.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    process.setArguments(arguments);
    // pkexec's text prompt talks to the controlling terminal, not to standard input.
    process.setStandardInputFile(QString::fromStdString(stdinPath));
    // Output and error are merged, so the tail kept below holds both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // Waits without a time limit, for the start and the end alike.
    if (!process.waitForStarted(-1))
        return unexpected("install",
                          "could not start " + argv.front() + ": " + text(process.errorString()));
    process.waitForFinished(-1);
    QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The last lines say why; a chatty child must not fill the message.
    if (output.size() > 500) output = output.right(500);
    // A crash is judged before the exit code, which carries no meaning then.
    if (process.exitStatus() != QProcess::NormalExit)
        return unexpected("install", argv.front() + " ended abnormally");
    if (process.exitCode() != 0)
        return unexpected("install", argv.front() + " exited with status " +
                                         std::to_string(process.exitCode()) +
                                         (output.isEmpty() ? "" : ": " + text(output)));
    return {};
}

}  // namespace trellan::update

/*
 * Implements the update service over Qt networking. check fetches the manifest from the configured
 * HTTPS endpoint. downloadAndInstall streams the release archive into memory under a byte limit,
 * then install hands it to installRelease on a worker thread. Results are delivered through
 * handlers that run in the event loop of m_context's thread; m_context also owns the network
 * manager and the future watcher. m_installing is set once a download is accepted and cleared on
 * each download failure or install result, so only one install runs at a time, and the destructor
 * waits for the worker.
 */
#include "shell/update/network_update_backend.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include "shell/update/release_install.h"

namespace trellan::update {
namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// Only 2xx statuses count as success; 1xx, 3xx, 4xx and 5xx are all failures.
bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// Delivers `done` from the event loop, never from inside the call that was given it.
template <class F>
void later(QObject* context, F f) {
    // Queues the call on the context's thread. Qt drops it if the context is destroyed before it
    // runs.
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// State shared through a shared_ptr by the readyRead and finished handlers of one download.
// `started` marks that the first accepted chunk was seen, and `error` holds a size-limit failure.
struct Download {
    std::vector<std::uint8_t> body;
    bool started = false;
    std::optional<Error> error;
};

}  // namespace

NetworkUpdateService::NetworkUpdateService(UpdateServiceConfig config)
    : m_config(std::move(config)), m_context(std::make_unique<QObject>()) {
    // The system's proxy settings, as the rest of the desktop uses them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Parented to m_context, so it is destroyed with that object.
    m_network = new QNetworkAccessManager(m_context.get());
    // No time limit: a large archive on a slow line must be able to finish.
    m_network->setTransferTimeout(0);
    // Without installDir m_kind stays empty and canInstall is false. A kind given in the config
    // takes precedence over classification.
    if (m_config.installDir)
        m_kind = m_config.kind ? *m_config.kind
                               : classifyInstallation(*m_config.installDir, m_config.dpkgInfoDir);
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
    // The per-request timeout is disabled too, matching the manager's setting.
    r.setTransferTimeout(0);
    // Extra CA certificates go into a copy of the default TLS configuration, and only when some
    // are configured.
    if (!m_config.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_config.extraCaCertificates);
        r.setSslConfiguration(ssl);
    }
    return r;
}

bool NetworkUpdateService::canInstall() const {
    // Both SelfContained and NotWritable are installable; the latter goes through the helper.
    return m_kind && *m_kind != InstallKind::PackageManaged;
}

void NetworkUpdateService::check(CheckDone done) {
    const QUrl url = m_config.endpoint;
    if (!url.isValid() || url.scheme() != "https") {
        // Even a bad endpoint is reported through later, so `done` never runs inside check.
        later(m_context.get(), [done, url] {
            done(unexpected("config", "the update endpoint \"" + text(url.toString()) +
                                          "\" is not an HTTPS address"));
        });
        return;
    }
    QNetworkReply* reply = m_network->get(request(url, "application/json"));
    // The body and the flag are shared_ptrs because both handlers outlive this call.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // This handler uses the reply as its context, so it goes away with the reply. Aborting once
    // the limit is passed makes the reply emit finished.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
        body->append(reply->readAll());
        if (static_cast<std::size_t>(body->size()) > kMaxManifestBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::finished, m_context.get(), [this, reply, body, tooLarge, done, url] {
            reply->deleteLater();
            // Picks up data still buffered when finished fires, unless the reply was aborted.
            if (!*tooLarge) body->append(reply->readAll());
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The size error is checked first, because an abort also leaves the status missing and
            // would otherwise be reported as unreachable.
            if (*tooLarge) {
                done(unexpected("manifest", "the answer of the update endpoint is larger than " +
                                                std::to_string(kMaxManifestBytes) + " bytes"));
                return;
            }
            // No status means no HTTP answer arrived at all, for example a DNS, TLS or connection
            // failure.
            if (!status.isValid()) {
                const std::string message = "the update endpoint " + text(url.toString()) +
                                            " could not be reached: " + text(reply->errorString());
                if (m_config.log) m_config.log(message);
                done(unexpected("network", message));
                return;
            }
            // Every HTTP status, not only 2xx, goes with its body to readCheckResponse.
            done(readCheckResponse(status.toInt(),
                                   std::string_view(body->constData(), body->size()),
                                   m_config.currentVersion, m_config.log));
        });
}

void NetworkUpdateService::downloadAndInstall(const AvailableUpdate& update, ProgressSink progress,
                                              InstallDone done) {
    // done and the error are copied into the queued call. Capturing by reference is fine because
    // refuse runs before this function returns.
    auto refuse = [&](Error error) {
        later(m_context.get(), [done, error] { done(unexpected(error)); });
    };
    if (!m_config.installDir)
        return refuse({"install", "this program does not run from an installation folder"});
    if (!canInstall())
        return refuse({"package", m_config.installDir->string() +
                                      " belongs to the system's package manager; it is never "
                                      "replaced by the program itself"});
    // Every refusal before this point leaves m_installing untouched, so it does not block a later
    // attempt.
    if (m_installing) return refuse({"busy", "an update is already being installed"});
    const QUrl url(QString::fromStdString(update.url));
    if (!url.isValid() || url.scheme() != "https")
        return refuse(
            {"download", "the release address \"" + update.url + "\" is not an HTTPS address"});
    // Set before the request is sent, so a second call while this download runs is refused as
    // "busy".
    m_installing = true;

    QNetworkReply* reply = m_network->get(request(url, "application/octet-stream"));
    auto state = std::make_shared<Download>();
    const std::uint64_t limit = m_config.maxDownloadBytes;
    // Chunks as the network delivers them; the body of an error status is not the release.
    auto takeChunk = [reply, state, progress, limit] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Data from a non-2xx answer is left unread and never enters the archive.
        if (state->error || !status.isValid() || !isSuccess(status.toInt())) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        if (!state->started) {
            state->started = true;
            // Content-Length is checked once, at the first chunk. With a limit of 100 MB and a
            // declared 150 MB, the download is aborted before anything is stored; otherwise the
            // declared size is reserved.
            const auto length =
                parseContentLength(reply->rawHeader("Content-Length").toStdString());
            if (length && *length > limit) {
                state->error = Error{"download",
                                     "the release archive is " + std::to_string(*length) +
                                         " bytes, more than the limit of " + std::to_string(limit)};
                reply->abort();
                return;
            }
            if (length) state->body.reserve(static_cast<std::size_t>(*length));
            if (progress) progress(Started{length});
        }
        // The running total is checked on every chunk, whether Content-Length is absent or wrong.
        // With 90 bytes held, a 20-byte chunk and a limit of 100, 110 exceeds the limit and the
        // download aborts.
        if (state->body.size() + static_cast<std::size_t>(chunk.size()) > limit) {
            state->error = Error{"download", "the release archive is larger than the limit of " +
                                                 std::to_string(limit) + " bytes"};
            reply->abort();
            return;
        }
        state->body.insert(state->body.end(), chunk.begin(), chunk.end());
        // Reports this chunk's size, not the running total.
        if (progress) progress(Progress{static_cast<std::uint64_t>(chunk.size())});
    };
    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), takeChunk);
    QObject::connect(
        reply, &QNetworkReply::finished, m_context.get(),
        [this, reply, state, progress, done, takeChunk, signature = update.signature, url] {
            reply->deleteLater();
            // Takes the data still pending when finished fires.
            takeChunk();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            Result<void> outcome;
            // A limit error comes first because the abort also sets a reply error. Next comes a
            // non-2xx status, and last a transport error or a missing status.
            if (state->error) {
                outcome = unexpected(*state->error);
            } else if (status.isValid() && !isSuccess(status.toInt())) {
                outcome = unexpected("download", "Download request failed with status: " +
                                                     std::to_string(status.toInt()));
            } else if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
                outcome = unexpected("download", "the download of " + text(url.toString()) +
                                                     " failed: " + text(reply->errorString()));
            }
            // outcome stays a success value when none of the branches above set an error.
            if (!outcome) {
                m_installing = false;
                done(outcome);
                return;
            }
            if (progress) progress(Finished{});
            install(std::move(state->body), signature, std::move(done));
        });
}

void NetworkUpdateService::install(std::vector<std::uint8_t> archive, std::string signature,
                                   InstallDone done) {
    // The plan copies everything the worker needs, so installRelease reads nothing from this
    // object while it runs.
    ReleaseInstall plan;
    plan.installDir = *m_config.installDir;
    plan.kind = *m_kind;
    plan.publicKey = m_config.publicKey;
    plan.helper = m_config.helper;
    plan.scratchDir = m_config.scratchDir;
    plan.runPrivileged = runCommand;
    plan.rename = m_config.rename;

    // The watcher is parented to m_context, so its finished handler runs on m_context's thread;
    // the handler then deletes the watcher.
    auto* watcher = new QFutureWatcher<Result<void>>(m_context.get());
    QObject::connect(watcher, &QFutureWatcher<Result<void>>::finished, m_context.get(),
                     [this, watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         m_installing = false;
                         done(watcher->result());
                     });
    // Verifying, unpacking and moving take seconds: off the caller's thread.
    m_install = QtConcurrent::run(
        [archive = std::move(archive), signature = std::move(signature), plan = std::move(plan)] {
            return installRelease(archive, signature, plan);
        });
    watcher->setFuture(m_install);
}

// Blocks until the child exits; ReleaseInstall calls it through runPrivileged. argv[0] is the
// program and the rest are passed as arguments directly, not through a shell.
Result<void> runCommand(const std::vector<std::string>& argv) {
    if (argv.empty()) return unexpected("install", "no command to run");
    QProcess process;
    process.setProgram(QString::fromStdString(argv.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    process.setArguments(arguments);
    // The terminal stays the child's, so a text password prompt works from trellan-cli.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // -1 waits without a time limit, since a password prompt can take any time.
    if (!process.waitForStarted(-1))
        return unexpected("install",
                          "could not start " + argv.front() + ": " + text(process.errorString()));
    process.waitForFinished(-1);
    // stdout and stderr are merged and read once the child has exited.
    QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The last lines say why; a chatty child must not fill the message.
    if (output.size() > 500) output = output.right(500);
    // A crash or a kill by a signal is reported before the exit code is looked at.
    if (process.exitStatus() != QProcess::NormalExit)
        return unexpected("install", argv.front() + " ended abnormally");
    if (process.exitCode() != 0)
        return unexpected("install", argv.front() + " exited with status " +
                                         std::to_string(process.exitCode()) +
                                         (output.isEmpty() ? "" : ": " + text(output)));
    return {};
}

}  // namespace trellan::update

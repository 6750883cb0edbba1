/*
 * Drives NetworkUpdateService against a local HTTPS server with its own certificate: checking the
 * update endpoint, downloading a signed release, verifying it and swapping it into an installation
 * folder provided by InstallationFixture. The check and install helpers start the asynchronous
 * call, require that nothing has been delivered yet, then run a QEventLoop until the completion
 * callback quits it. So every answer is observed arriving later through the event loop. publish
 * signs an archive, serves it at a fixed path and returns the AvailableUpdate a check would have
 * produced. Each test then inspects the result, the recorded progress events, the server's request
 * log and the files left on disk.
 */
#include "shell/update/network_update_backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <random>
#include <sstream>

#include "https_test_server.h"
#include "minisign_signer.h"
#include "release_fixture.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

using testing::Answer;
using testing::HttpsTestServer;
using testing::readFile;
using testing::writeFile;

// Function-local statics give one QCoreApplication for the whole process, created on first use;
// argc and argv are static because Qt keeps referring to them for the application's lifetime.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "network_update_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray bytes(const std::vector<std::uint8_t>& v) {
    // Reinterprets the bytes as chars and copies them into a QByteArray of the same length.
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A release large enough to arrive in several chunks: random bytes do not compress.
std::vector<std::uint8_t> largeRelease() {
    std::string noise(3 << 20, '\0');
    // A fixed seed makes the 3 MiB of noise identical on every run while staying incompressible.
    std::mt19937 random(7);
    for (auto& c : noise) c = static_cast<char>(random());
    return testing::makeRelease({{"bin/trellan-cli", "new"}, {"share/trellan/noise", noise}});
}

// What a download reported, and on which thread.
struct Recorded {
    std::vector<UpdateProgressEvent> events;
    // Becomes true if any progress or completion callback ran on a thread other than the one that
    // started the download.
    bool offThread = false;
    // Empty until the completion callback runs; the progress callback uses it to detect events
    // delivered after the end.
    std::optional<Result<void>> result;
};

class NetworkUpdate : public testing::InstallationFixture {
protected:
    // Before any fixture exists: the server needs the application object.
    static void SetUpTestSuite() { application(); }
    void SetUp() override {
        InstallationFixture::SetUp();
        // The server is a member, so it already exists here; it fails only when it could not make
        // its certificate.
        ASSERT_TRUE(m_server.ok()) << "openssl could not make the test certificate";
    }

    UpdateServiceConfig config() const {
        UpdateServiceConfig c;
        c.endpoint = QUrl(m_server.url("/latest.json"));
        c.publicKey = m_signer.publicKeyText();
        c.currentVersion = "0.6.0";
        c.userAgent = "trellan-updater/0.6.0";
        c.installDir = installDir();
        c.helper = TRELLAN_UPDATE_HELPER;
        // This folder is never created, so no package list can mark the installation as
        // package-managed; the scratch folder is where downloads go and is checked to be empty
        // after a failure.
        c.dpkgInfoDir = m_root / "no-dpkg";
        c.scratchDir = workDir();
        // The server's self-made certificate is trusted only through this list; clearing it makes
        // the TLS handshake fail.
        c.extraCaCertificates = {m_server.certificate()};
        return c;
    }

    Result<std::optional<AvailableUpdate>> check(NetworkUpdateService& service) {
        std::optional<Result<std::optional<AvailableUpdate>>> out;
        QEventLoop loop;
        service.check([&](Result<std::optional<AvailableUpdate>> r) {
            out = std::move(r);
            loop.quit();
        });
        // The answer always comes later, from the event loop.
        EXPECT_FALSE(out.has_value());
        // If the callback had already run, quit would have come before exec and the loop would
        // wait forever; the EXPECT above reports that case and this guard keeps the test from
        // hanging.
        if (!out) loop.exec();
        return std::move(*out);
    }

    Recorded install(NetworkUpdateService& service, const AvailableUpdate& update) {
        Recorded rec;
        QEventLoop loop;
        QThread* const caller = QThread::currentThread();
        service.downloadAndInstall(
            update,
            [&](const UpdateProgressEvent& e) {
                // The |= keeps a single off-thread call recorded even if later calls run on the
                // caller's thread.
                rec.offThread |= QThread::currentThread() != caller;
                EXPECT_FALSE(rec.result.has_value()) << "an event after the end";
                rec.events.push_back(e);
            },
            [&](Result<void> r) {
                rec.offThread |= QThread::currentThread() != caller;
                rec.result = std::move(r);
                loop.quit();
            });
        EXPECT_FALSE(rec.result.has_value());
        if (!rec.result) loop.exec();
        return rec;
    }

    // A manifest for `archive` served with it, and the update a check finds in it.
    AvailableUpdate publish(const std::vector<std::uint8_t>& archive, Answer answer = {},
                            const testing::Signer* signer = nullptr) {
        const std::string signature =
            (signer ? *signer : m_signer)
                .signatureText(std::string(archive.begin(), archive.end()), true);
        // Whatever body the caller gave is replaced by the archive, so callers only choose the
        // status and whether a length is sent.
        answer.body = bytes(archive);
        m_server.answer("/trellan-0.7.0.tar.gz", answer);
        AvailableUpdate u;
        u.currentVersion = "0.6.0";
        u.version = "0.7.0";
        u.url = m_server.url("/trellan-0.7.0.tar.gz").toStdString();
        // The update is built directly rather than taken from a check, so download tests do not
        // depend on the endpoint's answer.
        u.signature = signature;
        return u;
    }

    HttpsTestServer m_server;
    testing::Signer m_signer;
};

QByteArray manifest(const char* version, const char* target = "linux-x86_64") {
    // A manifest with a single platform entry whose url and signature are fixed; the check is
    // expected to report this url, not the server's.
    return QByteArray("{\"version\":\"") + version + "\",\"notes\":\"n\",\"platforms\":{\"" +
           target + "\":{\"url\":\"https://127.0.0.1/a.tar.gz\",\"signature\":\"c2ln\"}}}";
}

TEST_F(NetworkUpdate, CheckJudgesEachAnswerOfTheEndpoint) {
    struct Case {
        const char* name;
        Answer answer;
        const char* version;  // the update found; nullptr: none
        const char* error;    // start of the failure; nullptr: none
    };
    // The expectations: 204 means no update and no error. Any non-200 status fails even with a
    // valid manifest body. A leading "v" on the same version is not newer. 0.6.1-beta.1 counts as
    // newer than 0.6.0. A manifest without an entry for linux-x86_64 is an error.
    const Case cases[] = {
        {"no content", {204, ""}, nullptr, nullptr},
        {"server error",
         {500, "oops"},
         nullptr,
         "Could not fetch a valid release JSON from the remote"},
        {"not found",
         {404, manifest("0.7.0")},
         nullptr,
         "Could not fetch a valid release JSON from the remote"},
        {"not JSON", {200, "<html>"}, nullptr, "failed to deserialize update response: "},
        {"no version",
         {200, "{\"notes\":\"x\"}"},
         nullptr,
         "failed to deserialize update response: "},
        {"same version with a v", {200, manifest("v0.6.0")}, nullptr, nullptr},
        {"older", {200, manifest("0.5.9")}, nullptr, nullptr},
        {"pre-release of the next patch", {200, manifest("0.6.1-beta.1")}, "0.6.1-beta.1", nullptr},
        {"newer without a length", {200, manifest("0.7.0"), false}, "0.7.0", nullptr},
        {"newer for another target only",
         {200, manifest("0.7.0", "darwin-x86_64")},
         nullptr,
         "the `platforms` object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same server serves every case; only the answer for the endpoint path is replaced.
        m_server.answer("/latest.json", c.answer);
        std::vector<std::string> logged;
        auto cfg = config();
        cfg.log = [&](std::string_view line) { logged.emplace_back(line); };
        // A fresh service per case, so each log capture and result belongs to that case alone.
        NetworkUpdateService service(cfg);
        const auto r = check(service);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->has_value(), c.version != nullptr);
        if (c.version) {
            EXPECT_EQ((*r)->version, c.version);
            EXPECT_EQ((*r)->url, "https://127.0.0.1/a.tar.gz");
        }
        if (c.answer.status == 204) {
            EXPECT_EQ(logged, std::vector<std::string>{"update endpoint returned 204 No Content"});
        }
    }
    ASSERT_FALSE(m_server.requests().isEmpty());
    // Runs after all cases: every request the server saw went to the endpoint with the JSON accept
    // header and the configured user agent.
    for (const auto& request : m_server.requests()) {
        EXPECT_EQ(request.path, "/latest.json");
        EXPECT_EQ(request.headers.value("accept"), "application/json");
        EXPECT_EQ(request.headers.value("user-agent"), "trellan-updater/0.6.0");
    }
}

TEST_F(NetworkUpdate, CheckFailsWhenTheEndpointCannotBeReachedOrTrusted) {
    struct Case {
        const char* name;
        bool trustServer;
        bool closed;
        const char* scheme;
        const char* code;
    };
    const Case cases[] = {
        {"certificate not trusted", false, false, "https", "network"},
        {"nobody listening", true, true, "https", "network"},
        {"plain HTTP", true, false, "http", "config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.answer("/latest.json", {200, manifest("0.7.0")});
        auto cfg = config();
        // Without the extra certificate the server's certificate is not trusted, so the check must
        // fail as a network error.
        if (!c.trustServer) cfg.extraCaCertificates.clear();
        // With "http" the check is expected to fail as a configuration error, not a network one.
        cfg.endpoint.setScheme(c.scheme);
        if (c.closed) {
            // A port that was free a moment ago.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            cfg.endpoint.setPort(probe.serverPort());
        }
        NetworkUpdateService service(cfg);
        const auto r = check(service);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

TEST_F(NetworkUpdate, DownloadInstallsAVerifiedReleaseReportingEveryChunkInOrder) {
    const auto archive = largeRelease();
    // Runs twice so that progress reporting is checked both when the total size is announced and
    // when it is unknown.
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "without Content-Length");
        // Restores the old program each round, since the previous round replaced it with "new".
        writeFile(installDir() / "bin/trellan-cli", "old");
        NetworkUpdateService service(config());
        EXPECT_TRUE(service.canInstall());
        const auto update = publish(archive, {200, {}, withLength});
        const Recorded rec = install(service, update);
        ASSERT_TRUE(rec.result && *rec.result) << rec.result->error().message;
        EXPECT_FALSE(rec.offThread);
        EXPECT_EQ(installed(), "new");
        // Nothing but the installation folder is left beside it: no moved-aside old copy and no
        // unpacked new one.
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});

        // At least three events: Started, one or more Progress, and Finished.
        ASSERT_GE(rec.events.size(), 3u);
        const auto* started = std::get_if<Started>(&rec.events.front());
        ASSERT_NE(started, nullptr);
        if (withLength)
            EXPECT_EQ(started->contentLength, archive.size());
        else
            EXPECT_EQ(started->contentLength, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<Finished>(rec.events.back()));
        std::uint64_t received = 0;
        // Every event between the first and the last must be Progress with a non-empty chunk. The
        // chunk lengths must add up to the archive size, for example 3 MiB of noise plus the small
        // program file.
        for (std::size_t i = 1; i + 1 < rec.events.size(); ++i) {
            const auto* p = std::get_if<Progress>(&rec.events[i]);
            ASSERT_NE(p, nullptr) << "event " << i;
            EXPECT_GT(p->chunkLength, 0u);
            received += p->chunkLength;
        }
        EXPECT_EQ(received, archive.size());
        EXPECT_GT(rec.events.size(), 3u) << "the body should come in several chunks";
        // The last request the server saw is the archive download, which asks for a binary body.
        EXPECT_EQ(m_server.requests().back().headers.value("accept"), "application/octet-stream");
        EXPECT_EQ(m_server.requests().back().headers.value("user-agent"), "trellan-updater/0.6.0");
    }
}

TEST_F(NetworkUpdate, AFailedDownloadOrSignatureInstallsNothing) {
    const auto archive = testing::newRelease();
    const testing::Signer other;
    struct Case {
        const char* name;
        Answer answer;
        const testing::Signer* signer;
        std::uint64_t limit;
        const char* code;
        const char* message;
    };
    // With a limit of 100 bytes the archive is refused on the announced length when one is sent,
    // and while streaming when none is. The signature case has an empty message, which find
    // matches at position 0, so only its code is checked.
    const Case cases[] = {
        {"not found",
         {404},
         nullptr,
         kMaxDownloadBytes,
         "download",
         "Download request failed with status: 404"},
        {"server error",
         {503},
         nullptr,
         kMaxDownloadBytes,
         "download",
         "Download request failed with status: 503"},
        {"signed with another key", {200}, &other, kMaxDownloadBytes, "signature", ""},
        {"announced larger than the limit",
         {200},
         nullptr,
         100,
         "download",
         "more than the limit of 100"},
        {"larger than the limit, no length",
         {200, {}, false},
         nullptr,
         100,
         "download",
         "larger than the limit of 100 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.maxDownloadBytes = c.limit;
        NetworkUpdateService service(cfg);
        auto update = publish(archive, c.answer, c.signer);
        const Recorded rec = install(service, update);
        ASSERT_TRUE(rec.result);
        ASSERT_FALSE(*rec.result);
        EXPECT_EQ(rec.result->error().code, c.code) << rec.result->error().message;
        EXPECT_NE(rec.result->error().message.find(c.message), std::string::npos)
            << rec.result->error().message;
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        // A failed download or verification must leave nothing in the scratch folder.
        EXPECT_TRUE(fs::is_empty(workDir()));
        // An error page is not the release: no progress from its body.
        if (c.answer.status != 200) {
            EXPECT_TRUE(rec.events.empty());
        }
    }
}

TEST_F(NetworkUpdate, AMoveFailureInTheMiddleLeavesTheOldInstallationWorking) {
    auto cfg = config();
    int calls = 0;
    cfg.rename = [&calls](const fs::path& from, const fs::path& to) {
        // The second rename, moving the new folder into place, fails; every other rename goes
        // through.
        return ++calls == 2 ? std::make_error_code(std::errc::io_error) : renamePath(from, to);
    };
    NetworkUpdateService service(cfg);
    const Recorded rec = install(service, publish(testing::newRelease()));
    ASSERT_TRUE(rec.result);
    ASSERT_FALSE(*rec.result);
    EXPECT_EQ(rec.result->error().code, "install");
    EXPECT_EQ(installed(), "old");
    // The failed move is undone: the old program is installed and nothing is left beside it.
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
}

// A stand-in pkexec first on PATH records its arguments and runs the real helper (the tests
// run as root, so no password is asked); one that exits 126 is a cancelled prompt.
TEST_F(NetworkUpdate, AFolderItMayNotWriteGoesThroughPkexecAndTheHelper) {
    struct Case {
        const char* name;
        const char* pkexec;
        bool installs;
    };
    const Case cases[] = {
        {"authorised", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\nexec \"$@\"\n", true},
        {"prompt cancelled", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\nexit 126\n", false},
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(installDir() / "bin/trellan-cli", "old");
        const fs::path tools = m_root / "tools";
        writeFile(tools / "pkexec", c.pkexec);
        // owner_all makes the script executable by its owner, the user the tests run as.
        fs::permissions(tools / "pkexec", fs::perms::owner_all);
        // Putting the tools folder first on PATH makes the service find this pkexec before any
        // other.
        qputenv("PATH", QByteArray::fromStdString(tools.string()) + ":" + path);
        auto cfg = config();
        // Forces the not-writable path even though the folder is writable here, so the swap goes
        // through pkexec.
        cfg.kind = InstallKind::NotWritable;
        NetworkUpdateService service(cfg);
        EXPECT_TRUE(service.canInstall());
        const Recorded rec = install(service, publish(testing::newRelease()));
        // PATH is restored before any ASSERT, since a failing ASSERT returns from the test and
        // would otherwise leave it changed.
        qputenv("PATH", path);
        ASSERT_TRUE(rec.result);
        EXPECT_EQ(bool(*rec.result), c.installs)
            << (*rec.result ? "" : rec.result->error().message);
        if (!c.installs) {
            // rfind at position 0 returning 0 means the message starts with this text.
            EXPECT_EQ(rec.result->error().message.rfind("Failed to move the new app into place", 0),
                      0u);
        }
        EXPECT_EQ(installed(), c.installs ? "new" : "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});

        std::vector<std::string> argv;
        std::istringstream lines(readFile(tools / "pkexec.argv"));
        for (std::string line; std::getline(lines, line);) argv.push_back(line);
        // The script records only "$@", so pkexec's own name is absent: the helper path plus two
        // option and value pairs make five lines.
        ASSERT_EQ(argv.size(), 5u);
        EXPECT_EQ(argv[0], TRELLAN_UPDATE_HELPER);
        EXPECT_EQ(argv[1], "--install-dir");
        EXPECT_EQ(argv[2], installDir().string());
        EXPECT_EQ(argv[3], "--new-dir");
        // The new folder lives in the scratch area under a path the test does not fix; only its
        // last component is checked.
        EXPECT_EQ(fs::path(argv[4]).filename(), "trellan");
        // Removes the script and its recorded arguments so the next case starts without them.
        fs::remove_all(tools);
    }
}

TEST_F(NetworkUpdate, APackageManagedInstallationIsNeverReplaced) {
    auto cfg = config();
    // A list naming a file inside the installation makes it package-managed.
    writeFile(cfg.dpkgInfoDir / "trellan.list", (installDir() / "bin/trellan-cli").string() + "\n");
    NetworkUpdateService service(cfg);
    EXPECT_FALSE(service.canInstall());
    const Recorded rec = install(service, publish(testing::newRelease()));
    ASSERT_TRUE(rec.result);
    ASSERT_FALSE(*rec.result);
    EXPECT_EQ(rec.result->error().code, "package");
    EXPECT_TRUE(rec.events.empty());
    // The refusal comes before any network traffic: not a single request reached the server.
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(installed(), "old");

    // Without an installation folder (a build tree) nothing is installed either.
    cfg.installDir.reset();
    NetworkUpdateService noInstallation(cfg);
    EXPECT_FALSE(noInstallation.canInstall());
    const Recorded none = install(noInstallation, publish(testing::newRelease()));
    ASSERT_TRUE(none.result);
    EXPECT_FALSE(*none.result);
}

}  // namespace
}  // namespace trellan::update

/*
 * Drives NetworkUpdateService against a local HTTPS test server. The tests check updates, download
 * and install releases, and fail in controlled ways. The fixture builds a configuration that
 * points the service at the server and trusts the server's certificate. It publishes signed
 * archives at a fixed path and runs each asynchronous call in a nested QEventLoop until its
 * completion callback fires. Installation results are judged by what the fixture reports: the
 * installed file, the entries beside the installation, and whether the scratch folder is empty.
 */
#include "update/network_update_backend.h"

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

// The statics keep argc and argv alive as long as the application, which QCoreApplication needs.
// The first call creates the single instance, and later calls return it.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "network_update_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A release large enough to arrive in several chunks: random bytes do not compress.
std::vector<std::uint8_t> largeRelease() {
    // 3 << 20 is 3 MiB of output from an mt19937 with a fixed seed of 7, one low byte per draw.
    // The release is therefore the same in every run and large enough to arrive in several reads.
    std::string noise(3 << 20, '\0');
    std::mt19937 random(7);
    for (auto& c : noise) c = static_cast<char>(random());
    return testing::makeRelease(
        testing::withMarker({{"bin/trellan-cli", "new"}, {"share/trellan/noise", noise}}));
}

// What a download reported, and on which thread.
struct Recorded {
    // Holds every progress event in the order it arrived.
    std::vector<UpdateProgressEvent> events;
    // Set if any callback ran on a thread other than the one that started the download.
    bool offThread = false;
    // Empty until the completion callback runs; a value here marks the end of the download.
    std::optional<Result<void>> result;
};

class NetworkUpdate : public testing::InstallationFixture {
protected:
    // Before any fixture exists: the server needs the application object.
    static void SetUpTestSuite() { application(); }
    void SetUp() override {
        InstallationFixture::SetUp();
        ASSERT_TRUE(m_server.ok()) << "openssl could not make the test certificate";
    }

    UpdateServiceConfig config() const {
        UpdateServiceConfig c;
        // Every test talks to the one local server; only the path and the answer registered for it
        // change.
        c.endpoint = QUrl(m_server.url("/latest.json"));
        c.publicKey = m_signer.publicKeyText();
        c.currentVersion = "0.6.0";
        c.userAgent = "trellan-updater/0.6.0";
        c.installDir = installDir();
        c.helper = "/opt/trellan/lib/trellan/trellan-update-helper";
        // This folder exists only once a test writes a package list into it, as the
        // package-managed test does.
        c.dpkgInfoDir = m_root / "no-dpkg";
        c.scratchDir = workDir();
        // Without the server's self-signed certificate, TLS would refuse the server; the
        // reachability test clears this list to check exactly that.
        c.extraCaCertificates = {m_server.certificate()};
        return c;
    }

    // Blocks in a local event loop until the service reports. The check that `out` is still empty
    // proves the callback is not run inside check() itself. The guard before exec() keeps the test
    // from waiting forever if the callback did run early, because its quit() would then come
    // before exec().
    Result<std::optional<AvailableUpdate>> check(NetworkUpdateService& service) {
        std::optional<Result<std::optional<AvailableUpdate>>> out;
        QEventLoop loop;
        service.check([&](Result<std::optional<AvailableUpdate>> r) {
            out = std::move(r);
            loop.quit();
        });
        // The answer always comes later, from the event loop.
        EXPECT_FALSE(out.has_value());
        if (!out) loop.exec();
        return std::move(*out);
    }

    // Like check(), but it also records each progress event. It flags any callback on a foreign
    // thread and any event that arrives after the result.
    Recorded install(NetworkUpdateService& service, const AvailableUpdate& update) {
        Recorded rec;
        QEventLoop loop;
        QThread* const caller = QThread::currentThread();
        service.downloadAndInstall(
            update,
            [&](const UpdateProgressEvent& e) {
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
                            const testing::Signer* signer = nullptr,
                            std::string_view signedVersion = "0.7.0") {
        // Signs the exact archive bytes with a version, using our signer unless another is given.
        // A different signer or version lets tests produce refused signatures.
        const std::string signature =
            (signer ? *signer : m_signer)
                .releaseSignature(std::string(archive.begin(), archive.end()), signedVersion);
        answer.body = bytes(archive);
        // The caller's status and length setting are kept; only the body is replaced by the
        // archive.
        m_server.answer("/r/trellan-0.7.0-linux-x86_64.tar.gz", answer);
        // The update is built directly rather than found by a check, so download tests do not
        // depend on the manifest endpoint.
        AvailableUpdate u;
        u.currentVersion = "0.6.0";
        u.version = "0.7.0";
        u.url = m_server.url("/r/trellan-0.7.0-linux-x86_64.tar.gz").toStdString();
        u.signature = signature;
        return u;
    }

    HttpsTestServer m_server;
    testing::Signer m_signer;
};

// The platform entry's url and signature are never fetched; check only reports them.
QByteArray manifest(const char* version, const char* target = "linux-x86_64") {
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
    // A 404 fails even with a valid manifest body, so only a success status is read as a manifest.
    // "v0.6.0" equals the current version and is no update, while "0.6.1-beta.1" sorts above
    // 0.6.0. The third Answer field, when false, sends the body without a Content-Length.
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
        // Each case replaces the answer on the same server, so requests from all cases build up
        // for the header checks at the end.
        m_server.answer("/latest.json", c.answer);
        std::vector<std::string> logged;
        auto cfg = config();
        cfg.log = [&](std::string_view line) { logged.emplace_back(line); };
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
        // A 204 is not an error, but it is logged as exactly one line.
        if (c.answer.status == 204) {
            EXPECT_EQ(logged, std::vector<std::string>{"update endpoint returned 204 No Content"});
        }
    }
    ASSERT_FALSE(m_server.requests().isEmpty());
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
        if (!c.trustServer) cfg.extraCaCertificates.clear();
        // A plain "http" endpoint is refused with the code "config", not "network", so the scheme
        // is judged before any connection is tried.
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
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "without Content-Length");
        // Each iteration puts the old file back, because the previous iteration installed "new".
        writeFile(installDir() / "bin/trellan-cli", "old");
        NetworkUpdateService service(config());
        EXPECT_TRUE(service.canInstall());
        const auto update = publish(archive, {200, {}, withLength});
        const Recorded rec = install(service, update);
        ASSERT_TRUE(rec.result && *rec.result) << rec.result->error().message;
        // Progress and the result must come on the caller's thread, even though the work finishes
        // asynchronously.
        EXPECT_FALSE(rec.offThread);
        EXPECT_EQ(installed(), "new");
        // Only "trellan" lies beside the installation afterwards, so no staging or backup folder
        // is left behind.
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});

        // The events must be Started first and Finished last, with Progress events between them.
        // Their chunk lengths must each be positive and add up to the archive's size in both runs.
        ASSERT_GE(rec.events.size(), 3u);
        const auto* started = std::get_if<Started>(&rec.events.front());
        ASSERT_NE(started, nullptr);
        if (withLength)
            EXPECT_EQ(started->contentLength, archive.size());
        else
            EXPECT_EQ(started->contentLength, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<Finished>(rec.events.back()));
        std::uint64_t received = 0;
        for (std::size_t i = 1; i + 1 < rec.events.size(); ++i) {
            const auto* p = std::get_if<Progress>(&rec.events[i]);
            ASSERT_NE(p, nullptr) << "event " << i;
            EXPECT_GT(p->chunkLength, 0u);
            received += p->chunkLength;
        }
        EXPECT_EQ(received, archive.size());
        EXPECT_GT(rec.events.size(), 3u) << "the body should come in several chunks";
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
    // With a limit of 100 bytes, an announced Content-Length is refused by its value, while an
    // unannounced body is refused once more than 100 bytes arrive. The two messages differ. An
    // empty expected message matches any text.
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
        {"an older release's signature",
         {200},
         nullptr,
         kMaxDownloadBytes,
         "signature",
         "the signature is for version 0.5.0"},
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
        auto update = publish(
            archive, c.answer, c.signer,
            std::string_view(c.name).find("older") != std::string_view::npos ? "0.5.0" : "0.7.0");
        const Recorded rec = install(service, update);
        ASSERT_TRUE(rec.result);
        ASSERT_FALSE(*rec.result);
        EXPECT_EQ(rec.result->error().code, c.code) << rec.result->error().message;
        EXPECT_NE(rec.result->error().message.find(c.message), std::string::npos)
            << rec.result->error().message;
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        // A failed attempt must leave the scratch folder empty, as well as the installation
        // untouched.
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
    // The exchange always fails, so the service must take its rename path. The second rename then
    // fails with an I/O error, and the first goes through renamePath as normal. The old
    // installation must still be in place and nothing left beside it.
    cfg.swap.exchange = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::invalid_argument);
    };
    cfg.swap.rename = [&calls](const fs::path& from, const fs::path& to) {
        return ++calls == 2 ? std::make_error_code(std::errc::io_error) : renamePath(from, to);
    };
    NetworkUpdateService service(cfg);
    const Recorded rec = install(service, publish(testing::newRelease()));
    ASSERT_TRUE(rec.result);
    ASSERT_FALSE(*rec.result);
    EXPECT_EQ(rec.result->error().code, "install");
    EXPECT_EQ(installed(), "old");
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
}

// pkexec, by its absolute path, is given the helper and the signature as separate arguments
// and the archive on standard input; a stand-in records them (the helper itself is tested on
// its own). One that exits 126 is a cancelled prompt.
TEST_F(NetworkUpdate, AFolderItMayNotWriteGoesThroughPkexecAndTheHelper) {
    struct Case {
        const char* name;
        int status;
    };
    const Case cases[] = {{"authorised", 0}, {"prompt cancelled", 126}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tools = m_root / "tools";
        writeFile(tools / "pkexec",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\ncat > \"$0.stdin\"\nexit " +
                      std::to_string(c.status) + "\n");
        // owner_all makes the script executable by the test's user.
        fs::permissions(tools / "pkexec", fs::perms::owner_all);
        auto cfg = config();
        cfg.kind = InstallKind::NotWritable;
        cfg.pkexec = tools / "pkexec";
        NetworkUpdateService service(cfg);
        EXPECT_TRUE(service.canInstall());
        const auto archive = testing::newRelease();
        const auto update = publish(archive);
        const Recorded rec = install(service, update);
        ASSERT_TRUE(rec.result);
        EXPECT_EQ(bool(*rec.result), c.status == 0)
            << (*rec.result ? "" : rec.result->error().message);
        if (c.status != 0) {
            // rfind with position 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(rec.result->error().message.rfind("Failed to move the new app into place", 0),
                      0u);
        }
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});

        std::vector<std::string> argv;
        std::istringstream lines(readFile(tools / "pkexec.argv"));
        for (std::string line; std::getline(lines, line);) argv.push_back(line);
        EXPECT_EQ(argv, (std::vector<std::string>{"/opt/trellan/lib/trellan/trellan-update-helper",
                                                  "--signature", update.signature}));
        EXPECT_EQ(readFile(tools / "pkexec.stdin"), std::string(archive.begin(), archive.end()));
        fs::remove_all(tools);
    }
}

// A server that answers an error with a large body, or goes silent, ends the check or the
// download instead of holding it forever.
TEST_F(NetworkUpdate, ErrorBodiesAndSilentServersNeverHang) {
    // 8 << 20 is 8 MiB, far larger than any manifest, so the service must stop reading error
    // bodies instead of buffering them.
    const QByteArray huge(8 << 20, 'x');
    struct Case {
        const char* name;
        Answer answer;
        const char* checkMessage;
        const char* downloadMessage;
    };
    // The fourth and fifth Answer fields make the server stall, as the case names describe. Both
    // the check and the download must then end with the inactivity message.
    const Case cases[] = {
        {"an error with 8 MiB of body",
         {500, huge},
         "Could not fetch a valid release JSON",
         "Download request failed with status: 500"},
        {"a 404 page of 2 MiB without a length",
         {404, huge.left(2 << 20), false},
         "Could not fetch a valid release JSON",
         "Download request failed with status: 404"},
        {"a server that never answers",
         {200, {}, true, 0, true},
         "sent nothing for",
         "sent nothing for"},
        {"a server that stops mid-body",
         {200, huge, true, 100000},
         "sent nothing for",
         "sent nothing for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        // A one-second inactivity limit keeps the two silent-server cases short.
        cfg.inactivityTimeoutMs = 1000;
        {
            m_server.answer("/latest.json", c.answer);
            NetworkUpdateService service(cfg);
            const auto r = check(service);
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().message.find(c.checkMessage), std::string::npos)
                << r.error().message;
        }
        {
            NetworkUpdateService service(cfg);
            auto update = publish(testing::newRelease());
            // publish() registers a normal answer for the archive; this replaces it with the
            // case's answer, while the signature already made is kept.
            m_server.answer("/r/trellan-0.7.0-linux-x86_64.tar.gz", c.answer);
            const Recorded rec = install(service, update);
            ASSERT_TRUE(rec.result);
            ASSERT_FALSE(*rec.result);
            EXPECT_EQ(rec.result->error().code, "download");
            EXPECT_NE(rec.result->error().message.find(c.downloadMessage), std::string::npos)
                << rec.result->error().message;
            EXPECT_EQ(installed(), "old");
        }
    }
}

TEST_F(NetworkUpdate, APackageManagedInstallationIsNeverReplaced) {
    auto cfg = config();
    // A package list that names a file inside the installation marks it as package-managed. The
    // service then refuses before any request is made or any event is sent.
    writeFile(cfg.dpkgInfoDir / "trellan.list", (installDir() / "bin/trellan-cli").string() + "\n");
    NetworkUpdateService service(cfg);
    EXPECT_FALSE(service.canInstall());
    const Recorded rec = install(service, publish(testing::newRelease()));
    ASSERT_TRUE(rec.result);
    ASSERT_FALSE(*rec.result);
    EXPECT_EQ(rec.result->error().code, "package");
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(installed(), "old");

    // Nor is a folder no release made (a prefix install): its files stay as they are.
    fs::remove(cfg.dpkgInfoDir / "trellan.list");
    // Without the release's file list the folder counts as Foreign, even with no package list.
    fs::remove(installDir() / "share/trellan/release-files");
    NetworkUpdateService prefix(cfg);
    EXPECT_FALSE(prefix.canInstall());
    EXPECT_EQ(prefix.installKind(), InstallKind::Foreign);
    const Recorded foreign = install(prefix, publish(testing::newRelease()));
    ASSERT_TRUE(foreign.result);
    ASSERT_FALSE(*foreign.result);
    EXPECT_EQ(foreign.result->error().code, "foreign");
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

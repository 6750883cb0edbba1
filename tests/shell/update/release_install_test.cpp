#include "shell/update/release_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minisign_signer.h"
#include "release_fixture.h"
#include "shell/update/privileged_swap.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

using testing::makeRelease;
using testing::newRelease;
using testing::readFile;

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ReleaseInstallTest : public testing::InstallationFixture {
protected:
    ReleaseInstall plan(InstallKind kind = InstallKind::SelfContained) {
        ReleaseInstall p;
        p.installDir = installDir();
        p.kind = kind;
        p.publicKey = m_signer.publicKeyText();
        p.helper = "/usr/lib/trellan/trellan-update-helper";
        p.scratchDir = workDir();
        // Stands in for pkexec and the helper: records the command, then swaps in-process.
        p.runPrivileged = [this](const std::vector<std::string>& argv) -> Result<void> {
            m_commands.push_back(argv);
            if (m_helperFails) return unexpected("install", "pkexec exited with status 126");
            return runPrivilegedSwap({argv[3], argv[5]}, m_root / "no-dpkg");
        };
        return p;
    }
    std::string sign(const std::vector<std::uint8_t>& archive) const {
        return m_signer.signatureText(text(archive), true);
    }

    testing::Signer m_signer;
    std::vector<std::vector<std::string>> m_commands;
    bool m_helperFails = false;
};

TEST_F(ReleaseInstallTest, AVerifiedReleaseReplacesTheInstallationAndLeavesNothingBehind) {
    const auto archive = newRelease();
    const auto r = installRelease(archive, sign(archive), plan());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(readFile(installDir() / "share/trellan/marker"), "0.7.0");
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
    EXPECT_TRUE(m_commands.empty());
    EXPECT_TRUE(fs::is_empty(workDir()));
}

// Nothing may be touched before the signature verifies, and nothing is left after a refusal.
TEST_F(ReleaseInstallTest, RefusesBadKeysSignaturesAndArchivesTouchingNothing) {
    const auto archive = newRelease();
    const testing::Signer other;
    const auto notAnInstallation = makeRelease({{"README", "hello"}});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
        std::string signature;
        std::string publicKey;  // empty: the test's key
        InstallKind kind;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"signed with another key", archive, other.signatureText(text(archive), true), "",
         InstallKind::SelfContained, "signature", ""},
        {"legacy signature, another key", archive, other.signatureText(text(archive), false), "",
         InstallKind::SelfContained, "signature", ""},
        {"signature of other bytes", archive, sign(makeRelease({{"bin/trellan-cli", "evil"}})), "",
         InstallKind::SelfContained, "signature", ""},
        {"signature not base64", archive, "%%%", "", InstallKind::SelfContained, "signature", ""},
        {"configured key malformed", archive, sign(archive), "bm90IGEga2V5",
         InstallKind::SelfContained, "key", ""},
        {"signed but not a tarball",
         {'h', 'i'},
         m_signer.signatureText("hi", true),
         "",
         InstallKind::SelfContained,
         "archive",
         ""},
        {"signed but not an installation", notAnInstallation, sign(notAnInstallation), "",
         InstallKind::SelfContained, "archive", "not an installation"},
        {"package-managed", archive, sign(archive), "", InstallKind::PackageManaged, "package",
         "package manager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = plan(c.kind);
        if (!c.publicKey.empty()) p.publicKey = c.publicKey;
        const auto r = installRelease(c.archive, c.signature, p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        EXPECT_TRUE(fs::is_empty(workDir()));
        EXPECT_TRUE(m_commands.empty());
    }
}

TEST_F(ReleaseInstallTest, AFailedMoveInTheMiddleLeavesTheOldInstallationWorking) {
    const auto archive = newRelease();
    auto p = plan();
    int calls = 0;
    p.rename = [&](const fs::path& from, const fs::path& to) {
        // The old folder moves aside, then the new one cannot move in.
        return ++calls == 2 ? std::make_error_code(std::errc::no_space_on_device)
                            : renamePath(from, to);
    };
    const auto r = installRelease(archive, sign(archive), p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "install");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(installed(), "old");
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
}

// A folder the program may not replace goes through the helper, once, with an argument
// vector; a refused move does the same; a helper that fails (a cancelled password prompt)
// leaves the installation as it was.
TEST_F(ReleaseInstallTest, AFolderItMayNotReplaceGoesThroughTheHelperOnce) {
    struct Case {
        const char* name;
        InstallKind kind;
        bool moveRefused;
        bool helperFails;
        const char* installed;
    };
    const Case cases[] = {
        {"not writable", InstallKind::NotWritable, false, false, "new"},
        {"move refused", InstallKind::SelfContained, true, false, "new"},
        {"prompt cancelled", InstallKind::NotWritable, false, true, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(installDir() / "bin/trellan-cli", "old");
        m_commands.clear();
        m_helperFails = c.helperFails;
        const auto archive = newRelease();
        auto p = plan(c.kind);
        if (c.moveRefused)
            p.rename = [](const fs::path&, const fs::path&) {
                return std::make_error_code(std::errc::permission_denied);
            };
        const auto r = installRelease(archive, sign(archive), p);
        EXPECT_EQ(bool(r), !c.helperFails);
        if (c.helperFails) {
            EXPECT_EQ(r.error().code, "install");
            EXPECT_EQ(r.error().message.rfind("Failed to move the new app into place: ", 0), 0u)
                << r.error().message;
        }
        ASSERT_EQ(m_commands.size(), 1u);
        const auto& argv = m_commands.front();
        ASSERT_EQ(argv.size(), 6u);
        EXPECT_EQ(argv[0], "pkexec");
        EXPECT_EQ(argv[1], "/usr/lib/trellan/trellan-update-helper");
        EXPECT_EQ(argv[2], "--install-dir");
        EXPECT_EQ(argv[3], installDir().string());
        EXPECT_EQ(argv[4], "--new-dir");
        EXPECT_EQ(fs::path(argv[5]).filename(), "trellan");
        EXPECT_EQ(installed(), c.installed);
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        EXPECT_TRUE(fs::is_empty(workDir()));
    }
}

}  // namespace
}  // namespace trellan::update

/*
 * Runs installRelease end to end against a throwaway installation from InstallationFixture, whose
 * installed program reads "old". A verified release that is newer and the one offered replaces the
 * folder wholesale; each refusal must leave the old files, the folder's surroundings and the work
 * folder as they were, and start no privileged command. Further tests cover a folder changed since
 * the start, a swap that fails halfway, and folders that only the privileged helper may replace.
 * plan builds the ReleaseInstall whose runPrivileged only records the call and the helper's input,
 * and file and install wrap the archive bytes in an ArchiveFile first.
 */
#include "update/release_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minisign_signer.h"
#include "release_fixture.h"
#include "update/privileged_update.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

using testing::makeRelease;
using testing::newRelease;
using testing::readFile;
using testing::withMarker;

// The Signer works on text, so archive bytes are copied into a string unchanged.
std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The address ends in releaseArchiveName("0.7.0"), so it agrees with a 0.7.0 signature.
constexpr const char* kUrl = "https://example.test/releases/trellan-0.7.0-linux-x86_64.tar.gz";

class ReleaseInstallTest : public testing::InstallationFixture {
protected:
    // The running version 0.6.0 makes the default 0.7.0 release newer; the key is m_signer's, so
    // its signatures verify unless a case swaps the key.
    ReleaseInstall plan(InstallKind kind = InstallKind::SelfContained) {
        ReleaseInstall p;
        p.installDir = installDir();
        p.kind = kind;
        p.publicKey = m_signer.publicKeyText();
        p.currentVersion = "0.6.0";
        // A fixed helper path that is not under installDir, so the argv check can see that the
        // path is passed through verbatim.
        p.helper = "/opt/trellan/lib/trellan/trellan-update-helper";
        // Stands in for pkexec: records the command and what the helper would read.
        p.runPrivileged = [this](const std::vector<std::string>& argv,
                                 const std::string& stdinPath) -> Result<void> {
            // Recording instead of running lets tests require exactly one privileged command, or
            // none after a refusal.
            m_commands.push_back(argv);
            // The helper's input is read while the call runs, so the archive must still be on disk
            // when runPrivileged is invoked.
            m_helperInput = readFile(stdinPath);
            // m_helperFails stands for a helper that exits unsuccessfully, for instance a
            // cancelled password prompt.
            if (m_helperFails) return unexpected("install", "pkexec exited with status 126");
            return {};
        };
        return p;
    }
    ArchiveFile file(const std::vector<std::uint8_t>& bytes) {
        // The archive file lives in workDir with a 1 << 30 byte limit, far above any test archive,
        // and is moved out to the caller.
        auto f = ArchiveFile::create(workDir(), 1 << 30);
        EXPECT_TRUE(f) << f.error().message;
        EXPECT_TRUE(f->append(bytes));
        return std::move(*f);
    }
    // Signs the archive as a release of the given version, 0.7.0 unless told otherwise.
    std::string sign(const std::vector<std::uint8_t>& archive,
                     std::string_view version = "0.7.0") const {
        return m_signer.releaseSignature(text(archive), version);
    }
    // The default claim is the offered 0.7.0 at kUrl, which a default signature matches.
    Result<void> install(const std::vector<std::uint8_t>& archive, const std::string& signature,
                         const ReleaseInstall& p, ReleaseClaim claim = {"0.7.0", kUrl}) {
        auto f = file(archive);
        return installRelease(f, signature, claim, p);
    }

    testing::Signer m_signer;
    std::vector<std::vector<std::string>> m_commands;
    std::string m_helperInput;
    bool m_helperFails = false;
};

// The old lib folder vanishing shows the folder is replaced as a whole, not merged; an empty
// m_commands shows a writable self-contained folder needs no privileged command.
TEST_F(ReleaseInstallTest, AVerifiedReleaseReplacesTheInstallationAndLeavesNothingBehind) {
    const auto archive = newRelease();
    const auto r = install(archive, sign(archive), plan());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(readFile(installDir() / "share/trellan/note"), "0.7.0");
    EXPECT_FALSE(fs::exists(installDir() / "lib")) << "the old version's files stay behind";
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
    EXPECT_TRUE(m_commands.empty());
    EXPECT_TRUE(fs::is_empty(workDir()));
}

// Nothing may be touched before the release verifies and is bound to the manifest, and
// nothing is left after a refusal.
TEST_F(ReleaseInstallTest, RefusesWhatIsNotTheOfferedNewerReleaseTouchingNothing) {
    const auto archive = newRelease();
    const testing::Signer other;
    // A copy of another signer carrying our key id, so the key-id check passes and only the
    // signature check can refuse it.
    testing::Signer forged = other;
    forged.keyId = m_signer.keyId;  // another key claiming our key id
    // It has the release's file list but no bin/trellan-cli.
    const auto notAnInstallation = makeRelease(withMarker({{"README", "hello"}}));
    const auto unmarked = makeRelease({{"bin/trellan-cli", "new"}});
    // Correct files, but under the top folder trellan-0.6.0 while the signature is for 0.7.0.
    const auto wrongTop = makeRelease(testing::newReleaseFiles(), "trellan-0.6.0");
    // The signed file's trusted comment is edited after signing: 13 is the length of
    // "version:0.7.0", so only the version changes and the global signature over the comment no
    // longer holds.
    std::string edited = m_signer.signatureFile(text(archive), true,
                                                "file:trellan-0.7.0-linux-x86_64.tar.gz "
                                                "version:0.7.0");
    edited.replace(edited.find("version:0.7.0"), 13, "version:0.9.0");
    const std::string oldRelease = m_signer.releaseSignature(text(archive), "0.5.0");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
        std::string signature;
        ReleaseClaim claim;
        std::string publicKey;  // empty: the test's key
        InstallKind kind;
        const char* code;
        const char* message;
    };
    const ReleaseClaim offered{"0.7.0", kUrl};
    // An empty expected message always matches, because find("") returns 0. The malformed-key case
    // replaces the configured key with text that is not a key, and is refused with code "key".
    const Case cases[] = {
        {"signed with another key", archive, other.releaseSignature(text(archive), "0.7.0"),
         offered, "", InstallKind::SelfContained, "signature", "key id"},
        {"forged key id", archive, forged.releaseSignature(text(archive), "0.7.0"), offered, "",
         InstallKind::SelfContained, "signature", "does not verify the archive"},
        {"legacy signature", archive,
         m_signer.signatureText(text(archive), false,
                                "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0"),
         offered, "", InstallKind::SelfContained, "signature", "legacy"},
        {"edited trusted comment", archive, testing::base64(edited), offered, "",
         InstallKind::SelfContained, "signature", "trusted comment"},
        {"signature of other bytes", archive, sign(makeRelease({{"bin/trellan-cli", "evil"}})),
         offered, "", InstallKind::SelfContained, "signature", "does not verify"},
        {"an old release offered as new", archive, oldRelease, offered, "",
         InstallKind::SelfContained, "signature", "the signature is for version 0.5.0"},
        {"an old release offered as itself",
         archive,
         oldRelease,
         {"0.5.0", "https://example.test/trellan-0.5.0-linux-x86_64.tar.gz"},
         "",
         InstallKind::SelfContained,
         "signature",
         "not newer than the running version 0.6.0"},
        {"the running version again",
         archive,
         sign(archive, "0.6.0"),
         {"v0.6.0", "https://example.test/trellan-0.6.0-linux-x86_64.tar.gz"},
         "",
         InstallKind::SelfContained,
         "signature",
         "not newer"},
        {"another archive's name",
         archive,
         sign(archive),
         {"0.7.0", "https://example.test/trellan-0.7.0-linux-arm64.tar.gz"},
         "",
         InstallKind::SelfContained,
         "signature",
         "trellan-0.7.0-linux-arm64.tar.gz"},
        {"no version in the comment", archive,
         m_signer.signatureText(text(archive), true, "file:trellan-0.7.0-linux-x86_64.tar.gz"),
         offered, "", InstallKind::SelfContained, "signature", "version:"},
        {"no file in the comment", archive,
         m_signer.signatureText(text(archive), true, "timestamp:1 version:0.7.0"), offered, "",
         InstallKind::SelfContained, "signature", "file:"},
        {"signature not base64", archive, "%%%", offered, "", InstallKind::SelfContained,
         "signature", ""},
        {"configured key malformed", archive, sign(archive), offered, "bm90IGEga2V5",
         InstallKind::SelfContained, "key", ""},
        {"signed but not a tarball",
         {'h', 'i'},
         m_signer.releaseSignature("hi", "0.7.0"),
         offered,
         "",
         InstallKind::SelfContained,
         "archive",
         ""},
        {"unpacks into another version's folder", wrongTop, sign(wrongTop), offered, "",
         InstallKind::SelfContained, "archive", "trellan-0.6.0"},
        {"signed but not an installation", notAnInstallation, sign(notAnInstallation), offered, "",
         InstallKind::SelfContained, "archive", "not an installation"},
        {"a release without its file list", unmarked, sign(unmarked), offered, "",
         InstallKind::SelfContained, "archive", "not a complete release"},
        {"package-managed", archive, sign(archive), offered, "", InstallKind::PackageManaged,
         "package", "package manager"},
        {"not made by a release", archive, sign(archive), offered, "", InstallKind::Foreign,
         "foreign", "not made by a Trellan release"},
    };
    // Every case gets a fresh plan, and after each refusal the same installation is checked
    // unchanged, so a later case runs only if the earlier refusal touched nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = plan(c.kind);
        if (!c.publicKey.empty()) p.publicKey = c.publicKey;
        const auto r = install(c.archive, c.signature, p, c.claim);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(readFile(installDir() / "lib/trellan/trellan-update-helper"), "h");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        EXPECT_TRUE(fs::is_empty(workDir()));
        EXPECT_TRUE(m_commands.empty());
    }
}

// The folder is checked again at install time: a file added (or the list edited) since the
// start makes it a folder the program no longer owns alone.
TEST_F(ReleaseInstallTest, AFolderChangedSinceTheStartIsNotReplaced) {
    // Each case changes the folder after the fixture made it, so it no longer matches its own
    // release-files list, and is refused as foreign.
    const auto archive = newRelease();
    struct Case {
        const char* name;
        const char* path;
        const char* content;
    };
    const Case cases[] = {
        {"a file added", "bin/other-program", "x"},
        {"the list edited", "share/trellan/release-files", "f bin/trellan-cli\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(installDir() / c.path, c.content);
        const auto r = install(archive, sign(archive), plan());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "foreign") << r.error().message;
        EXPECT_EQ(installed(), "old");
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        // Rebuilds the installation as a release made it, so the next case starts from an
        // untouched folder.
        fs::remove_all(installDir());
        testing::writeTree(installDir(), testing::oldReleaseFiles());
    }
}

TEST_F(ReleaseInstallTest, AFailedMoveInTheMiddleLeavesTheOldInstallationWorking) {
    const auto archive = newRelease();
    auto p = plan();
    int calls = 0;
    // A file system that cannot exchange: the old folder moves aside, then the new one cannot
    // move in.
    p.swap.exchange = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::invalid_argument);
    };
    // The first rename, moving the old folder aside, succeeds; the second, moving the new one in,
    // fails for lack of space; the third goes through renamePath.
    p.swap.rename = [&](const fs::path& from, const fs::path& to) {
        return ++calls == 2 ? std::make_error_code(std::errc::no_space_on_device)
                            : renamePath(from, to);
    };
    const auto r = install(archive, sign(archive), p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "install");
    // Three calls with "old" still installed and nothing left beside it means the third rename put
    // the old folder back.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(installed(), "old");
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
}

// A folder the program may not replace goes through pkexec and the helper, once, with an
// argument vector and the archive on its standard input; a refused exchange does the same; a
// helper that fails (a cancelled password prompt) leaves the installation as it was.
TEST_F(ReleaseInstallTest, AFolderItMayNotReplaceGoesThroughTheHelperOnce) {
    struct Case {
        const char* name;
        InstallKind kind;
        bool exchangeRefused;
        bool helperFails;
    };
    // A folder not writable by the program, and a writable one whose exchange is refused with
    // permission_denied, both go to the helper; the third case has the helper fail.
    const Case cases[] = {
        {"not writable", InstallKind::NotWritable, false, false},
        {"exchange refused", InstallKind::SelfContained, true, false},
        {"prompt cancelled", InstallKind::NotWritable, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders are reset per case, so the size check counts only this case's commands.
        m_commands.clear();
        m_helperInput.clear();
        m_helperFails = c.helperFails;
        const auto archive = newRelease();
        auto p = plan(c.kind);
        if (c.exchangeRefused)
            p.swap.exchange = [](const fs::path&, const fs::path&) {
                return std::make_error_code(std::errc::permission_denied);
            };
        const std::string signature = sign(archive);
        const auto r = install(archive, signature, p);
        // The install succeeds exactly when the helper does.
        EXPECT_EQ(bool(r), !c.helperFails);
        if (c.helperFails) {
            EXPECT_EQ(r.error().code, "install");
            // rfind with position 0 checks that the message starts with this text.
            EXPECT_EQ(r.error().message.rfind("Failed to move the new app into place: ", 0), 0u)
                << r.error().message;
        }
        ASSERT_EQ(m_commands.size(), 1u);
        // pkexec by absolute path, then the helper, then the signature as an argument; the archive
        // itself is never passed on the command line.
        EXPECT_EQ(m_commands.front(),
                  (std::vector<std::string>{"/usr/bin/pkexec",
                                            "/opt/trellan/lib/trellan/trellan-update-helper",
                                            "--signature", signature}));
        // The helper gets the archive bytes unchanged and can verify them itself against the
        // signature it is given.
        EXPECT_EQ(m_helperInput, text(archive)) << "the helper reads the archive itself";
        // The stub replaces nothing, so "old" shows the program did not swap the folder itself
        // before or after calling the helper.
        EXPECT_EQ(installed(), "old") << "only the helper replaces this folder";
        EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
        // The temporary archive is gone even after a failed helper.
        EXPECT_TRUE(fs::is_empty(workDir()));
    }
}

}  // namespace
}  // namespace trellan::update

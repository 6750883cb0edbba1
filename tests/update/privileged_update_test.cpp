/*
 * Tests the root-side update path: finding the installation from the helper's own location,
 * checking that a folder chain is owned and writable by root alone, and runPrivilegedUpdate, which
 * verifies a signed archive read from a descriptor before replacing the installation. Tests that
 * need root skip themselves otherwise, and they build their fixture under the first candidate
 * folder that passes the root-ownership check. Each refusal is checked by comparing full snapshots
 * of the tree before and after. The built helper program is also run through the shell to check
 * its argument handling.
 */
#include "update/privileged_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "minisign_signer.h"
#include "release_fixture.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::Signer;

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every entry under `dir` with its kind and content (a link's target), to tell that a
// refused update changed nothing at all.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // recursive_directory_iterator does not follow symlinks by default, so a link is recorded by
    // its target and never descended into. Each entry maps its relative path to its kind, its
    // content or link target, and its permission bits as a decimal number.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        const auto st = it->symlink_status();
        std::string what;
        if (fs::is_symlink(st))
            what = "l " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st))
            what = "d";
        else
            what = "f " + readFile(it->path());
        what += " " + std::to_string(static_cast<int>(st.permissions()));
        out[it->path().lexically_relative(dir).string()] = what;
    }
    return out;
}

TEST(HelperInstallation, IsTheFolderTheHelperLiesIn) {
    struct Case {
        const char* exe;
        const char* installDir;  // empty: refused
    };
    const Case cases[] = {
        {"/opt/trellan-0.6.0/lib/trellan/trellan-update-helper", "/opt/trellan-0.6.0"},
        {"/opt/t/lib/../lib/trellan/trellan-update-helper", "/opt/t"},
        {"/opt/t/bin/trellan-update-helper", ""},
        {"/opt/t/lib/trellan/other-helper", ""},
        {"/lib/trellan/trellan-update-helper", ""},
        {"lib/trellan/trellan-update-helper", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        // The installation is the folder above lib/trellan, after ".." is resolved, and only for a
        // helper with exactly this name. A helper directly under /lib/trellan, in bin, or given by
        // a relative path is refused with "refused".
        const auto r = helperInstallation(c.exe);
        // An empty expected folder marks a case that must be refused.
        if (*c.installDir) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, c.installDir);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, "refused");
        }
    }
}

// The helper's work as root, in-process: an installation under a folder chain only root may
// change, a release signed with a key of the test's.
class PrivilegedUpdateTest : public testing::InstallationFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the helper's checks need root";
        // The fixture's folders need a parent chain that is root's alone (not /tmp).
        for (const fs::path& base : {fs::path(TRELLAN_TEST_BINARY_DIR), fs::path("/root"),
                                     fs::path("/run"), fs::path("/var/cache")}) {
            // The error_code overloads keep a missing candidate from throwing; that candidate is
            // simply skipped.
            std::error_code ec;
            if (fs::is_directory(base, ec) && ::access(base.c_str(), W_OK) == 0 &&
                checkRootOwnedPath(fs::canonical(base, ec))) {
                makeRoot(fs::canonical(base));
                fs::permissions(installDir().parent_path(), fs::perms(0755));
                return;
            }
        }
        GTEST_SKIP() << "no folder chain owned by root alone to test in";
    }

    PrivilegedUpdate setup() const {
        PrivilegedUpdate s;
        s.installDir = installDir();
        s.publicKey = m_signer.publicKeyText();
        s.currentVersion = "0.6.0";
        s.dpkgInfoDir = m_root / "no-dpkg";
        return s;
    }
    Result<void> run(const std::vector<std::uint8_t>& archive, const std::string& signature,
                     const PrivilegedUpdate& s) {
        const fs::path file = workDir() / "archive";
        testing::writeFile(file, text(archive));
        // The archive reaches runPrivilegedUpdate only as a read-only descriptor. The descriptor
        // is closed and the file removed whatever the result.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        auto r = runPrivilegedUpdate(fd, signature, s);
        ::close(fd);
        fs::remove(file);
        return r;
    }
    std::string sign(const std::vector<std::uint8_t>& archive,
                     std::string_view version = "0.7.0") const {
        return m_signer.releaseSignature(text(archive), version);
    }

    testing::Signer m_signer;
};

TEST_F(PrivilegedUpdateTest, AGenuineNewerReleaseReplacesTheInstallationExactly) {
    // A stray folder of an earlier crash, old enough to sweep.
    fs::create_directories(m_root / "opt/.trellan.update-OLD1/trellan");
    fs::last_write_time(m_root / "opt/.trellan.update-OLD1",
                        fs::file_time_type::clock::now() - std::chrono::hours(3));
    const auto archive = testing::newRelease();
    const auto r = run(archive, sign(archive), setup());
    ASSERT_TRUE(r) << r.error().message;

    const fs::path expected = workDir() / "expected";
    testing::writeTree(expected, testing::newReleaseFiles());
    auto want = snapshot(expected);
    auto got = snapshot(installDir());
    // Modes come from the archive (0755 for files here) rather than the test's umask.
    for (auto* tree : {&want, &got})
        for (auto& [path, what] : *tree) what = what.substr(0, what.rfind(' '));
    EXPECT_EQ(got, want);
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
    // The replaced folder itself must not be writable by group or others.
    const auto st = fs::status(installDir());
    EXPECT_EQ(st.permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
}

TEST_F(PrivilegedUpdateTest, RefusesEveryRequestItShouldNotDoChangingNothing) {
    const auto archive = testing::newRelease();
    auto tampered = archive;
    // XOR with 0x20 changes one byte in the middle of the archive while keeping its length.
    tampered[tampered.size() / 2] ^= 0x20;
    const testing::Signer other;
    // The archive's top folder names 0.8.0 while its signature names 0.7.0, so the "archive" check
    // refuses it after the signature passes.
    const auto wrongTop = testing::makeRelease(testing::newReleaseFiles(), "trellan-0.8.0");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
        std::string signature;
        std::function<void(const fs::path& installDir, const fs::path& root)> arrange;  // or none
        const char* code;
        const char* message;
    };
    // An empty signature and an empty expected message match any refusal message. The "arrange"
    // step runs before the snapshot, so each case's own change is part of the state that must
    // survive unchanged.
    const std::vector<Case> cases = {
        {"unsigned (a signature of nothing)", archive, "", {}, "signature", ""},
        {"signed with another key",
         archive,
         other.releaseSignature(text(archive), "0.7.0"),
         {},
         "signature",
         "key id"},
        {"tampered archive", tampered, sign(archive), {}, "signature", "does not verify"},
        {"legacy signature",
         archive,
         m_signer.signatureText(text(archive), false,
                                "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0"),
         {},
         "signature",
         "legacy"},
        {"not newer than the helper",
         archive,
         sign(archive, "0.6.0"),
         {},
         "signature",
         "not newer"},
        {"older than the helper", archive, sign(archive, "0.5.1"), {}, "signature", "not newer"},
        {"named as another archive",
         archive,
         m_signer.releaseSignature(text(archive), "0.7.0", "trellan.tar.gz"),
         {},
         "signature",
         "trellan.tar.gz"},
        {"another version's folder", wrongTop, sign(wrongTop), {}, "archive", "trellan-0.8.0"},
        {"an installation no release made", archive, sign(archive),
         [](const fs::path& install, const fs::path&) {
             fs::remove(install / "share/trellan/release-files");
         },
         "refused", "not made by a Trellan release"},
        {"a parent others may write", archive, sign(archive),
         [](const fs::path& install, const fs::path&) {
             fs::permissions(install.parent_path(), fs::perms(0777));
         },
         "refused", "may be written by users other than root"},
        {"a parent a user owns", archive, sign(archive),
         [](const fs::path& install, const fs::path&) {
             // 65534 is a uid other than root, which is all this case needs.
             EXPECT_EQ(::chown(install.parent_path().c_str(), 65534, 65534), 0);
         },
         "refused", "is not owned by root"},
        {"the folder group-writable", archive, sign(archive),
         [](const fs::path& install, const fs::path&) {
             fs::permissions(install, fs::perms(0775));
         },
         "refused", "may be written"},
        {"a package's folder", archive, sign(archive),
         [](const fs::path& install, const fs::path& root) {
             testing::writeFile(root / "no-dpkg/trellan.list", install.string() + "\n");
         },
         "refused", "package manager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange(installDir(), m_root);
        // The snapshot covers the whole opt folder, so changes beside the installation would also
        // be caught.
        const auto before = snapshot(m_root / "opt");
        const auto r = run(c.archive, c.signature, setup());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_EQ(snapshot(m_root / "opt"), before);
        // Put the fixture back for the next case.
        fs::remove_all(m_root / "no-dpkg");
        EXPECT_EQ(::chown((m_root / "opt").c_str(), 0, 0), 0);
        fs::permissions(m_root / "opt", fs::perms(0755));
        fs::remove_all(installDir());
        testing::writeTree(installDir(), testing::oldReleaseFiles());
        fs::permissions(installDir(), fs::perms(0755));
    }
}

struct Exit {
    // -1 stays when the shell did not exit normally.
    int status = -1;
    std::string err;
};

// Runs the helper program with `args` and `input` on its standard input, as pkexec would.
Exit runHelper(const fs::path& helper, const std::string& args, const fs::path& input) {
    const fs::path err = input.parent_path() / "helper.err";
    // The helper's standard error goes to a file beside the input, read back for the message
    // checks.
    const std::string command = "'" + helper.string() + "' " + args + " < '" + input.string() +
                                "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    Exit e;
    // std::system returns a wait status, so the exit code is read only when WIFEXITED holds.
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.err = readFile(err);
    return e;
}

// The helper program itself: it updates the installation it lies in with the key built into
// it, and nothing it is told changes which folder that is.
TEST_F(PrivilegedUpdateTest, TheHelperProgramUpdatesOnlyItsOwnInstallation) {
    const fs::path helper = installDir() / "lib/trellan/trellan-update-helper";
    // A copy that overwrites the listed helper file keeps the installation's release list
    // accurate.
    fs::copy_file(TRELLAN_TEST_UPDATE_HELPER, helper, fs::copy_options::overwrite_existing);
    // The copy keeps the release's list true: the same path, still a file.
    const fs::path other = m_root / "opt/other";
    testing::writeTree(other, testing::oldReleaseFiles());
    const auto otherBefore = snapshot(other);
    // Signatures made with this key are the ones the helper accepts; the refusal signed with
    // m_signer fails on its key id.
    const Signer testKey = Signer::testKey();
    // Newer than any version the helper is built as.
    const auto archive = testing::makeRelease(testing::newReleaseFiles(), "trellan-99.0.0");
    const fs::path input = workDir() / "archive";
    testing::writeFile(input, text(archive));
    const std::string good = "--signature " + testKey.releaseSignature(text(archive), "99.0.0");

    struct Case {
        const char* name;
        std::string args;
        const char* message;
    };
    // Any argument besides the signature, or no signature at all, is refused with the same
    // message, so no folder can be chosen from outside. Every refusal must leave both trees
    // unchanged.
    const std::vector<Case> refusals = {
        {"a folder named in its arguments", "--install-dir '" + other.string() + "' " + good,
         "takes the signature only"},
        {"no signature", "", "takes the signature only"},
        {"a key other than its own",
         "--signature " + m_signer.releaseSignature(text(archive), "99.0.0"), "key id"},
    };
    const auto before = snapshot(installDir());
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const Exit e = runHelper(helper, c.args, input);
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
        EXPECT_EQ(snapshot(installDir()), before);
        EXPECT_EQ(snapshot(other), otherBefore);
    }
    // A copy outside an installation has nothing to update.
    const fs::path stray = workDir() / "trellan-update-helper";
    // This copy lies outside any lib/trellan folder, so it must refuse before looking at the
    // archive.
    fs::copy_file(helper, stray);
    const Exit strayExit = runHelper(stray, good, input);
    EXPECT_EQ(strayExit.status, 1);
    EXPECT_NE(strayExit.err.find("not from lib/trellan"), std::string::npos) << strayExit.err;

    const Exit done = runHelper(helper, good, input);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(snapshot(other), otherBefore);
    // The other folder is untouched, and the swap leaves no extra entries beside the two
    // installations.
    EXPECT_EQ(beside(), (std::vector<std::string>{"other", "trellan"}));
}

// The path is walked by descriptor from "/": a link anywhere on it is refused, even one
// that points at a folder root owns.
TEST_F(PrivilegedUpdateTest, ALinkOnThePathIsRefused) {
    const fs::path real = m_root / "real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, m_root / "link");
    // The link leads to a root-owned folder, yet the path is refused with a message naming the
    // link. The same folder is accepted by its real path. A relative path and a path through ".."
    // are both refused.
    const auto r = checkRootOwnedPath(m_root / "link");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "refused");
    EXPECT_NE(r.error().message.find("link"), std::string::npos) << r.error().message;
    EXPECT_TRUE(checkRootOwnedPath(real));
    EXPECT_FALSE(checkRootOwnedPath("relative/path"));
    EXPECT_FALSE(checkRootOwnedPath(real / ".." / "real"));
}

}  // namespace
}  // namespace trellan::update

/*
 * Tests the pieces of the privileged swap helper: parsing its command line, validating the pair of
 * folders it is asked to swap, copying the new folder, and running the swap. Parsing is expected
 * to accept --install-dir and --new-dir each once, in either order, and nothing else. Validation
 * refuses any pair that is not two plain absolute folders holding an installation. HelperSwap
 * places the new folder under the fixture's work folder, away from the installation, as the
 * unprivileged program would.
 */
#include "shell/update/privileged_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "release_fixture.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::writeFile;

TEST(SwapArguments, ReadsOnlyTheTwoFoldersEachOnce) {
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        const char* error;  // nullptr: accepted
    };
    // Error messages are compared exactly, and every failure carries the "usage" code.
    const Case cases[] = {
        {"as the command writes them", {"--install-dir", "/opt/a", "--new-dir", "/opt/b"}, nullptr},
        {"other order", {"--new-dir", "/opt/b", "--install-dir", "/opt/a"}, nullptr},
        {"nothing", {}, "--install-dir is missing"},
        {"no new folder", {"--install-dir", "/opt/a"}, "--new-dir is missing"},
        {"value missing", {"--install-dir", "/opt/a", "--new-dir"}, "--new-dir needs a value"},
        {"given twice",
         {"--install-dir", "/opt/a", "--install-dir", "/opt/c", "--new-dir", "/opt/b"},
         "--install-dir is given twice"},
        {"unknown option",
         {"--install-dir", "/opt/a", "--new-dir", "/opt/b", "--force"},
         "unknown argument \"--force\""},
        {"bare path", {"/opt/a", "/opt/b"}, "unknown argument \"/opt/a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = parseSwapArguments(c.args);
        if (!c.error) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->installDir, "/opt/a");
            EXPECT_EQ(r->newDir, "/opt/b");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, "usage");
            EXPECT_EQ(r.error().message, c.error);
        }
    }
}

class HelperSwap : public testing::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        writeFile(newDir() / "bin/trellan-cli", "new");
        writeFile(newDir() / "share/trellan/marker", "0.7.0");
    }
    // Unpacked by the unprivileged program somewhere it may write, not beside.
    fs::path newDir() const { return workDir() / "trellan"; }
};

TEST_F(HelperSwap, RefusesEveryArgumentThatIsNotAPlainInstallationFolder) {
    fs::create_directories(m_root / "real");
    // The link points at a real folder, so link/trellan resolves to a real installation, and it
    // must still be refused because a component of the path is a symbolic link.
    fs::create_symlink(m_root / "real", m_root / "link");
    writeFile(m_root / "real/trellan/bin/trellan-cli", "new");
    writeFile(m_root / "notours/README", "x");
    writeFile(m_root / "linked/bin/trellan", "x");
    // The file is replaced by a link to a real program, so linked/bin/trellan exists only as a
    // link.
    fs::remove(m_root / "linked/bin/trellan");
    fs::create_symlink(newDir() / "bin/trellan-cli", m_root / "linked/bin/trellan");
    writeFile(m_root / "file", "x");
    writeFile(installDir() / "nested/bin/trellan", "x");
    const fs::path dpkg = m_root / "dpkg";
    // A package list that does not cover the test folders, so only the path checks decide below.
    writeFile(dpkg / "other.list", "/usr/bin/other\n");

    struct Case {
        const char* name;
        fs::path installDir;
        fs::path newDir;
        const char* message;  // part of the refusal
    };
    // The same message covers a relative path, a ".." component, a trailing slash and "/" itself.
    const Case cases[] = {
        {"relative installation", "opt/trellan", newDir(), "must be an absolute path"},
        {"dot-dot in the new folder", installDir(), workDir() / "../work/trellan",
         "must be an absolute path"},
        {"trailing slash", installDir().string() + "/", newDir(), "must be an absolute path"},
        {"root", "/", newDir(), "must be an absolute path"},
        {"link on the way", installDir(), m_root / "link/trellan", "is a symbolic link"},
        {"missing new folder", installDir(), workDir() / "absent", "cannot be read"},
        {"new folder is a file", installDir(), m_root / "file", "is not a folder"},
        {"new folder not an installation", installDir(), m_root / "notours",
         "does not look like a Trellan installation"},
        {"program is a link", installDir(), m_root / "linked",
         "does not look like a Trellan installation"},
        {"new inside the installation", installDir(), installDir() / "nested",
         "must not lie inside each other"},
        {"installation inside the new", installDir() / "nested", installDir(),
         "must not lie inside each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = validateSwapRequest({c.installDir, c.newDir}, dpkg);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "refused");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
    // The plain pair passes while no package list covers the installation.
    EXPECT_TRUE(validateSwapRequest({installDir(), newDir()}, dpkg));

    // The package manager's record names a file inside: never replaced.
    writeFile(dpkg / "trellan.list", (installDir() / "bin/trellan-cli").string() + "\n");
    const auto owned = validateSwapRequest({installDir(), newDir()}, dpkg);
    ASSERT_FALSE(owned);
    EXPECT_NE(owned.error().message.find("package manager"), std::string::npos);
}

TEST_F(HelperSwap, SwapsACopyInAndLeavesNothingBeside) {
    // The package info folder does not exist, so no package list can block the swap.
    const auto r = runPrivilegedSwap({installDir(), newDir()}, m_root / "no-dpkg");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(readFile(installDir() / "share/trellan/marker"), "0.7.0");
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
    // The caller's folder is the caller's to remove.
    EXPECT_EQ(readFile(newDir() / "bin/trellan-cli"), "new");
}

TEST_F(HelperSwap, AFailedMoveKeepsTheOldInstallationAndRemovesTheCopy) {
    int calls = 0;
    const RenameFunction failSecond = [&](const fs::path& from, const fs::path& to) {
        // The second rename fails, so the new copy is never moved in.
        return ++calls == 2 ? std::make_error_code(std::errc::io_error) : renamePath(from, to);
    };
    const auto r = runPrivilegedSwap({installDir(), newDir()}, m_root / "no-dpkg", failSecond);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "install");
    EXPECT_EQ(installed(), "old");
    // Besides the old installation being back, only "trellan" remains beside it, so the copy made
    // for the swap is gone.
    EXPECT_EQ(beside(), std::vector<std::string>{"trellan"});
}

TEST_F(HelperSwap, CopiesFoldersFilesAndLinksWithoutSetIdOrForeignWriteBits) {
    writeFile(newDir() / "lib/libx.so.1", "lib");
    // A relative link inside the tree; reading through the copy must reach the copied library.
    fs::create_symlink("libx.so.1", newDir() / "lib/libx.so");
    // An absolute link pointing out of the tree; it must be copied as a link, never followed.
    fs::create_symlink("/etc/shadow", newDir() / "lib/outside");
    ::chmod((newDir() / "bin/trellan-cli").c_str(), 06777);
    ::chmod((newDir() / "lib").c_str(), 0777);
    const fs::path to = workDir() / "copy";
    const auto r = copyTreeSafely(newDir(), to);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(readFile(to / "lib/libx.so"), "lib");
    // Links stay links: the copy never reads through one.
    EXPECT_TRUE(fs::is_symlink(to / "lib/outside"));
    EXPECT_EQ(fs::read_symlink(to / "lib/outside"), "/etc/shadow");
    struct stat st {};
    ASSERT_EQ(::stat((to / "bin/trellan-cli").c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits; 0755 means no set-id bits and no
    // write access for group or others.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((to / "lib").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(HelperSwap, CopyRefusesSpecialFilesAndPassedLimitsLeavingNoCopy) {
    struct Case {
        const char* name;
        bool fifo;
        CopyLimits limits;
        const char* message;
    };
    const Case cases[] = {
        {"a FIFO", true, {}, "neither a folder, a regular file nor a link"},
        {"too many entries",
         false,
         {.maxTotalBytes = 1 << 20, .maxEntries = 3},
         "more than 3 entries"},
        {"too many bytes", false, {.maxTotalBytes = 4, .maxEntries = 100}, "more than 4 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies its own tree, named after the case, so leftovers from one case cannot
        // affect another.
        const fs::path from = workDir() / c.name;
        writeFile(from / "bin/trellan-cli", "program");
        writeFile(from / "share/a", "a");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo((from / "share/pipe").c_str(), 0644), 0);
        }
        const fs::path to = workDir() / (std::string(c.name) + " copy");
        const auto r = copyTreeSafely(from, to, c.limits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "refused");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        // A refused copy leaves no partial destination behind.
        EXPECT_FALSE(fs::exists(to));
    }
}

}  // namespace
}  // namespace trellan::update

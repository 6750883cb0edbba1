/*
 * Exercises the filesystem side of self-update: swapping a freshly unpacked folder into the
 * installation's place, classifying an installation folder as package-managed, self-contained or
 * not writable, and building the pkexec command line for the privileged helper. The Install
 * fixture gives each test a private folder under /tmp holding the old installation, `trellan`, and
 * the new one beside it, `.trellan-new`. Each has a bin/trellan file whose content, "old" or
 * "new", tells them apart. Failure cases pass a RenameFunction that fails at a chosen call and
 * forwards every other call to renamePath.
 */
#include "shell/update/install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which
    // then fails the content comparisons.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trellan-install-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so after this call pattern holds the name of the
        // folder it created.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(installDir() / "bin");
        std::ofstream(installDir() / "bin/trellan") << "old";
        fs::create_directories(newDir() / "bin");
        std::ofstream(newDir() / "bin/trellan") << "new";
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path installDir() const { return m_root / "trellan"; }
    fs::path newDir() const { return m_root / ".trellan-new"; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Only direct entries of the root are listed, so tests can check what was left beside the
        // installation; sorting removes any dependence on directory order.
        for (const auto& e : fs::directory_iterator(m_root)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path m_root;
};

TEST_F(Install, SwapPutsTheNewFolderInPlaceAndRemovesTheOld) {
    const auto r = swapInstallation(installDir(), newDir());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(readFile(installDir() / "bin/trellan"), "new");
    // Only "trellan" remains: neither .trellan-new nor any folder the old installation was moved
    // aside to is left behind.
    EXPECT_EQ(names(), std::vector<std::string>{"trellan"});
}

// The renames fail one by one at a chosen step, as a full disk or a busy folder would.
TEST_F(Install, SwapKeepsTheOldInstallationWhenAMoveFails) {
    struct Case {
        const char* name;
        int failingCall;  // 1: moving the old aside, 2: moving the new in, 3: moving back
        std::errc error;
        const char* code;
        const char* message;
        const char* installed;  // what the installation folder then holds
    };
    const Case cases[] = {
        {"old folder may not move", 1, std::errc::permission_denied, "permission", "could not move",
         "old"},
        {"old folder busy", 1, std::errc::device_or_resource_busy, "install", "could not move",
         "old"},
        {"new folder fails to move in", 2, std::errc::no_space_on_device, "install",
         "could not move the new folder", "old"},
        {"moving back fails too", 3, std::errc::io_error, "install", "nor the old one back",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        std::vector<std::pair<fs::path, fs::path>> moves;
        const RenameFunction rename = [&](const fs::path& from, const fs::path& to) {
            ++calls;
            moves.emplace_back(from, to);
            // The step that fails, and with "moving back fails" also the one before it.
            if (calls == c.failingCall || (c.failingCall == 3 && calls == 2))
                return std::make_error_code(c.error);
            return renamePath(from, to);
        };
        const auto r = swapInstallation(installDir(), newDir(), rename);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        if (c.installed) {
            EXPECT_EQ(readFile(installDir() / "bin/trellan"), c.installed);
            // Both folders are back under their original names, with the old content still
            // installed.
            EXPECT_EQ(names(), (std::vector<std::string>{".trellan-new", "trellan"}));
        } else {
            // The old folder stays where the message says, nothing was removed.
            ASSERT_EQ(moves.size(), 3u);
            EXPECT_EQ(readFile(moves[0].second / "bin/trellan"), "old");
            EXPECT_NE(r.error().message.find(moves[0].second.string()), std::string::npos);
            // Puts the old folder back by hand so the next case starts from the same layout the
            // fixture created.
            fs::rename(moves[0].second, installDir());
        }
        // In every case the new folder is left where it was, untouched.
        EXPECT_EQ(readFile(newDir() / "bin/trellan"), "new");
    }
}

TEST_F(Install, ClassifiesPackageManagedAndSelfContainedFolders) {
    const fs::path info = m_root / "dpkg-info";
    fs::create_directories(info);
    // A package list whose entries do not cover the test folder, so it must not mark it as
    // package-managed.
    std::ofstream(info / "other.list") << "/.\n/opt\n/opt/otherapp\n/opt/otherapp/bin\n";
    // The installation path appears here, but only files ending in .list are expected to count.
    std::ofstream(info / "notes.md") << installDir().string() << "\n";  // not a .list
    EXPECT_EQ(classifyInstallation(installDir(), info), InstallKind::SelfContained);
    // Paths under /usr are expected to be package-managed even though no list names them.
    EXPECT_EQ(classifyInstallation("/usr/lib/trellan", info), InstallKind::PackageManaged);
    EXPECT_EQ(classifyInstallation("/usr", info), InstallKind::PackageManaged);

    // A package that owns the folder, or only a file inside it.
    std::ofstream(info / "trellan.list") << "/.\n"
                                         << m_root.string() << "\n"
                                         << (installDir() / "bin/trellan").string() << "\n";
    // Now a list names a file inside the installation, which is enough to make it package-managed.
    EXPECT_EQ(classifyInstallation(installDir(), info), InstallKind::PackageManaged);
    // A sibling whose name starts the same is not inside.
    fs::create_directories(m_root / "trellan-old");
    // The list also names m_root, this sibling's parent, and a path beginning with m_root/trellan,
    // yet the sibling stays self-contained. So a listed parent does not claim its children, and
    // paths are compared by component, not by string prefix.
    EXPECT_EQ(classifyInstallation(m_root / "trellan-old", info), InstallKind::SelfContained);
    // With no package info folder at all, nothing can be package-managed.
    EXPECT_EQ(classifyInstallation(installDir(), m_root / "no-such-folder"),
              InstallKind::SelfContained);
}

// Whether a user other than the folder's owner may replace it, asked as that user. Tests run
// as root, who may write everywhere, so the question runs in a child as "nobody".
InstallKind classifyAsNobody(const fs::path& dir) {
    // The identity change happens in a forked child so the test process keeps running as root; the
    // answer comes back as the exit status, so InstallKind values must fit in 0..255 and differ
    // from 100.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user because, once the user is no longer root, setgid
        // would be refused; 100 signals that dropping either one failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(static_cast<int>(classifyInstallation(dir, "/nonexistent")));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "could not become nobody";
    // Turns the child's exit status back into the InstallKind it classified.
    return static_cast<InstallKind>(WEXITSTATUS(status));
}

TEST_F(Install, FolderTheUserMayNotMoveNeedsTheHelper) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    // 0755 lets only the owner, root, write, so user 65534 can write neither the parent nor the
    // folder.
    fs::permissions(m_root, fs::perms(0755));
    fs::permissions(installDir(), fs::perms(0755));
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::NotWritable);
    // Writable folder, but a parent the user may not write: the folder cannot be moved.
    fs::permissions(installDir(), fs::perms::all);
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::NotWritable);
    fs::permissions(m_root, fs::perms::all);
    // Only when both the folder and its parent allow writes by everyone can the folder be moved,
    // so it counts as self-contained.
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::SelfContained);
}

TEST(PrivilegedSwap, ArgumentsAreSeparateAndChecked) {
    // Spaces and shell-looking text must come back as one untouched element of the argument
    // vector; nothing is split or joined.
    const auto ok = privilegedSwapCommand("/opt/trellan/libexec/trellan-swap",
                                          "/opt/my apps/trellan; rm -rf ~", "/opt/my apps/.new");
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(*ok, (std::vector<std::string>{"pkexec", "/opt/trellan/libexec/trellan-swap",
                                             "--install-dir", "/opt/my apps/trellan; rm -rf ~",
                                             "--new-dir", "/opt/my apps/.new"}));
    struct Case {
        const char* name;
        fs::path helper, install, fresh;
    };
    // Each of these is expected to be refused with the "install" code: a relative helper, a
    // relative folder, a folder argument that starts like an option, and a path containing a line
    // break.
    const Case bad[] = {
        {"relative helper", "trellan-swap", "/opt/t", "/opt/.n"},
        {"relative folder", "/h", "opt/t", "/opt/.n"},
        {"option-looking folder", "/h", "/opt/t", "--help"},
        {"line break", "/h", "/opt/t\n--new-dir", "/opt/.n"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const auto r = privilegedSwapCommand(c.helper, c.install, c.fresh);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "install");
    }
}

}  // namespace
}  // namespace trellan::update

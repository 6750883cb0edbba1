/*
 * Tests the install step: swapping a prepared folder into place, sorting a folder into an install
 * kind, sweeping crash leftovers and building the privileged helper's command line. Each test gets
 * a fresh temporary root holding "trellan", the current installation whose bin/trellan reads
 * "old", and the sibling ".trellan-new", whose bin/trellan reads "new". swapInstallation takes a
 * SwapOperations whose exchange and rename members the tests replace, so that failures at a chosen
 * step can be staged without a real file system fault. Checks that must run as another user fork a
 * child and read the result from its exit status.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "release_fixture.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty range and so an empty string, which makes a missing
// file show up as a failed comparison, not as a crash.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/trellan-install-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The tree is written with withMarker, so the classification tests below see this folder
        // as one a release made.
        testing::writeTree(installDir(), testing::withMarker({{"bin/trellan", "old"}}));
        fs::create_directories(newDir() / "bin");
        std::ofstream(newDir() / "bin/trellan") << "new";
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path installDir() const { return m_root / "trellan"; }
    fs::path newDir() const { return m_root / ".trellan-new"; }
    // Sorted, so comparisons do not depend on directory order; names beginning with '.' sort
    // before "trellan".
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_root)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path m_root;
};

// Only rename is replaced, so the exchange is the real one; zero renames shows the swap needed no
// fallback, and a root holding only "trellan" shows that the old folder was removed and nothing
// else was left.
TEST_F(Install, SwapExchangesTheFoldersInOneStepAndRemovesTheOld) {
    int renames = 0;
    SwapOperations ops;
    // The renames still happen through renamePath, so a fallback would succeed here and be counted
    // rather than fail.
    ops.rename = [&](const fs::path& from, const fs::path& to) {
        ++renames;
        return renamePath(from, to);
    };
    const auto r = swapInstallation(installDir(), newDir(), ops);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(readFile(installDir() / "bin/trellan"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"trellan"});
    EXPECT_EQ(renames, 0) << "the exchange needs no separate moves";
}

TEST_F(Install, AFailedExchangeChangesNothing) {
    struct Case {
        const char* name;
        std::errc error;
        const char* code;
    };
    // A refused exchange maps permission and read-only errors to the "permission" code and any
    // other error, such as busy, to "install".
    const Case cases[] = {
        {"may not", std::errc::permission_denied, "permission"},
        {"read-only", std::errc::read_only_file_system, "permission"},
        {"busy", std::errc::device_or_resource_busy, "install"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwapOperations ops;
        ops.exchange = [&](const fs::path&, const fs::path&) {
            return std::make_error_code(c.error);
        };
        // These errors must end the swap: any rename after them fails the test.
        ops.rename = [](const fs::path&, const fs::path&) {
            ADD_FAILURE() << "no move after a refused exchange";
            return std::error_code();
        };
        const auto r = swapInstallation(installDir(), newDir(), ops);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
        // Both folders keep their contents, so neither one was moved or removed.
        EXPECT_EQ(readFile(installDir() / "bin/trellan"), "old");
        EXPECT_EQ(readFile(newDir() / "bin/trellan"), "new");
    }
}

// Where the file system cannot exchange, the renames fail one by one at a chosen step, as a
// full disk or a busy folder would.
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
        SwapOperations ops;
        // invalid_argument stands for a file system that cannot exchange, which sends the swap to
        // the three-rename fallback that these cases break.
        ops.exchange = [](const fs::path&, const fs::path&) {
            return std::make_error_code(std::errc::invalid_argument);
        };
        // The fallback's calls come in order: 1 moves the old folder aside, 2 moves the new one
        // in, 3 moves the old one back. For failingCall 3, calls 2 and 3 both fail, so the new
        // folder never arrives and the old one stays aside.
        ops.rename = [&](const fs::path& from, const fs::path& to) {
            ++calls;
            moves.emplace_back(from, to);
            // The step that fails, and with "moving back fails" also the one before it.
            if (calls == c.failingCall || (c.failingCall == 3 && calls == 2))
                return std::make_error_code(c.error);
            return renamePath(from, to);
        };
        const auto r = swapInstallation(installDir(), newDir(), ops);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        // Where the old folder is back in place, both sibling folders remain and nothing was
        // swept.
        if (c.installed) {
            EXPECT_EQ(readFile(installDir() / "bin/trellan"), c.installed);
            EXPECT_EQ(names(), (std::vector<std::string>{".trellan-new", "trellan"}));
        } else {
            // The old folder stays where the message says, nothing was removed.
            ASSERT_EQ(moves.size(), 3u);
            EXPECT_EQ(readFile(moves[0].second / "bin/trellan"), "old");
            EXPECT_NE(r.error().message.find(moves[0].second.string()), std::string::npos);
            // Moving it back by hand restores the fixture, since the next case expects "trellan"
            // in place.
            fs::rename(moves[0].second, installDir());
        }
        // In every case the new folder is still there, untouched.
        EXPECT_EQ(readFile(newDir() / "bin/trellan"), "new");
    }
}

// The second argument is the folder that dpkg's package lists are read from; only files ending in
// .list are read.
TEST_F(Install, ClassifiesPackageManagedAndSelfContainedFolders) {
    const fs::path info = m_root / "dpkg-info";
    fs::create_directories(info);
    std::ofstream(info / "other.list") << "/.\n/opt\n/opt/otherapp\n/opt/otherapp/bin\n";
    std::ofstream(info / "notes.md") << installDir().string() << "\n";  // not a .list
    // other.list names "/." and "/opt", which contain installDir; listing a containing folder does
    // not make the folder package managed.
    EXPECT_EQ(classifyInstallation(installDir(), info), InstallKind::SelfContained);
    // These two paths are package managed even though no list names them.
    EXPECT_EQ(classifyInstallation("/usr/lib/trellan", info), InstallKind::PackageManaged);
    EXPECT_EQ(classifyInstallation("/usr", info), InstallKind::PackageManaged);

    // A package that owns the folder, or only a file inside it.
    std::ofstream(info / "trellan.list") << "/.\n"
                                         << m_root.string() << "\n"
                                         << (installDir() / "bin/trellan").string() << "\n";
    // This list names installDir's parent and a file inside it.
    EXPECT_EQ(classifyInstallation(installDir(), info), InstallKind::PackageManaged);
    // A sibling whose name starts the same is not inside.
    testing::writeTree(m_root / "trellan-old", testing::withMarker({{"bin/trellan", "old"}}));
    // The sibling carries a marker as well, so only its path differs: "trellan-old" begins with
    // the same characters as "trellan" yet counts as outside the listed folder.
    EXPECT_EQ(classifyInstallation(m_root / "trellan-old", info), InstallKind::SelfContained);
    // A missing list folder is not an error; the folder is judged by its marker alone.
    EXPECT_EQ(classifyInstallation(installDir(), m_root / "no-such-folder"),
              InstallKind::SelfContained);
}

// Only a folder a release made, unchanged, is the program's to replace: a prefix such as
// ~/.local holds other programs and the user's files.
TEST_F(Install, AFolderNotMadeByAReleaseIsForeign) {
    // No package lists, so only the folder's own contents and marker decide.
    const fs::path none = m_root / "no-dpkg";
    struct Case {
        const char* name;
        testing::Files files;
        std::string marker;  // empty: the release's own list
    };
    // "-" writes no marker at all; the other cases write a marker that does not match the tree: an
    // extra file, a file that is missing, or the "f" kind given for "bin", which is a folder.
    const Case cases[] = {
        {"a prefix install", {{"bin/trellan", "x"}, {"bin/other", "y"}, {"share/doc/z", "z"}}, "-"},
        {"a file added to a release",
         {{"bin/trellan", "x"}, {"notes.txt", "mine"}},
         testing::markerFor({{"bin/trellan", "x"}})},
        {"a file gone from a release",
         {{"bin/trellan", "x"}},
         testing::markerFor({{"bin/trellan", "x"}, {"bin/trellan-cli", "y"}})},
        {"a list that names a folder as a file",
         {{"bin/trellan", "x"}},
         "f bin\nf bin/trellan\nd share\nd share/trellan\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = m_root / "prefix";
        testing::writeTree(dir, c.files);
        if (c.marker != "-") testing::writeFile(dir / "share/trellan/release-files", c.marker);
        EXPECT_EQ(classifyInstallation(dir, none), InstallKind::Foreign);
        // Foreign must also be a kind that isReplaceable refuses.
        EXPECT_FALSE(isReplaceable(classifyInstallation(dir, none)));
        // Each case writes into the same path, so it is cleared first.
        fs::remove_all(dir);
    }
    // A link where the release has a file is a change too.
    fs::remove(installDir() / "bin/trellan");
    // The marker lists a file at bin/trellan; a symlink there counts as a change even though its
    // target is a file.
    fs::create_symlink("/bin/sh", installDir() / "bin/trellan");
    EXPECT_EQ(classifyInstallation(installDir(), none), InstallKind::Foreign);
}

// What a crash mid-update leaves beside the installation is swept at the next start, but not
// what an update running right now is using, nor anything else.
TEST_F(Install, SweepsOnlyOldLeftoversOfThisInstallation) {
    // Removed so that names() shows only the entries made below.
    fs::remove_all(newDir());
    // The two leftovers are backdated two hours; ".trellan.update-Recent" keeps the current time
    // and stands for an update still running.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {".trellan.update-Ab12Cd", ".trellan.old-123456"}) {
        fs::create_directories(m_root / name / "trellan/bin");
        fs::last_write_time(m_root / name, old);
    }
    fs::create_directories(m_root / ".trellan.update-Recent");
    fs::create_directories(m_root / ".other.update-Ab12Cd");
    fs::create_directories(m_root / "keep");
    std::ofstream(m_root / "keep/file") << "mine";
    // A symlink with a leftover's name must be neither followed nor removed: keep/file still reads
    // "mine" afterwards.
    fs::create_directory_symlink(m_root / "keep", m_root / ".trellan.old-999");
    const auto removed = sweepUpdateLeftovers(installDir());
    // Only the two backdated directories count as removed.
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(names(), (std::vector<std::string>{".other.update-Ab12Cd", ".trellan.old-999",
                                                 ".trellan.update-Recent", "keep", "trellan"}));
    EXPECT_EQ(readFile(m_root / "keep/file"), "mine");
    // A leftover name is '.', then the installation's folder name, then ".update-" or ".old-",
    // then a non-empty rest. A versioned name counts only beside the installation folder of that
    // same name.
    for (const auto& [name, install, leftover] :
         std::vector<std::tuple<std::string, std::string, bool>>{
             {".trellan.update-x", "trellan", true},
             {".trellan.old-1", "trellan", true},
             {".trellan.update-", "trellan", false},
             {"trellan.update-x", "trellan", false},
             {".trellan-0.6.0.update-x", "trellan", false},
             {".trellan-0.6.0.update-x", "trellan-0.6.0", true}}) {
        EXPECT_EQ(isUpdateLeftover(name, install), leftover) << name << " beside " << install;
    }
}

// Whether a user other than the folder's owner may replace it, asked as that user. Tests run
// as root, who may write everywhere, so the question runs in a child as "nobody".
InstallKind classifyAsNobody(const fs::path& dir) {
    // setgid comes before setuid, because once the uid is dropped the group can no longer be
    // changed. Exit code 100 marks a failed switch. Otherwise the exit status carries the
    // InstallKind value, so that value has to fit in 0–255 and must not be 100. _exit skips the
    // parent's exit handlers in the child.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(static_cast<int>(classifyInstallation(dir, "/nonexistent")));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS means something only for a child that exited normally.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "could not become nobody";
    return static_cast<InstallKind>(WEXITSTATUS(status));
}

TEST_F(Install, FolderTheUserMayNotMoveNeedsTheHelper) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    // With 0755 on both folders, nobody may write neither the installation nor its parent.
    fs::permissions(m_root, fs::perms(0755));
    fs::permissions(installDir(), fs::perms(0755));
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::NotWritable);
    // Writable folder, but a parent the user may not write: the folder cannot be moved.
    fs::permissions(installDir(), fs::perms::all);
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::NotWritable);
    fs::permissions(m_root, fs::perms::all);
    // Only with both folders writable is the result SelfContained.
    EXPECT_EQ(classifyAsNobody(installDir()), InstallKind::SelfContained);
}

// The command is an argument vector, not a shell line: a helper path with spaces, ';' and '~'
// comes out as one argument, unchanged, before "--signature" and the signature.
TEST(PrivilegedUpdateCommand, ArgumentsAreSeparateAndChecked) {
    const auto ok = privilegedUpdateCommand(
        "/usr/bin/pkexec", "/opt/my apps/trellan; rm -rf ~/lib/trellan/h", "QUJD+/==");
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(*ok, (std::vector<std::string>{"/usr/bin/pkexec",
                                             "/opt/my apps/trellan; rm -rf ~/lib/trellan/h",
                                             "--signature", "QUJD+/=="}));
    struct Case {
        const char* name;
        fs::path pkexec, helper;
        std::string signature;
    };
    // Refused: a pkexec that would be looked up on PATH, a relative helper, a line break in the
    // helper path, a signature that reads as an option, and an empty signature. Each is refused
    // with the "install" code.
    const Case bad[] = {
        {"pkexec looked up on PATH", "pkexec", "/h", "QUJD"},
        {"relative helper", "/usr/bin/pkexec", "trellan-update-helper", "QUJD"},
        {"line break", "/usr/bin/pkexec", "/h\n--install-dir", "QUJD"},
        {"option in the signature", "/usr/bin/pkexec", "/h", "--install-dir"},
        {"no signature", "/usr/bin/pkexec", "/h", ""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const auto r = privilegedUpdateCommand(c.pkexec, c.helper, c.signature);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "install");
    }
}

}  // namespace
}  // namespace trellan::update

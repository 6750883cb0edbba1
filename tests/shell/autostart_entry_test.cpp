// The login autostart entry: its text, where it lives, and the switch that follows it.

#include "shell/platform/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace trellan::shell {
namespace {

namespace fs = std::filesystem;

// The folder name depends only on the process id, so every TempDir in this process shares one
// path. An instance must be gone before the next one is made, as with the loop-scoped instance in
// the switch test. The destructor gives the owner full rights on the top folder first, and the
// error_code overloads keep it from throwing.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("autostart-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

// Reads the whole file. A missing file gives an empty string.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AutostartEntry, ExecArgumentsAreQuotedAndEscapedByTheDesktopEntryRules) {
    struct Case {
        const char* name;
        const char* argument;
        const char* value;  // as written after "Exec="
    };
    // Expected values are C++ literals, so every backslash in them is written twice. For example
    // "\"/home/\\\\$me/trellan\"" holds two backslashes before $: quoting escapes the $, and the
    // value's own escaping doubles that backslash.
    const Case cases[] = {
        {"a plain path stays bare", "/usr/bin/trellan", "/usr/bin/trellan"},
        {"a space needs quotes", "/opt/Trellan App/trellan", "\"/opt/Trellan App/trellan\""},
        {"a percent sign is doubled, no quotes", "/opt/100%/trellan", "/opt/100%%/trellan"},
        {"a dollar sign is escaped inside quotes", "/home/$me/trellan",
         "\"/home/\\\\$me/trellan\""},
        {"a double quote", "/a\"b", "\"/a\\\\\"b\""},
        {"a backquote", "/a`b", "\"/a\\\\`b\""},
        // Quoting escapes the backslash, and the value's own escaping doubles both: four.
        {"a backslash becomes four", "/a\\b", "\"/a\\\\\\\\b\""},
        {"a single quote only needs the quotes", "/it's/trellan", "\"/it's/trellan\""},
        {"a newline is written as an escape", "/a\nb", "\"/a\\nb\""},
        {"a tilde is not expanded by anyone", "~/bin/trellan", "\"~/bin/trellan\""},
        {"an empty argument is kept as one", "", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(execArgument(c.argument), c.value);
    }
}

TEST(AutostartEntry, TheEntryStartsTheProgramHiddenAndIsOnForGnome) {
    // TryExec keeps the raw path, while Exec quotes the path because of its space and then appends
    // --hidden.
    EXPECT_EQ(autostartEntryText("/opt/Trellan App/bin/trellan"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Trellan\n"
              "Comment=Posture coach\n"
              "TryExec=/opt/Trellan App/bin/trellan\n"
              "Exec=\"/opt/Trellan App/bin/trellan\" --hidden\n"
              "Icon=app.trellan.Trellan\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, LivesInTheUsersConfigFolder) {
    struct Case {
        const char* name;
        const char* xdgConfigHome;
        const char* home;
        const char* path;  // empty: no folder
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "/cfg", "/home/me", "/cfg/autostart/app.trellan.Trellan.desktop"},
        {"unset: ~/.config", "", "/home/me",
         "/home/me/.config/autostart/app.trellan.Trellan.desktop"},
        {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/me",
         "/home/me/.config/autostart/app.trellan.Trellan.desktop"},
        {"neither", "", "", ""},
        {"a relative HOME", "", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = autostartEntryPath(c.xdgConfigHome, c.home);
        // An empty expected path marks a case that must fail with the error code "autostart". A
        // relative XDG_CONFIG_HOME falls back to HOME/.config, and a relative or empty HOME gives
        // the error.
        if (*c.path) {
            ASSERT_TRUE(path) << path.error().message;
            EXPECT_EQ(*path, fs::path(c.path));
        } else {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.error().code, "autostart");
        }
    }
}

TEST(AutostartEntry, TheSwitchIsOnWhileAnEntryThatIsNotTurnedOffExists) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        bool on;
    };
    const Case cases[] = {
        {"no entry", nullptr, false},
        {"our entry", "[Desktop Entry]\nExec=trellan --hidden\nX-GNOME-Autostart-enabled=true\n",
         true},
        {"turned off in GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"hidden", "[Desktop Entry]\nHidden = true\n", false},
        {"a Hidden key in another group counts not",
         "[Desktop Entry]\nExec=trellan\n[Desktop Action x]\nHidden=true\n", true},
        {"a comment counts not", "[Desktop Entry]\n# Hidden=true\n", true},
    };
    // Each case gets a fresh folder. Only keys in the [Desktop Entry] group count, spaces around
    // '=' are accepted, and lines starting with '#' are ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path entry = dir.path / "app.trellan.Trellan.desktop";
        if (c.text) std::ofstream(entry) << c.text;
        EXPECT_EQ(isAutostartEnabled(entry), c.on);
    }
    TempDir dir;
    // A directory at the entry's path reads as off.
    EXPECT_FALSE(isAutostartEnabled(dir.path));  // a folder is no entry
}

TEST(AutostartEntry, EnablingWritesTheFolderAndReplacesATurnedOffEntryDisablingRemovesIt) {
    TempDir dir;
    const fs::path entry = dir.path / "config/autostart/app.trellan.Trellan.desktop";
    // Disabling when there is no entry succeeds. Enabling then creates the missing
    // config/autostart folders.
    ASSERT_TRUE(disableAutostart(entry));  // nothing there: fine
    ASSERT_TRUE(enableAutostart(entry, "/usr/bin/trellan"));
    EXPECT_EQ(readText(entry), autostartEntryText("/usr/bin/trellan"));
    // The entry is overwritten with a turned-off one, to check that enabling replaces it rather
    // than keeping it.
    std::ofstream(entry) << "[Desktop Entry]\nHidden=true\n";
    ASSERT_TRUE(enableAutostart(entry, "/usr/bin/trellan"));
    EXPECT_TRUE(isAutostartEnabled(entry));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
              1);
    ASSERT_TRUE(disableAutostart(entry));
    EXPECT_FALSE(fs::exists(entry));
}

TEST(AutostartEntry, AFolderThatCannotBeWrittenFailsWithTheFoldersName) {
    // Under root, a read-only folder would not stop the write. Instead, a regular file named
    // "autostart" blocks creating the folder, and the error must name that folder.
    if (::geteuid() == 0) {
        // Root writes anywhere; a file in the folder's place fails for everybody.
        TempDir dir;
        std::ofstream(dir.path / "autostart") << "x";
        const auto r = enableAutostart(dir.path / "autostart/e.desktop", "/usr/bin/trellan");
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("autostart"), std::string::npos) << r.error().message;
        return;
    }
    TempDir dir;
    fs::create_directories(dir.path / "autostart");
    // The folder can be read and entered but not written, so creating e.desktop inside it fails.
    // The error must name the entry file.
    fs::permissions(dir.path / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = enableAutostart(dir.path / "autostart/e.desktop", "/usr/bin/trellan");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("e.desktop"), std::string::npos) << r.error().message;
}

TEST(AutostartEntry, AHiddenStartNeedsATrayAndAFinishedFirstRun) {
    struct Case {
        const char* name;
        bool asked, onboardingDone, tray, hidden;
    };
    // A hidden start needs all three conditions. Each other case turns off exactly one of them.
    const Case cases[] = {
        {"asked, done, tray", true, true, true, true},
        {"not asked", false, true, true, false},
        {"first run still to come", true, false, true, false},
        {"no tray to bring it back", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startsHidden(c.asked, c.onboardingDone, c.tray), c.hidden);
    }
}

}  // namespace
}  // namespace trellan::shell

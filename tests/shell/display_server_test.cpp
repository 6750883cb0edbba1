// The platform the program asks Qt for: the rules over what the session offers, and the probe
// and the pick against small compositors of the test's own (libwayland-server, globals only).

#include "shell/platform/display_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trellan::shell::platform {
namespace {

TEST(ChoosePlatform, FollowsWhatTheSessionOffers) {
    struct Case {
        const char* name;
        SessionDisplays session;
        std::string_view expected;
    };
    // Whenever SessionDisplays' first member is true, the answer is empty, whatever the compositor
    // is. LayerShell gives "wayland" either way. NoLayerShell gives "xcb" only when the second
    // member is true. Unreachable gives "xcb" or, without the second member, an empty answer.
    const Case cases[] = {
        {"sway, KDE Plasma, Hyprland: native wayland",
         {false, true, Compositor::LayerShell},
         "wayland"},
        {"layer-shell without XWayland", {false, false, Compositor::LayerShell}, "wayland"},
        {"GNOME: X11 through XWayland", {false, true, Compositor::NoLayerShell}, "xcb"},
        {"no layer-shell and no XWayland: wayland all the same",
         {false, false, Compositor::NoLayerShell},
         "wayland"},
        {"an X11 session", {false, true, Compositor::Unreachable}, "xcb"},
        {"no display at all: Qt says so", {false, false, Compositor::Unreachable}, ""},
        {"the user's platform on sway", {true, true, Compositor::LayerShell}, ""},
        {"the user's platform on GNOME", {true, true, Compositor::NoLayerShell}, ""},
        {"the user's platform on X11", {true, true, Compositor::Unreachable}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choosePlatform(c.session), c.expected);
    }
}

// A compositor that only lists globals, on a socket in a runtime folder of the test's own.
class GlobalsOnlyCompositor {
public:
    // On the socket `name`, or the first free "wayland-N".
    explicit GlobalsOnlyCompositor(const std::vector<const char*>& globals,
                                   const char* name = nullptr) {
        m_display = wl_display_create();
        // wl_display_add_socket_auto returns the chosen name, or null on failure. A given name is
        // kept only if binding it succeeds, so socket() returns "" for a socket that could not be
        // opened.
        if (!name)
            m_socket = wl_display_add_socket_auto(m_display);
        else if (wl_display_add_socket(m_display, name) == 0)
            m_socket = name;
        // Each fake interface has only a name and version 1, with no requests or events, so
        // clients see it listed and nothing more. All entries are pushed before any global is
        // created, because wl_global_create keeps a pointer to the interface, and a later
        // reallocation of the vector would move them.
        for (const char* name : globals) {
            m_interfaces.push_back(wl_interface{name, 1, 0, nullptr, 0, nullptr});
        }
        for (const wl_interface& interface : m_interfaces) {
            wl_global_create(m_display, &interface, 1, nullptr,
                             [](wl_client*, void*, uint32_t, uint32_t) {});
        }
        // Dispatch waits at most 20 ms, so the thread rechecks m_stop at least that often. Each
        // pass also flushes replies to clients.
        m_thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(m_display);
            while (!m_stop) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(m_display);
            }
        });
    }
    ~GlobalsOnlyCompositor() {
        // The thread is stopped and joined before the display is destroyed, because the loop uses
        // m_display until it ends.
        m_stop = true;
        m_thread.join();
        wl_display_destroy(m_display);
    }
    std::string socket() const { return m_socket ? m_socket : ""; }

private:
    wl_display* m_display = nullptr;
    const char* m_socket = nullptr;
    std::vector<wl_interface> m_interfaces;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sets the variables of one case and puts back what was there before.
class Environment {
public:
    // Every call saves the earlier value, or nullopt if unset, even for a name already set.
    // Restoring in reverse order brings back the oldest value. For example, with A unset, set A to
    // "1" and then to "2": the destructor first puts back "1", then unsets A.
    void set(const char* name, std::optional<std::string> value) {
        const char* before = ::getenv(name);
        m_saved.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
        put(name, value);
    }
    ~Environment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) put(it->first, it->second);
    }

private:
    static void put(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

class DisplayServerTest : public ::testing::Test {
protected:
    // Each test process gets its own owner-only runtime folder, and XDG_RUNTIME_DIR points there.
    // The compositors' sockets are created there, and the probe looks for them there.
    void SetUp() override {
        m_runtime = std::filesystem::temp_directory_path() /
                    ("trellan-display-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_runtime);
        std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
        m_env.set("XDG_RUNTIME_DIR", m_runtime.string());
    }
    // TearDown runs before the fixture is destroyed, so the folder is removed first, and m_env
    // then restores XDG_RUNTIME_DIR.
    void TearDown() override { std::filesystem::remove_all(m_runtime); }

    std::filesystem::path m_runtime;
    Environment m_env;
};

TEST_F(DisplayServerTest, ProbeTellsLayerShellCompositorsFromOthers) {
    {
        GlobalsOnlyCompositor sway({"wl_compositor", "zwlr_layer_shell_v1", "xdg_wm_base"});
        m_env.set("WAYLAND_DISPLAY", sway.socket());
        EXPECT_EQ(probeCompositor(), Compositor::LayerShell);
    }
    {
        // This compositor lists zwlr_layer_shell_v2 instead of v1 and still reads as NoLayerShell:
        // only the exact v1 name counts.
        GlobalsOnlyCompositor gnome({"wl_compositor", "xdg_wm_base", "zwlr_layer_shell_v2"});
        m_env.set("WAYLAND_DISPLAY", gnome.socket());
        EXPECT_EQ(probeCompositor(), Compositor::NoLayerShell);
    }
    m_env.set("WAYLAND_DISPLAY", "wayland-nobody-listens");
    EXPECT_EQ(probeCompositor(), Compositor::Unreachable);
    // Without the variable libwayland would try wayland-0, which is not this session's.
    GlobalsOnlyCompositor other({"zwlr_layer_shell_v1"}, "wayland-0");
    // The assertion guards the next check: if wayland-0 was already taken, the test stops here.
    ASSERT_EQ(other.socket(), "wayland-0");
    m_env.set("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EQ(probeCompositor(), Compositor::Unreachable);
}

TEST_F(DisplayServerTest, PickHandsQtThePlatformAndForgetsItForOtherPrograms) {
    GlobalsOnlyCompositor sway({"wl_compositor", "zwlr_layer_shell_v1"});
    GlobalsOnlyCompositor gnome({"wl_compositor"});
    struct Case {
        const char* name;
        std::optional<std::string> qpa;  // QT_QPA_PLATFORM before
        std::optional<std::string> wayland;
        std::optional<std::string> x11;
        std::vector<std::string> arguments;
        std::optional<std::string> picked;  // QT_QPA_PLATFORM for Qt
    };
    // When the arguments name a platform, or neither display variable is set, QT_QPA_PLATFORM must
    // stay unset. A value set beforehand by the user is kept as it is.
    const Case cases[] = {
        {"sway", std::nullopt, sway.socket(), ":1", {}, "wayland"},
        {"GNOME", std::nullopt, gnome.socket(), ":1", {}, "xcb"},
        {"X11", std::nullopt, std::nullopt, ":1", {}, "xcb"},
        {"QT_QPA_PLATFORM=xcb on sway", "xcb", sway.socket(), ":1", {}, "xcb"},
        {"QT_QPA_PLATFORM=wayland on GNOME", "wayland", gnome.socket(), ":1", {}, "wayland"},
        {"-platform on sway",
         std::nullopt,
         sway.socket(),
         ":1",
         {"-platform", "xcb"},
         std::nullopt},
        {"--platform=offscreen on X11",
         std::nullopt,
         std::nullopt,
         ":1",
         {"--platform=offscreen"},
         std::nullopt},
        {"nothing to show windows on", std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        env.set("QT_QPA_PLATFORM", c.qpa);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("DISPLAY", c.x11);
        std::vector<std::string> strings = {"trellan"};
        strings.insert(strings.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        // The pointers come from the strings' own buffers, and the vector is not resized
        // afterwards, so they stay valid. A null ends the list, as in main's argv.
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);

        pickPlatform(static_cast<int>(strings.size()), argv.data());
        const char* picked = ::getenv("QT_QPA_PLATFORM");
        EXPECT_EQ(picked ? std::optional<std::string>(picked) : std::nullopt, c.picked);
        forgetPickedPlatform();
        const char* after = ::getenv("QT_QPA_PLATFORM");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.qpa)
            << "programs started later get the user's own setting";
    }
}

}  // namespace
}  // namespace trellan::shell::platform

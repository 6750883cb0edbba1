/*
 * Writes, locates, reads and removes the XDG autostart entry that starts the program hidden at
 * login. autostartEntryText builds the entry's text: execArgument quotes the program path for the
 * Exec line, and stringValue escapes each value. autostartEntryPath picks the folder from the
 * environment. enableAutostart writes the entry with writeFileAtomically, and disableAutostart
 * deletes it. isAutostartEnabled reads back only the main group, looking for the keys that desktop
 * tools use to switch an entry off.
 */
#include "shell/platform/autostart_entry.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "store/records_file.h"

namespace trellan::shell {

namespace fs = std::filesystem;

namespace {

// A string value: only the escapes of the format, no quoting.
std::string stringValue(std::string_view text) {
    // Each special character becomes two characters; every other byte is copied as it is. For
    // example, a tab becomes a backslash followed by "t", and "a\b" becomes "a\\b".
    std::string value;
    for (char c : text) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value.push_back(c);
        }
    }
    return value;
}

std::string trimmed(std::string_view s) {
    // Carriage returns are stripped too, so lines from a file with CRLF endings compare equal. A
    // line of only blanks gives an empty string.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace

std::string execArgument(std::string_view argument) {
    // Characters that make an argument need quotes, by the Desktop Entry rules.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string field;
    for (char c : argument) {
        field.push_back(c);
        // For example, "50%" becomes "50%%", so the launcher reads a literal percent sign and not
        // a field code.
        if (c == '%') field.push_back('%');
    }
    std::string quoted;
    // An empty argument is quoted as "" so that it stays an argument. A path such as "/opt/my
    // app/trellan" holds a space, so it is quoted whole.
    if (field.empty() || field.find_first_of(reserved) != std::string::npos) {
        quoted.push_back('"');
        for (char c : field) {
            // Inside the quotes only these four characters need a backslash. For example, a$b
            // becomes "a\$b", and stringValue then doubles that backslash to "a\\$b".
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        quoted.push_back('"');
    } else {
        quoted = field;
    }
    // The value is a desktop entry string too, whose escapes are undone before the quotes.
    return stringValue(quoted);
}

std::string autostartEntryText(const fs::path& program) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Trellan\n";
    text += "Comment=Posture coach\n";
    // The desktop skips the entry once the program is gone, instead of failing at each login.
    text += "TryExec=" + stringValue(program.string()) + "\n";
    text +=
        "Exec=" + execArgument(program.string()) + " " + std::string(kStartHiddenArgument) + "\n";
    text += "Icon=" + std::string(kAppId) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

Result<fs::path> autostartEntryPath(std::string_view xdgConfigHome, std::string_view home) {
    fs::path config;
    // Only an absolute path counts. A relative XDG_CONFIG_HOME falls through to HOME, so
    // HOME="/home/u" gives /home/u/.config/autostart/app.trellan.Trellan.desktop.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        config = fs::path(xdgConfigHome);
    } else if (!home.empty() && home.front() == '/') {
        config = fs::path(home) / ".config";
    } else {
        return unexpected("autostart",
                          "no config folder: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    }
    return config / "autostart" / (std::string(kAppId) + ".desktop");
}

Result<fs::path> autostartEntryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An unset variable becomes empty, which the overload treats as not absolute.
    return autostartEntryPath(config ? config : "", home ? home : "");
}

bool isAutostartEnabled(const fs::path& entry) {
    std::error_code ec;
    // The error_code overload keeps a stat failure from throwing; a missing entry, or one that
    // cannot be read, counts as off.
    if (!fs::is_regular_file(entry, ec)) return false;
    std::ifstream in(entry);
    if (!in) return false;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t.front() == '#') continue;
        if (t.front() == '[') {
            // Each group header switches the matching on or off, so keys in any other group are
            // ignored.
            inMainGroup = t == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trimmed(std::string_view(t).substr(0, eq));
        const std::string value = trimmed(std::string_view(t).substr(eq + 1));
        // Key and value are both trimmed, so "Hidden = true" also switches the entry off.
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    // An entry with no switch-off key in its main group is on, even an empty one.
    return true;
}

Result<void> enableAutostart(const fs::path& entry, const fs::path& program) {
    std::error_code ec;
    // Creating the folder gives no error when it already exists.
    fs::create_directories(entry.parent_path(), ec);
    if (ec) {
        return unexpected("autostart", "the folder " + quotedPath(entry.parent_path()) +
                                           " could not be created: " + ec.message());
    }
    return writeFileAtomically(entry, autostartEntryText(program));
}

Result<void> disableAutostart(const fs::path& entry) {
    std::error_code ec;
    // Removing a file that is absent returns false without setting ec, so disabling twice still
    // succeeds.
    fs::remove(entry, ec);
    if (ec) {
        return unexpected("autostart",
                          quotedPath(entry) + " could not be removed: " + ec.message());
    }
    return {};
}

bool startsHidden(bool hiddenAsked, bool onboardingDone, bool trayAvailable) {
    return hiddenAsked && onboardingDone && trayAvailable;
}

}  // namespace trellan::shell

/*
 * Decides whether this process may replace the installation folder itself, does the replacement
 * with two renames, or builds the command that has a privileged helper do it. classifyInstallation
 * resolves the folder and checks /usr, dpkg's "*.list" files and then write access, in that order.
 * swapInstallation moves the old folder to a free hidden name beside it, moves the new folder in,
 * and moves the old one back if that fails. The rename step is passed in, so a failing move can be
 * substituted for the real one.
 */
#include "shell/update/install.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// True when `path` is `folder` itself or lies inside it. The '/' test makes "/usr/bin" count as
// under "/usr" but not "/usrlocal". A trailing slash on `folder` would make its children fail the
// test, which is why classifyInstallation strips trailing slashes first.
bool isUnder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// A name beside `installDir` that nothing uses yet.
fs::path asideName(const fs::path& installDir) {
    // The name ".<folder>.old-N" takes N from 0 to 999999. It is hidden and has the same parent,
    // so the rename stays on the same file system.
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        std::string name = ".";
        name += installDir.filename().string();
        name += ".old-";
        name += std::to_string(rd() % 1000000);
        const fs::path candidate = installDir.parent_path() / name;
        std::error_code ec;
        // symlink_status makes a dangling link count as taken. A status that cannot be read is not
        // counted as existing, so that candidate is used.
        if (!fs::exists(fs::symlink_status(candidate, ec)) || attempt > 100) return candidate;
    }
}

}  // namespace

InstallKind classifyInstallation(const fs::path& installDir, const fs::path& dpkgInfoDir) {
    std::error_code ec;
    // weakly_canonical resolves symlinks in the existing part of the path, so a link pointing into
    // /usr is caught. On error the path is only normalized lexically.
    fs::path dir = fs::weakly_canonical(installDir, ec);
    if (ec) dir = installDir.lexically_normal();
    std::string path = dir.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (isUnder(path, "/usr")) return InstallKind::PackageManaged;

    // A missing or unreadable info folder sets ec and skips the loop, so a system without dpkg
    // goes straight to the write test. An error on any entry ends the scan.
    for (fs::directory_iterator it(dpkgInfoDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".list") continue;
        std::ifstream list(it->path());
        // Each line is a path a package owns. One line at or below the folder marks the whole
        // folder as package-managed.
        for (std::string line; std::getline(list, line);)
            if (isUnder(line, path)) return InstallKind::PackageManaged;
    }
    const fs::path parent = dir.parent_path();
    // access tests the process's real ids. Either test failing means the swap is left to the
    // helper.
    if (::access(dir.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK) != 0)
        return InstallKind::NotWritable;
    return InstallKind::SelfContained;
}

std::error_code renamePath(const fs::path& from, const fs::path& to) {
    // Reads errno right away into the generic category, so the std::errc comparisons in
    // swapInstallation match.
    if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

Result<void> swapInstallation(const fs::path& installDir, const fs::path& newDir,
                              const RenameFunction& rename) {
    const fs::path aside = asideName(installDir);
    // These three causes become "permission" so the caller can try the privileged helper. Any
    // other failure is "install".
    if (const auto ec = rename(installDir, aside)) {
        const bool denied = ec == std::errc::permission_denied ||
                            ec == std::errc::operation_not_permitted ||
                            ec == std::errc::read_only_file_system;
        return unexpected(denied ? "permission" : "install",
                          "could not move " + installDir.string() + " aside: " + ec.message());
    }
    if (const auto ec = rename(newDir, installDir)) {
        // The program must stay usable: put the old folder back before reporting.
        if (const auto back = rename(aside, installDir))
            return unexpected("install", "could not move the new folder into " +
                                             installDir.string() + " (" + ec.message() +
                                             ") nor the old one back from " + aside.string() +
                                             " (" + back.message() + ")");
        // The old folder is back in place, so only the failed move is reported.
        return unexpected("install", "could not move the new folder into " + installDir.string() +
                                         ": " + ec.message());
    }
    std::error_code ec;
    // The new version is in place; an old folder left behind only costs space.
    fs::remove_all(aside, ec);
    // Gives the folder a fresh modification time. Errors here are ignored, as with remove_all.
    fs::last_write_time(installDir, fs::file_time_type::clock::now(), ec);
    return {};
}

Result<std::vector<std::string>> privilegedSwapCommand(const fs::path& helper,
                                                       const fs::path& installDir,
                                                       const fs::path& newDir) {
    // Each of the three paths is checked. The first bad one is named in the error.
    for (const fs::path* p : {&helper, &installDir, &newDir}) {
        const std::string s = p->string();
        if (!p->is_absolute() || s.find('\n') != std::string::npos ||
            s.find('\r') != std::string::npos || s.find('\0') != std::string::npos)
            return unexpected("install", "the helper's argument \"" + s +
                                             "\" must be an absolute path on one line");
    }
    // pkexec gets each value as a separate argument, so a space in a path needs no quoting.
    return std::vector<std::string>{"pkexec",        helper.string(),
                                    "--install-dir", installDir.string(),
                                    "--new-dir",     newDir.string()};
}

}  // namespace trellan::update

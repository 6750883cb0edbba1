/*
 * Decides how the program was installed and replaces an installation folder with a freshly
 * unpacked one. classifyInstallation picks the kind, and isReplaceable tells whether replacement
 * is possible at all. swapInstallation does the swap, first with one atomic exchange and otherwise
 * with two renames, through SwapOperations so tests can inject failures. sweepUpdateLeftovers
 * deletes old scratch folders whose names isUpdateLeftover recognises, and privilegedUpdateCommand
 * builds the argument vector for the administrator helper when the process cannot write the folder
 * itself.
 */
#include "update/install.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include "update/release_marker.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// The '/' check keeps sibling names apart: "/usr/lib" is under "/usr", but "/usrdata" is not.
bool isUnder(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// A name beside `installDir` that nothing uses yet.
fs::path asideName(const fs::path& installDir) {
    // Each candidate carries a suffix from 0 to 999999. After more than 100 tries the last
    // candidate is returned whether or not it exists.
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        std::string name = ".";
        name += installDir.filename().string();
        name += ".old-";
        name += std::to_string(rd() % 1000000);
        const fs::path candidate = installDir.parent_path() / name;
        std::error_code ec;
        // symlink_status is used so that a dangling link also counts as taken. A stat error leaves
        // the status "not found", and the candidate is accepted.
        if (!fs::exists(fs::symlink_status(candidate, ec)) || attempt > 100) return candidate;
    }
}

// These errors mean the process lacks the rights, as opposed to the file system failing. Callers
// map them to code "permission" so the privileged helper is tried next.
bool isDenied(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
           ec == std::errc::read_only_file_system;
}

}  // namespace

InstallKind classifyInstallation(const fs::path& installDir, const fs::path& dpkgInfoDir) {
    std::error_code ec;
    // Symlinks are resolved where possible; if that fails, the purely lexical form is used
    // instead.
    fs::path dir = fs::weakly_canonical(installDir, ec);
    if (ec) dir = installDir.lexically_normal();
    std::string path = dir.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes were stripped just above so that "/opt/app/" compares as "/opt/app" in
    // isUnder.
    if (isUnder(path, "/usr")) return InstallKind::PackageManaged;

    // If the dpkg folder is missing or unreadable, the loop simply does not run and the search
    // moves on to the marker check.
    for (fs::directory_iterator it(dpkgInfoDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".list") continue;
        std::ifstream list(it->path());
        // Any listed path equal to the folder or inside it marks the folder as owned by a package.
        for (std::string line; std::getline(list, line);)
            if (isUnder(line, path)) return InstallKind::PackageManaged;
    }
    if (!checkReleaseMarker(dir)) return InstallKind::Foreign;
    const fs::path parent = dir.parent_path();
    // Moving the folder needs write access to the folder itself and to its parent, so both are
    // checked.
    if (::access(dir.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK) != 0)
        return InstallKind::NotWritable;
    return InstallKind::SelfContained;
}

bool isReplaceable(InstallKind kind) {
    return kind == InstallKind::SelfContained || kind == InstallKind::NotWritable;
}

// std::rename reports failure through errno, which is captured into an error_code.
std::error_code renamePath(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

std::error_code exchangePaths(const fs::path& a, const fs::path& b) {
    // Called through syscall(): Debian 12's C library declares renameat2 only with _GNU_SOURCE
    // in C, and the flag is the kernel's.
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return {errno, std::generic_category()};
    return {};
}

Result<void> swapInstallation(const fs::path& installDir, const fs::path& newDir,
                              const SwapOperations& ops) {
    // Once the exchange succeeds, newDir holds the old installation.
    std::error_code ec = ops.exchange(newDir, installDir);
    if (!ec) {
        // The new version is in place and the old one sits where the new one was; left
        // behind, it would only cost space (and the next start sweeps it).
        fs::remove_all(newDir, ec);
        // Errors from this touch and from the removal above are both ignored, because the new
        // version is already in place.
        fs::last_write_time(installDir, fs::file_time_type::clock::now(), ec);
        return {};
    }
    if (isDenied(ec))
        return unexpected(ErrorKind::PermissionDenied, "permission",
                          "could not exchange " + installDir.string() + ": " + ec.message());
    // Only errors showing that the file system or kernel cannot exchange, such as EINVAL or
    // ENOSYS, lead to the two-rename fallback. Any other error fails at once.
    if (ec != std::errc::invalid_argument && ec != std::errc::function_not_supported &&
        ec != std::errc::operation_not_supported)
        return unexpected("install", "could not exchange " + installDir.string() +
                                         " with the new folder: " + ec.message());

    const fs::path aside = asideName(installDir);
    if (const auto moved = ops.rename(installDir, aside)) {
        std::string message =
            "could not move " + installDir.string() + " aside: " + moved.message();
        if (isDenied(moved))
            return unexpected(ErrorKind::PermissionDenied, "permission", std::move(message));
        return unexpected("install", std::move(message));
    }
    // Between these two renames, installDir does not exist.
    if (const auto in = ops.rename(newDir, installDir)) {
        // The program must stay usable: put the old folder back before reporting.
        if (const auto back = ops.rename(aside, installDir))
            return unexpected("install", "could not move the new folder into " +
                                             installDir.string() + " (" + in.message() +
                                             ") nor the old one back from " + aside.string() +
                                             " (" + back.message() + ")");
        return unexpected("install", "could not move the new folder into " + installDir.string() +
                                         ": " + in.message());
    }
    // Cleanup errors are ignored here too, and a leftover aside folder matches the ".old-" pattern
    // that sweepUpdateLeftovers removes.
    fs::remove_all(aside, ec);
    fs::last_write_time(installDir, fs::file_time_type::clock::now(), ec);
    return {};
}

bool isUpdateLeftover(const std::string& entryName, const std::string& installName) {
    const std::string stem = "." + installName;
    for (const char* suffix : {".update-", ".old-"}) {
        const std::string prefix = stem + suffix;
        // The name must be strictly longer than the prefix. With installName "app", ".app.old-42"
        // matches but ".app.old-" alone does not.
        if (entryName.size() > prefix.size() && entryName.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

std::vector<fs::path> sweepUpdateLeftovers(const fs::path& installDir,
                                           fs::file_time_type::duration minAge) {
    std::vector<fs::path> removed;
    // Leftovers modified after this point are treated as belonging to an update that is still
    // running.
    const auto cutoff = fs::file_time_type::clock::now() - minAge;
    const std::string installName = installDir.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(installDir.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!isUpdateLeftover(it->path().filename().string(), installName)) continue;
        std::error_code st;
        // The status is read without following links, so a symlink named like a leftover is never
        // followed or removed.
        if (!fs::is_directory(it->symlink_status(st))) continue;
        // A time that cannot be read also skips the entry.
        if (fs::last_write_time(it->path(), st) > cutoff || st) continue;
        std::error_code rm;
        if (fs::remove_all(it->path(), rm) > 0 && !rm) removed.push_back(it->path());
    }
    return removed;
}

Result<std::vector<std::string>> privilegedUpdateCommand(const fs::path& pkexec,
                                                         const fs::path& helper,
                                                         const std::string& signature) {
    for (const fs::path* p : {&pkexec, &helper}) {
        const std::string s = p->string();
        // The length 3 makes the NUL byte part of the search set; a plain C string would end
        // before it.
        if (!p->is_absolute() || s.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
            return unexpected(
                "install", "the helper's path \"" + s + "\" must be an absolute path on one line");
    }
    // Only the base64 alphabet is accepted, so whitespace and line breaks fail as well.
    if (signature.empty() ||
        signature.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            std::string::npos)
        return unexpected("install", "the release's signature is not one line of base64");
    return std::vector<std::string>{pkexec.string(), helper.string(), "--signature", signature};
}

}  // namespace trellan::update

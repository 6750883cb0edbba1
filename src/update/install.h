#pragma once
// Putting an unpacked release in place of the installation folder, and deciding whether this
// program may do that itself.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"

namespace trellan::update {

enum class InstallKind {
    SelfContained,   // a release's folder this process may replace
    NotWritable,     // a release's folder this process may not replace: run the helper
    PackageManaged,  // installed by the system's package manager: open the download page
    Foreign,         // not a release's folder (a prefix install, a copy): open the download page
};

// Decides for the installation folder `installDir` (absolute). Package-managed: under /usr,
// or the folder or anything in it listed in one of `dpkgInfoDir`'s "*.list" files (dpkg's
// record of which package owns which path). Foreign: it lacks a matching release marker
// (release_marker.h). Not writable: this process may not write the folder or its parent (both
// are needed to move a folder).
InstallKind classifyInstallation(const std::filesystem::path& installDir,
                                 const std::filesystem::path& dpkgInfoDir = "/var/lib/dpkg/info");

// Whether the program may replace an installation of this kind, by itself or with the helper.
bool isReplaceable(InstallKind kind);

// Renames `from` to `to`; the error is empty on success. Injected so tests can make a move fail.
using RenameFunction = std::function<std::error_code(const std::filesystem::path& from,
                                                     const std::filesystem::path& to)>;
std::error_code renamePath(const std::filesystem::path& from, const std::filesystem::path& to);
// Exchanges two paths in one step (renameat2 with RENAME_EXCHANGE): after a crash either the
// old or the new folder is in place, never neither.
std::error_code exchangePaths(const std::filesystem::path& a, const std::filesystem::path& b);

struct SwapOperations {
    RenameFunction exchange = exchangePaths;
    RenameFunction rename = renamePath;  // the fallback where the file system cannot exchange
};

// Replaces `installDir` by `newDir` (an unpacked release beside it, on the same file system)
// by exchanging the two, then removes the old folder. Where the file system cannot exchange,
// the old folder is moved aside and the new one moved in; when that second move fails the old
// one is moved back. Fails with code "permission" when the old folder may not be moved (the
// caller then runs the privileged helper), else "install", naming the folder and the cause.
// `newDir` is left in place on failure for the caller to remove.
Result<void> swapInstallation(const std::filesystem::path& installDir,
                              const std::filesystem::path& newDir, const SwapOperations& ops = {});

// The names of the scratch folders an update makes beside `installDir`
// (".NAME.update-XXXXXX", ".NAME.old-N"), which a crash may leave behind.
bool isUpdateLeftover(const std::string& entryName, const std::string& installName);

// Removes such leftovers beside `installDir` that this process may remove (folders, never
// through a link) and that nothing has changed for `minAge`, so that an update another
// process is running right now keeps its folders. Returns the paths removed.
std::vector<std::filesystem::path> sweepUpdateLeftovers(
    const std::filesystem::path& installDir,
    std::filesystem::file_time_type::duration minAge = std::chrono::hours(1));

// The command that runs our helper with administrator rights:
// {pkexec, helper, "--signature", signature}, each its own argument, never one shell string;
// the archive goes to the helper's standard input. Fails with code "install" when a path is
// not absolute or holds a line break, or the signature is not one line of base64.
Result<std::vector<std::string>> privilegedUpdateCommand(const std::filesystem::path& pkexec,
                                                         const std::filesystem::path& helper,
                                                         const std::string& signature);

}  // namespace trellan::update

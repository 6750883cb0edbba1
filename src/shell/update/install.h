#pragma once
// Putting an unpacked release in place of the installation folder, and deciding whether this
// program may do that itself.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/result.h"

namespace trellan::update {

enum class InstallKind {
    SelfContained,   // a folder this process may replace
    NotWritable,     // a self-contained folder this process may not replace: run the helper
    PackageManaged,  // installed by the system's package manager: open the download page
};

// Decides for the installation folder `installDir` (absolute). Package-managed: under /usr,
// or the folder or anything in it listed in one of `dpkgInfoDir`'s "*.list" files (dpkg's
// record of which package owns which path). Not writable: this process may not write the
// folder or its parent (both are needed to move a folder).
InstallKind classifyInstallation(const std::filesystem::path& installDir,
                                 const std::filesystem::path& dpkgInfoDir = "/var/lib/dpkg/info");

// Renames `from` to `to`; the error is empty on success. Injected so tests can make a move fail.
using RenameFunction = std::function<std::error_code(const std::filesystem::path& from,
                                                     const std::filesystem::path& to)>;
std::error_code renamePath(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `installDir` by `newDir` (an unpacked release beside it, on the same file system):
// the old folder is moved aside, the new one moved in, the old one removed. When the new one
// cannot be moved in, the old one is moved back and the installation stays as it was. Fails
// with code "permission" when the old folder may not be moved (the caller then runs the
// privileged helper), else "install", naming the folder and the cause. `newDir` is left in
// place on failure for the caller to remove.
Result<void> swapInstallation(const std::filesystem::path& installDir,
                              const std::filesystem::path& newDir,
                              const RenameFunction& rename = renamePath);

// The command that runs our helper with administrator rights to do the same swap:
// {"pkexec", helper, "--install-dir", installDir, "--new-dir", newDir}, each path its own
// argument, never one shell string. Fails with code "install" when a path is not absolute or
// holds a line break.
Result<std::vector<std::string>> privilegedSwapCommand(const std::filesystem::path& helper,
                                                       const std::filesystem::path& installDir,
                                                       const std::filesystem::path& newDir);

}  // namespace trellan::update

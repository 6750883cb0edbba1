#pragma once
// What the privileged helper does with administrator rights: it trusts none of its arguments,
// copies the unpacked release into a folder of its own beside the installation and swaps it in.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/result.h"
#include "shell/update/install.h"

namespace trellan::update {

struct SwapRequest {
    std::filesystem::path installDir;
    std::filesystem::path newDir;
};

// Reads the helper's arguments (after the program name) as privilegedSwapCommand writes them:
// "--install-dir DIR --new-dir DIR", each exactly once, in any order. Fails with code "usage".
Result<SwapRequest> parseSwapArguments(std::span<const std::string_view> args);

// Whether `dir` looks like a Trellan installation folder: `bin/trellan` or `bin/trellan-cli`
// is a regular file (not a link). Fails with code "install" naming the folder.
Result<void> checkInstallationLayout(const std::filesystem::path& dir);

// Checks a request before anything is touched: both paths absolute and normal, no component
// of either a symbolic link, both existing folders that look like installations, neither
// inside the other, and the installation not one the package manager owns. Fails with code
// "refused" naming the path and the rule.
Result<void> validateSwapRequest(const SwapRequest& request,
                                 const std::filesystem::path& dpkgInfoDir = "/var/lib/dpkg/info");

struct CopyLimits {
    // An unpacked release is bounded by the same figures extractArchive uses.
    std::uint64_t maxTotalBytes = 2ull << 30;
    std::uint64_t maxEntries = 100000;
};

// Copies the folder `from` into `to` (which must not exist) without following any link:
// folders, regular files and symbolic links only, permissions kept without set-id bits and
// without write access for group and others. Anything else, or a limit passed, fails with
// code "refused"; `to` is then removed.
Result<void> copyTreeSafely(const std::filesystem::path& from, const std::filesystem::path& to,
                            const CopyLimits& limits = {});

// The helper's whole job: validates, copies `newDir` to a fresh folder beside the
// installation (so the files are the helper's, not the caller's, and on the same file
// system), swaps it in with swapInstallation and removes the copy on failure. `newDir` is
// left for the caller.
Result<void> runPrivilegedSwap(const SwapRequest& request,
                               const std::filesystem::path& dpkgInfoDir = "/var/lib/dpkg/info",
                               const RenameFunction& rename = renamePath);

}  // namespace trellan::update

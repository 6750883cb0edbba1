#pragma once
// The part of "download and install" that follows the download: the signature is checked in
// memory, then the release is unpacked beside the installation and swapped in, by this process
// or, for a folder it may not write, by the privileged helper.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "shell/update/install.h"

namespace trellan::update {

// Runs an argument vector (program first, never a shell) and succeeds when it exits with 0.
using CommandRunner = std::function<Result<void>(const std::vector<std::string>& argv)>;

struct ReleaseInstall {
    std::filesystem::path installDir;  // absolute, without links: the folder to replace
    InstallKind kind = InstallKind::SelfContained;
    std::string publicKey;         // the configured base64 form of the minisign key file
    std::filesystem::path helper;  // the privileged helper, absolute
    // Where the release is unpacked when the folder beside the installation is not writable.
    std::filesystem::path scratchDir = "/tmp";
    CommandRunner runPrivileged;  // runs privilegedSwapCommand's vector
    RenameFunction rename = renamePath;
};

// Verifies `archive` against `signature` (the manifest's base64 form), then installs it.
// Nothing on disk is touched before the signature verifies. Package-managed installations are
// refused (code "package"). Fails with the code of the step: "key", "signature", "archive",
// "install" (the helper's failure reads "Failed to move the new app into place: " and why).
// Temporary folders are removed on every path.
Result<void> installRelease(std::span<const std::uint8_t> archive, std::string_view signature,
                            const ReleaseInstall& plan);

}  // namespace trellan::update

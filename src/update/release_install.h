#pragma once
// The part of "download and install" that follows the download: the release is verified (its
// signature, and that it is the release the manifest offered and newer than this one), then
// unpacked beside the installation and swapped in, by this process or, for a folder it may
// not write, by the privileged helper, which verifies the archive again itself.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/archive_file.h"
#include "update/install.h"
#include "update/release_binding.h"

namespace trellan::update {

// Runs an argument vector (program first, never a shell) with its standard input read from
// `stdinPath`, and succeeds when it exits with 0.
using CommandRunner =
    std::function<Result<void>(const std::vector<std::string>& argv, const std::string& stdinPath)>;

struct ReleaseInstall {
    std::filesystem::path installDir;  // absolute, without links: the folder to replace
    InstallKind kind = InstallKind::SelfContained;
    std::string publicKey;         // the configured base64 form of the minisign key file
    std::string currentVersion;    // the running program's
    std::filesystem::path helper;  // the privileged helper, absolute
    std::filesystem::path pkexec = "/usr/bin/pkexec";
    CommandRunner runPrivileged;  // runs privilegedUpdateCommand's vector
    SwapOperations swap;
};

// Verifies `archive` (downloaded and hashed) against `signature` (the manifest's base64 form)
// and `claim` (the manifest's version and address), then installs it. Nothing on disk is
// touched before the release verifies. Installations the program does not replace are refused
// (code "package" or "foreign"). Fails with the code of the step: "key", "signature",
// "archive", "install" (the helper's failure reads "Failed to move the new app into place: "
// and why). Temporary folders are removed on every path.
Result<void> installRelease(ArchiveFile& archive, std::string_view signature,
                            const ReleaseClaim& claim, const ReleaseInstall& plan);

}  // namespace trellan::update

#pragma once
// What the privileged helper does with administrator rights. It trusts nothing the caller
// gives it but the archive's bytes, and those only once their signature verifies with the key
// built into the helper: the folder it replaces is the installation it belongs to, which it
// takes from its own location.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/install.h"

namespace trellan::update {

// Where the helper lies in an installation, relative to the installation folder.
inline constexpr std::string_view kHelperPath = "lib/trellan/trellan-update-helper";

// Whether `dir` looks like a Trellan installation folder: `bin/trellan` or `bin/trellan-cli`
// is a regular file (not a link). Fails with code "install" naming the folder.
Result<void> checkInstallationLayout(const std::filesystem::path& dir);

// The installation folder of a helper whose executable is `exe` (absolute, links resolved):
// `exe` must be INSTALL/lib/trellan/trellan-update-helper. Fails with code "refused".
Result<std::filesystem::path> helperInstallation(const std::filesystem::path& exe);

// Checks, walking from "/" with O_NOFOLLOW, that every component of `dir` (itself included)
// is a real folder owned by root and writable by nobody else: then no other user can change
// what the path names while the helper works on it. Fails with code "refused" naming the
// first folder that breaks the rule.
Result<void> checkRootOwnedPath(const std::filesystem::path& dir);

struct PrivilegedUpdate {
    std::filesystem::path installDir;  // from helperInstallation(), never from the caller
    std::string publicKey;             // built into the helper (base64 of the key file)
    std::string currentVersion;        // the helper's own version
    std::filesystem::path dpkgInfoDir = "/var/lib/dpkg/info";
    std::uint64_t maxArchiveBytes = 1ull << 30;
    SwapOperations swap;
};

// The helper's whole job: checks the installation (root-owned path, a release's folder, not a
// package's), sweeps leftovers of an earlier run, reads the archive from `archiveFd` into a
// root-owned temporary file, verifies it against `signature` (the manifest's base64 form)
// with the built-in key (prehashed, newer than the helper's version, named as a release),
// unpacks it into a root-owned staging folder beside the installation, checks it is a complete
// release of that version and exchanges it with the installation. Fails with code "refused"
// for a request it will not do, else the step's code; the installation is then unchanged.
Result<void> runPrivilegedUpdate(int archiveFd, std::string_view signature,
                                 const PrivilegedUpdate& setup);

}  // namespace trellan::update

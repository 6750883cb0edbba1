#pragma once
// The update service's configuration as built into the program, with the overrides tests use.

#include <filesystem>
#include <string>

#include "engine/result.h"
#include "shell/update/network_update_backend.h"

namespace trellan::update {

// The running program's installation folder: the parent of the executable's folder, when that
// folder is named "bin" and the parent looks like an installation. Fails with code "install".
Result<std::filesystem::path> runningInstallation();

// The compiled-in endpoint, public key and version; the installation from
// runningInstallation() with its helper in lib/trellan. These environment variables, read
// only when set and not empty, replace a part (for tests and staging servers; the signature
// check still applies): TRELLAN_UPDATE_ENDPOINT, TRELLAN_UPDATE_PUBLIC_KEY,
// TRELLAN_UPDATE_CA_FILE (a PEM file of certificate authorities trusted besides the
// system's). Fails with code "config" when the CA file cannot be read.
Result<UpdateServiceConfig> builtInUpdateConfig();

// The maker's download page, for installations the program does not replace.
std::string downloadPage();

}  // namespace trellan::update

#pragma once
// The update service's configuration as built into the program, with the overrides tests use.

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"
#include "update/network_update_backend.h"

namespace trellan::update {

// The running program's installation folder: the parent of the executable's folder, when that
// folder is named "bin" and the parent looks like an installation. Fails with code "install".
Result<std::filesystem::path> runningInstallation();

// The compiled-in endpoint, public key and version; the installation from
// runningInstallation() with its helper in lib/trellan. In a build made with
// TRELLAN_UPDATE_OVERRIDES (the test build; never a package or a release), these environment
// variables, read only when set and not empty, replace a part (the signature check still
// applies): TRELLAN_UPDATE_ENDPOINT, TRELLAN_UPDATE_PUBLIC_KEY, TRELLAN_UPDATE_CA_FILE (a PEM
// file of certificate authorities trusted besides the system's), TRELLAN_UPDATE_PKEXEC (the
// program that runs the helper as root). Fails with code "config" when the CA file cannot be
// read.
Result<UpdateServiceConfig> builtInUpdateConfig();

// The maker's download page, for installations the program does not replace.
std::string downloadPage();

// The update service with the configuration built into the program, its check's lines going
// to `log`. A configuration that cannot be read (a test's CA file that is gone) leaves a
// service that reports it on every check and install, so the program still runs and the
// warning says why nothing is found.
std::unique_ptr<UpdateBackend> makeBuiltInUpdateService(UpdateLog log);

// Whether this build honours the environment overrides above.
bool honoursUpdateOverrides();

}  // namespace trellan::update

#pragma once
// The last step of every update, by the program or by the privileged helper: a verified
// release is unpacked into a private folder beside the installation, checked to be a whole
// release of its version, and exchanged with the installation.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "update/install.h"

namespace trellan::update {

// Unpacks `archive` (already verified as release `version`) beside `installDir` and swaps it
// in with swapInstallation. Fails with code "archive" when the archive is not a complete
// release unpacking into trellan-<version>/, else with swapInstallation's code ("permission"
// when the installation may not be moved). The staging folder is removed on every path.
Result<void> installStagedRelease(std::span<const std::uint8_t> archive, std::string_view version,
                                  const std::filesystem::path& installDir,
                                  const SwapOperations& ops);

}  // namespace trellan::update

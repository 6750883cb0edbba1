#pragma once
// The mark a release leaves in the folder it makes: the list of every file, folder and link
// the release put there. Only a folder that carries it, unchanged, is ever replaced by an
// update; anything else (a prefix shared with other programs, a package) is not ours to swap.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace trellan::update {

// Where the release script writes the list, relative to the installation folder.
inline constexpr std::string_view kReleaseMarker = "share/trellan/release-files";

// The folder's entries as the marker lists them: "d PATH", "f PATH" or "l PATH" (folder,
// regular file, symbolic link; PATH relative, links not followed), sorted bytewise, the marker
// itself left out. Anything else in the folder (a device, a socket) is listed as "? PATH" so
// that it never matches. Fails with code "foreign" when the folder cannot be read.
Result<std::vector<std::string>> listReleaseTree(const std::filesystem::path& dir);

// Succeeds when `dir` carries the marker (a regular file) and its lines are exactly
// listReleaseTree(dir). Fails with code "foreign" naming the folder and the first difference.
Result<void> checkReleaseMarker(const std::filesystem::path& dir);

}  // namespace trellan::update

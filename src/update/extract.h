#pragma once
// Unpacking a release archive (gzip-compressed tar) into a new folder, refusing any archive
// that could write outside it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace trellan::update {

struct ExtractLimits {
    // Bounds against archive bombs. A release is a few hundred megabytes at most.
    std::uint64_t maxTotalBytes = 2ull << 30;
    std::uint64_t maxEntryBytes = 1ull << 30;
    std::uint64_t maxEntries = 100000;
    // Leading path components dropped from every entry: the archive's top folder is the
    // installation folder's own name, which is not kept.
    int stripComponents = 1;
    // When set, the top folder must carry this name (a release unpacks into the folder of its
    // own version).
    std::string topFolder;
};

// Unpacks `archive` into `destination`, which must not exist yet and whose parent must (a
// parent reached through symlinks is resolved first). The
// whole archive is refused, and `destination` removed, when an entry has an absolute path or
// a ".." component, is a device, FIFO or socket, is a symlink that resolves outside, is a hard
// link to anything but a regular file unpacked before it, would be written through a symlink
// or over an earlier entry, or when the data passes a limit. Entries left empty by the
// stripping (the top folder itself) are skipped; an archive with more than one top folder is
// refused. Fails with code "archive" naming the entry and the rule.
Result<void> extractArchive(std::span<const std::uint8_t> archive,
                            const std::filesystem::path& destination,
                            const ExtractLimits& limits = {});

}  // namespace trellan::update

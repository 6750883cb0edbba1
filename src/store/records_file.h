#pragma once
// The export file of the stored records ("Export my data" / "Import data"): one JSON object of
// key -> text, the same text `trellan-cli store export` prints and `store import` reads.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/key_value_store.h"

namespace trellan {

// The largest export file read back. A month of history is well under 1 MiB; the limit keeps
// a wrong file (a video, a disk image) from being read whole into memory.
inline constexpr std::size_t kMaxRecordsFileBytes = 16 * 1024 * 1024;

// Compact JSON, records in the given order; invalid UTF-8 is replaced.
std::string recordsFileText(const std::vector<StoredRecord>& records);

// The records of an export file. Every key must be one of ours (it begins with "tr_") and
// every value a text; anything else fails with code "import" and a message that names the
// first offending key. An empty object fails too: importing it would change nothing.
Result<std::vector<StoredRecord>> parseRecordsFile(std::string_view text);

// Reads and parses `file`: a regular file of at most kMaxRecordsFileBytes. Besides the codes of
// parseRecordsFile, fails with "missing", "denied", "unreadable", "not-a-file" or "too-large".
Result<std::vector<StoredRecord>> readRecordsFile(const std::filesystem::path& file);

// The file's path in single quotes, as messages name files.
std::string quotedPath(const std::filesystem::path& file);

// Writes `text` to `file` so that readers see the old file or the whole new one: a temporary
// file in the same folder, flushed to disk, then renamed over `file`. Creates no folders.
Result<void> writeFileAtomically(const std::filesystem::path& file, std::string_view text);

}  // namespace trellan

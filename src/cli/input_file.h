#pragma once
// Paths the commands read, checked by kind before anything opens them: a folder is never a
// file, and a store, an image, a video or a model must be a regular file (opening a FIFO
// there would wait for a writer forever). Recorded streams and small records may also come
// through a pipe.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace trellan::cli {

enum class FileKind {
    Regular,  // a regular file (a store, an image, a video, a model)
    Stream,   // a regular file, a pipe or a character device such as /dev/stdin
};

// Checks what `path` names without opening it, so it never blocks. Errors ("io", "usage") name
// `what` and the path: missing or unreadable, a folder, or a special file where a regular file
// is needed. `allowMissing` accepts a path that does not exist yet (a store to create).
Result<void> checkInputPath(const std::string& path, std::string_view what, FileKind kind,
                            bool allowMissing = false);

// Reads a whole small file or pipe (a baseline, a settings record), at most `maxBytes`.
Result<std::string> readSmallFile(const std::string& path, std::string_view what,
                                  std::size_t maxBytes);

// Reads standard input to its end, at most `maxBytes`. Errors: "io" when it cannot be read
// (closed, a folder, a device that fails), "usage" when it holds more than `maxBytes`; both
// say "standard input" and why.
Result<std::string> readStandardInput(std::size_t maxBytes);

}  // namespace trellan::cli

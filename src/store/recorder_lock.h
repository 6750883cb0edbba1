#pragma once
// One recorder per store. The running program and `trellan-cli coach --store` record every
// second into the store and keep their own copy of the history in memory; two of them at
// once would overwrite each other's seconds. Whoever records holds a RecorderLock for the
// whole run; a second one is refused with a clear message instead of silently losing data.
//
// The lock is an advisory flock on a file beside the store ("trellan.sqlite3.lock"), so the
// kernel releases it when the process ends, however it ends (even by SIGKILL): a crash never
// leaves a stale lock behind. When that file cannot be created (a read-only folder), the
// existing lock file or else the folder itself is locked, so recorders of a store that can
// only be read still exclude each other. Readers and one-off writers (`settings`, `history`,
// `store`) take no lock: their writes are single transactions.

#include <filesystem>

#include "base/result.h"

namespace trellan {

class RecorderLock {
public:
    // Takes the lock for the store at `storePath`, without waiting. Fails with code "busy"
    // ("another Trellan is already recording into PATH") when another process holds it, and
    // with code "store" when no lock can be taken there (a missing folder, a lock path that
    // is not a regular file).
    static Result<RecorderLock> acquire(const std::filesystem::path& storePath);

    RecorderLock(RecorderLock&& other) noexcept;
    RecorderLock& operator=(RecorderLock&& other) noexcept;
    RecorderLock(const RecorderLock&) = delete;
    RecorderLock& operator=(const RecorderLock&) = delete;
    // Releases the lock.
    ~RecorderLock();

    // The file (or folder) that is locked.
    const std::filesystem::path& lockedPath() const { return m_lockedPath; }

    // The lock file beside `storePath`.
    static std::filesystem::path lockFileFor(const std::filesystem::path& storePath);

private:
    RecorderLock(int fd, std::filesystem::path lockedPath)
        : m_fd(fd), m_lockedPath(std::move(lockedPath)) {}

    int m_fd = -1;
    std::filesystem::path m_lockedPath;
};

}  // namespace trellan

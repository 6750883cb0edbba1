#include "store/recorder_lock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trellan {

namespace {

// O_NONBLOCK: a FIFO put where the lock file belongs must not hold the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::string errnoText(int e) {
    return std::strerror(e);
}

// Opens what will be locked: the lock file (created when missing), else the existing lock
// file read-only, else the store's folder. -1 with `error` set when none of them opens.
int openLockTarget(const std::filesystem::path& lockFile, const std::filesystem::path& folder,
                   std::filesystem::path& opened, std::string& error) {
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0644);
    if (fd >= 0) {
        opened = lockFile;
        return fd;
    }
    const int createErrno = errno;
    if (createErrno != EACCES && createErrno != EPERM && createErrno != EROFS) {
        error = "cannot create the lock file " + lockFile.string() + " (" + errnoText(createErrno) +
                ")";
        return -1;
    }
    // flock needs no write access: a file or folder opened for reading is locked alike.
    fd = ::open(lockFile.c_str(), O_RDONLY | kOpenFlags);
    if (fd >= 0) {
        opened = lockFile;
        return fd;
    }
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    if (fd >= 0) {
        opened = folder;
        return fd;
    }
    error = "cannot create the lock file " + lockFile.string() + " (" + errnoText(createErrno) +
            ") or open its folder (" + errnoText(errno) + ")";
    return -1;
}

}  // namespace

std::filesystem::path RecorderLock::lockFileFor(const std::filesystem::path& storePath) {
    std::filesystem::path lock = storePath;
    lock += ".lock";
    return lock;
}

Result<RecorderLock> RecorderLock::acquire(const std::filesystem::path& storePath) {
    const std::filesystem::path lockFile = lockFileFor(storePath);
    std::filesystem::path folder = storePath.parent_path();
    if (folder.empty()) folder = ".";
    std::filesystem::path opened;
    std::string error;
    const int fd = openLockTarget(lockFile, folder, opened, error);
    if (fd < 0) return unexpected("store", error);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd);
        return unexpected("store", "the lock file " + lockFile.string() + " is not a regular file");
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) {
            return unexpected("busy",
                              "another Trellan is already recording into " + storePath.string());
        }
        return unexpected("store", "cannot lock " + opened.string() + " (" + errnoText(e) + ")");
    }
    return RecorderLock(fd, std::move(opened));
}

RecorderLock::RecorderLock(RecorderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_lockedPath(std::move(other.m_lockedPath)) {}

RecorderLock& RecorderLock::operator=(RecorderLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_lockedPath = std::move(other.m_lockedPath);
    }
    return *this;
}

RecorderLock::~RecorderLock() {
    // Closing the only descriptor of the open file releases the flock.
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace trellan

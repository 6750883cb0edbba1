#pragma once
// Opening a file that must be a regular file, without ever blocking: a FIFO, a folder, a
// socket or a device is refused at once with a message that says which it is.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace trellan::vision {

// Owns a file descriptor; closes it when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

struct OpenedFile {
    FileDescriptor fd;  // open for reading
    std::uintmax_t size = 0;
};

// Opens `file` for reading. "io" when it is missing, unreadable or not a regular file; the
// message names the file and, for a special file, what it is ("a FIFO, not a regular file").
Result<OpenedFile> openRegularFile(const std::filesystem::path& file);

// The file name in single quotes, for messages.
std::string quoted(const std::filesystem::path& file);

}  // namespace trellan::vision

#include "vision/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trellan::vision {

namespace {

const char* fileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string quoted(const std::filesystem::path& file) {
    std::string text(1, '\'');
    text.append(file.string()).push_back('\'');
    return text;
}

// A plain open() of a FIFO waits for a writer; O_NONBLOCK returns at once, and fstat on the
// open descriptor then judges the very file that would be read.
Result<OpenedFile> openRegularFile(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (fd.get() < 0) {
        const int openError = errno;
        // A socket does not open at all; name it as the other special files are named.
        if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return unexpected(ErrorKind::Io, "io",
                              "cannot read " + quoted(file) + ": it is " +
                                  fileTypeName(info.st_mode) + ", not a regular file");
        }
        return unexpected(ErrorKind::Io, "io",
                          "cannot read " + quoted(file) + ": " + std::strerror(openError));
    }
    if (::fstat(fd.get(), &info) != 0) {
        return unexpected(ErrorKind::Io, "io",
                          "cannot read " + quoted(file) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return unexpected(ErrorKind::Io, "io",
                          "cannot read " + quoted(file) + ": it is " + fileTypeName(info.st_mode) +
                              ", not a regular file");
    }
    return OpenedFile{std::move(fd), static_cast<std::uintmax_t>(info.st_size)};
}

}  // namespace trellan::vision

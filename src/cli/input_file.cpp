/*
 * Checks input paths with stat before they are opened, and reads small files or standard input
 * into memory under a size cap. checkInputPath refuses missing paths (unless allowed), folders,
 * unreadable regular files and any special file the caller's FileKind excludes. readSmallFile runs
 * that check, opens the file and hands the descriptor to readAll, which loops over 64 KiB reads.
 * Errors are tagged "io" for system failures and "usage" for a wrong kind or an oversized input.
 */
#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/output.h"

namespace trellan::cli {

namespace {

// Names the special file types this module meets; any other type gets the generic phrase.
const char* specialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

// Whole mebibytes print as MiB, anything else as bytes: 1048576 gives "1 MiB" and 1500 gives "1500
// bytes".
std::string bytesText(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<void> checkInputPath(const std::string& path, std::string_view what, FileKind kind,
                            bool allowMissing) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is saved first because building the message strings could change it.
        const int error = errno;
        if (allowMissing && error == ENOENT) return {};
        return unexpected(ErrorKind::Io, "io",
                          "cannot read " + std::string(what) + " " + quotedName(path) + ": " +
                              std::strerror(error));
    }
    if (S_ISDIR(st.st_mode)) {
        return unexpected("usage",
                          std::string(what) + " " + quotedName(path) + " is a folder, not a file");
    }
    // The open is only a readability probe. O_NONBLOCK keeps it from waiting, and the descriptor
    // is closed at once.
    if (S_ISREG(st.st_mode)) {
        // Said here, so that a file we may not read is not taken for one of another format.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return unexpected(ErrorKind::Io, "io",
                              "cannot read " + std::string(what) + " " + quotedName(path) + ": " +
                                  std::strerror(errno));
        }
        ::close(fd);
        return {};
    }
    // Block devices are not in this set, so they are refused even where a stream is allowed.
    const bool stream = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
    // FileKind::Regular refuses every non-regular file, FIFOs included.
    if (kind == FileKind::Stream && stream) return {};
    return unexpected("usage", std::string(what) + " " + quotedName(path) + " is " +
                                   specialKind(st.st_mode) + ", not a regular file");
}

namespace {

// Reads `fd` to its end; `name` says what it is in messages ("settings file 'x'").
Result<std::string> readAll(int fd, const std::string& name, std::size_t maxBytes) {
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return unexpected(ErrorKind::Io, "io",
                              "cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        // The cap is checked before each append, so text never exceeds maxBytes; an input of
        // exactly maxBytes is accepted.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            return unexpected("usage", name + " is larger than " + bytesText(maxBytes));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

Result<std::string> readSmallFile(const std::string& path, std::string_view what,
                                  std::size_t maxBytes) {
    // Checked as a stream, so a small record may also arrive through a pipe.
    TRY(checkInputPath(path, what, FileKind::Stream));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return unexpected(ErrorKind::Io, "io",
                          "cannot read " + std::string(what) + " " + quotedName(path) + ": " +
                              std::strerror(errno));
    }
    // The descriptor is closed after readAll whether it succeeded or failed.
    auto text = readAll(fd, std::string(what) + " " + quotedName(path), maxBytes);
    ::close(fd);
    return text;
}

// Standard input gets no kind check; read errors come back from readAll.
Result<std::string> readStandardInput(std::size_t maxBytes) {
    return readAll(STDIN_FILENO, "standard input", maxBytes);
}

}  // namespace trellan::cli

#include "store/records_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json_text.h"

namespace trellan {

namespace fs = std::filesystem;

std::string quotedPath(const fs::path& file) {
    // Appended piece by piece: GCC 12 warns wrongly about "'" + string.
    std::string quoted = "'";
    quoted += file.string();
    quoted += "'";
    return quoted;
}

std::string recordsFileText(const std::vector<StoredRecord>& records) {
    std::string out = "{";
    for (const StoredRecord& r : records) {
        if (out.size() > 1) out.push_back(',');
        appendJsonString(out, r.key);
        out.push_back(':');
        appendJsonString(out, r.text);
    }
    out += "}\n";
    return out;
}

Result<std::vector<StoredRecord>> parseRecordsFile(std::string_view text) {
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) {
        return unexpected("import",
                          "the file is not a Trellan export (one JSON object of records)");
    }
    std::vector<StoredRecord> records;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (it.key().rfind("tr_", 0) != 0) {
            return unexpected("import", "the record '" + it.key() +
                                            "' is not one of Trellan's; nothing imported");
        }
        if (!it->is_string()) {
            return unexpected(
                "import", "the record '" + it.key() + "' does not hold a text; nothing imported");
        }
        records.push_back({it.key(), it->get<std::string>()});
    }
    if (records.empty()) return unexpected("import", "the file holds no records");
    return records;
}

Result<std::vector<StoredRecord>> readRecordsFile(const fs::path& file) {
    const std::string name = quotedPath(file);
    // Opened before it is checked, and never waited on: a FIFO or device is refused below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const std::string message = name + " could not be opened: " + std::strerror(error);
        if (error == ENOENT) return unexpected(ErrorKind::NotFound, "missing", message);
        if (error == EACCES || error == EPERM) {
            return unexpected(ErrorKind::PermissionDenied, "denied", message);
        }
        return unexpected(ErrorKind::Io, "unreadable", message);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return unexpected("not-a-file", name + " is not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxRecordsFileBytes) {
        ::close(fd);
        return unexpected("too-large", name + " is larger than " +
                                           std::to_string(kMaxRecordsFileBytes / (1024 * 1024)) +
                                           " MiB; it is no Trellan export");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return unexpected(ErrorKind::Io, "unreadable",
                              name + " could not be read: " + std::strerror(error));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (text.size() > kMaxRecordsFileBytes) {
            ::close(fd);
            return unexpected("too-large",
                              name + " is larger than " +
                                  std::to_string(kMaxRecordsFileBytes / (1024 * 1024)) +
                                  " MiB; it is no Trellan export");
        }
    }
    ::close(fd);
    return parseRecordsFile(text);
}

Result<void> writeFileAtomically(const fs::path& file, std::string_view text) {
    const std::string name = quotedPath(file);
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return unexpected(ErrorKind::Io, "io",
                          name + " could not be written: " + std::strerror(errno));
    }
    const auto fail = [&](int error) -> Result<void> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return unexpected(ErrorKind::Io, "io",
                          name + " could not be written: " + std::strerror(error));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(ErrorKind::Io, "io",
                          name + " could not be written: " + std::strerror(error));
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(ErrorKind::Io, "io",
                          name + " could not be written: " + std::strerror(error));
    }
    return {};
}

}  // namespace trellan

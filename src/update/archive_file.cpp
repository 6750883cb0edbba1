#include "update/archive_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

std::string errnoText() {
    return std::strerror(errno);
}

// O_TMPFILE where the file system has it; elsewhere a file unlinked at once.
int openUnnamed(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string pattern = (folder / ".trellan-download-XXXXXX").string();
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(pattern.c_str());
    return named;
}

}  // namespace

Result<ArchiveFile> ArchiveFile::create(const fs::path& folder, std::uint64_t maxBytes) {
    const int fd = openUnnamed(folder);
    if (fd < 0)
        return unexpected("download", "cannot create a temporary file in " + folder.string() +
                                          ": " + errnoText());
    return ArchiveFile(fd, maxBytes);
}

Result<ArchiveFile> ArchiveFile::readAll(int fd, const fs::path& folder, std::uint64_t maxBytes) {
    auto file = create(folder, maxBytes);
    if (!file) return file;
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected("download", "cannot read the release archive: " + errnoText());
        }
        if (n == 0) break;
        TRY(file->append({buffer.data(), static_cast<std::size_t>(n)}));
    }
    return file;
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_maxBytes(other.m_maxBytes),
      m_size(other.m_size),
      m_hasher(other.m_hasher),
      m_hash(other.m_hash),
      m_finished(other.m_finished),
      m_map(std::exchange(other.m_map, nullptr)) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        m_maxBytes = other.m_maxBytes;
        m_size = other.m_size;
        m_hasher = other.m_hasher;
        m_hash = other.m_hash;
        m_finished = other.m_finished;
        m_map = std::exchange(other.m_map, nullptr);
    }
    return *this;
}

ArchiveFile::~ArchiveFile() {
    reset();
}

void ArchiveFile::reset() {
    if (m_map) ::munmap(m_map, static_cast<std::size_t>(m_size));
    m_map = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Result<void> ArchiveFile::append(std::span<const std::uint8_t> data) {
    if (m_finished) return unexpected("download", "the archive is complete already");
    if (m_size + data.size() > m_maxBytes)
        return unexpected("download", "the release archive is larger than the limit of " +
                                          std::to_string(m_maxBytes) + " bytes");
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t w = ::write(m_fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return unexpected("download", "cannot store the release archive: " + errnoText());
        }
        done += static_cast<std::size_t>(w);
    }
    m_hasher.update(data);
    m_size += data.size();
    return {};
}

const std::array<std::uint8_t, 64>& ArchiveFile::hash() {
    if (!m_finished) {
        m_hash = m_hasher.finish();
        m_finished = true;
    }
    return m_hash;
}

Result<std::span<const std::uint8_t>> ArchiveFile::bytes() {
    (void)hash();
    if (m_size == 0) return std::span<const std::uint8_t>();
    if (!m_map) {
        void* map =
            ::mmap(nullptr, static_cast<std::size_t>(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (map == MAP_FAILED)
            return unexpected("download", "cannot read back the release archive: " + errnoText());
        m_map = map;
    }
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(m_map),
                                         static_cast<std::size_t>(m_size));
}

std::string ArchiveFile::procPath() const {
    return "/proc/self/fd/" + std::to_string(m_fd);
}

}  // namespace trellan::update

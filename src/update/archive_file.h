#pragma once
// A downloaded release archive kept in an unnamed temporary file while it is hashed for its
// prehashed signature, so that up to a gigabyte never sits in memory, and read back mapped.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"
#include "update/minisign.h"

namespace trellan::update {

class ArchiveFile {
public:
    // An empty file in `folder` that no other process can open by name and that disappears
    // with the last descriptor. Fails with code "download" naming the folder.
    static Result<ArchiveFile> create(const std::filesystem::path& folder, std::uint64_t maxBytes);
    // Reads `fd` to its end into a new file in `folder`. Fails with code "download" when it
    // cannot be read or holds more than `maxBytes`.
    static Result<ArchiveFile> readAll(int fd, const std::filesystem::path& folder,
                                       std::uint64_t maxBytes);

    ArchiveFile(ArchiveFile&& other) noexcept;
    ArchiveFile& operator=(ArchiveFile&& other) noexcept;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile();

    // Appends `data` and hashes it. Fails with code "download" past the size limit or when
    // the disk refuses it.
    Result<void> append(std::span<const std::uint8_t> data);
    std::uint64_t size() const { return m_size; }
    // The BLAKE2b-512 hash of everything appended; the file takes no more data after it.
    const std::array<std::uint8_t, 64>& hash();
    // The whole content, mapped read-only; valid while this object lives. Fails with code
    // "download".
    Result<std::span<const std::uint8_t>> bytes();
    // A path through which another open of the same file works (for a child's standard input).
    std::string procPath() const;
    int fd() const { return m_fd; }

private:
    ArchiveFile(int fd, std::uint64_t maxBytes) : m_fd(fd), m_maxBytes(maxBytes) {}
    void reset();

    int m_fd = -1;
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_size = 0;
    Blake2b512 m_hasher;
    std::array<std::uint8_t, 64> m_hash{};
    bool m_finished = false;
    void* m_map = nullptr;
};

}  // namespace trellan::update

/*
 * Checks ArchiveFile, which gathers downloaded bytes into a file inside a work folder that has no
 * name there, keeps a running hash of them, and refuses to grow past a byte limit set at creation.
 * ArchiveFileTest takes its work folder and m_root from InstallationFixture. The first test
 * appends in chunks, then compares size, hash, bytes() and a read through procPath() with the
 * source data. The second covers the limit, readAll on a file descriptor, a directory descriptor
 * and a folder that does not exist.
 */
#include "update/archive_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "release_fixture.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

class ArchiveFileTest : public testing::InstallationFixture {};

// A reference digest with libsodium's generic hash (BLAKE2b): 64-byte output and no key, the shape
// hash() must match byte for byte.
std::array<std::uint8_t, 64> blake2b(const std::string& data) {
    std::array<std::uint8_t, 64> out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    return out;
}

// The file is hashed as it fills, reads back exactly, leaves no name behind, and can be
// opened again through its /proc path for a child's input.
TEST_F(ArchiveFileTest, KeepsWhatWasAppendedWithItsHashAndNoName) {
    // A fixed seed of 3 makes the data repeat between runs, and 300000 bytes under a limit of 1 <<
    // 20 stays well inside it.
    std::string data(300000, '\0');
    std::mt19937 random(3);
    for (auto& ch : data) ch = static_cast<char>(random());
    auto file = ArchiveFile::create(workDir(), 1 << 20);
    ASSERT_TRUE(file) << file.error().message;
    // Pieces of 65536 bytes give four full chunks and a last one of 300000 - 262144 = 37856 bytes,
    // so the hash must also handle a short final append.
    for (std::size_t at = 0; at < data.size(); at += 65536) {
        const std::string piece = data.substr(at, 65536);
        ASSERT_TRUE(
            file->append({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}));
    }
    EXPECT_EQ(file->size(), data.size());
    EXPECT_EQ(file->hash(), blake2b(data));
    auto bytes = file->bytes();
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), data);
    EXPECT_EQ(testing::readFile(file->procPath()), data);
    EXPECT_TRUE(fs::is_empty(workDir())) << "the download must have no name";
}

TEST_F(ArchiveFileTest, RefusesMoreThanItsLimitAndReadsDescriptorsToTheEnd) {
    auto file = ArchiveFile::create(workDir(), 10);
    ASSERT_TRUE(file);
    const std::uint8_t eleven[11] = {};
    // Eleven bytes against a limit of 10 is one byte over; the whole append is refused with the
    // "download" code, and the message names the limit.
    const auto r = file->append(eleven);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "download");
    EXPECT_NE(r.error().message.find("limit of 10 bytes"), std::string::npos);

    testing::writeFile(workDir() / "in", "release bytes");
    const int fd = ::open((workDir() / "in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // readAll copies the descriptor until end of file; "release bytes" is 13 bytes, under the
    // limit of 100.
    auto read = ArchiveFile::readAll(fd, workDir(), 100);
    ::close(fd);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->hash(), blake2b("release bytes"));

    const int again = ::open((workDir() / "in").c_str(), O_RDONLY | O_CLOEXEC);
    // The same 13 bytes against a limit of 5 must fail, so readAll checks the limit as it reads.
    auto tooLong = ArchiveFile::readAll(again, workDir(), 5);
    ::close(again);
    EXPECT_FALSE(tooLong);
    // A folder is no archive.
    const int folder = ::open(workDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A descriptor opened on a directory gives a "download" error, not an empty archive.
    auto notAFile = ArchiveFile::readAll(folder, workDir(), 100);
    ::close(folder);
    ASSERT_FALSE(notAFile);
    EXPECT_EQ(notAFile.error().code, "download");
    // Creating inside a folder that does not exist fails at once.
    EXPECT_FALSE(ArchiveFile::create(m_root / "no-such-folder", 10));
}

}  // namespace
}  // namespace trellan::update

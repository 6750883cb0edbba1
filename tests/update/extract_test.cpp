/*
 * Tests extractArchive, which unpacks a gzipped tar held in memory into a new absolute folder, by
 * default dropping the archive's single top folder and keeping within ExtractLimits. Each test
 * builds its input with makeArchive, so entries can carry paths, link targets and file types that
 * a release archive should never hold. Extraction always targets dest() inside a fresh temporary
 * root that also holds an outside folder. Refusals are checked by error code and message text, by
 * the destination being gone afterwards, and by outside/keep still reading "precious".
 */
#include "update/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// One entry of a test archive.
struct Entry {
    std::string path;
    mode_t type = AE_IFREG;
    std::string data;      // a file's content
    std::string link;      // a symlink's target
    std::string hardlink;  // a hard link's target path
};

Entry file(std::string path, std::string data = "x") {
    return {std::move(path), AE_IFREG, std::move(data)};
}
Entry dir(std::string path) {
    return {std::move(path), AE_IFDIR};
}
Entry symlink(std::string path, std::string target) {
    return {std::move(path), AE_IFLNK, "", std::move(target)};
}
Entry hardlink(std::string path, std::string target) {
    // A hard link is a regular-file entry whose hardlink field names the target, with no data of
    // its own.
    return {std::move(path), AE_IFREG, "", "", std::move(target)};
}
Entry special(std::string path, mode_t type) {
    return {std::move(path), type};
}

// Builds a gzip-compressed pax archive in memory with libarchive's writer, so hostile entries
// can be written exactly as an attacker would.
std::vector<std::uint8_t> makeArchive(const std::vector<Entry>& entries, bool gzip = true) {
    // The archive is written into a fixed 1 MiB buffer, which must hold every archive the tests
    // build, including the 200000 bytes of noise.
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) archive_write_add_filter_gzip(a);
    // With 1 byte in the last block, libarchive does not pad the output to a full block, so `used`
    // ends at the real end of the archive.
    archive_write_set_bytes_in_last_block(a, 1);
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        // Every non-folder entry asks for setuid and setgid bits (06755), so the first test can
        // check that extraction strips them.
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 06755);
        if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
        if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
        // Folders, symlinks, devices and hard links carry no data, so their size is written as 0.
        const bool hasData = e.type == AE_IFREG && e.hardlink.empty();
        archive_entry_set_size(entry, hasData ? static_cast<la_int64_t>(e.data.size()) : 0);
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        if (hasData && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Extract : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trellan-extract-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The folder beside the destination stands for everything outside it.
        fs::create_directory(m_root / "outside");
        std::ofstream(m_root / "outside" / "keep") << "precious";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // dest() is never created by SetUp; extraction has to make it, and a refused run must leave it
    // absent.
    fs::path dest() const { return m_root / "new"; }

    // Everything under m_root apart from the untouched outside folder.
    std::vector<std::string> leftovers() const {
        // All paths under m_root, relative and sorted, outside and outside/keep included, so after
        // a refusal exactly those two are expected.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(m_root))
            out.push_back(fs::relative(e.path(), m_root).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path m_root;
};

// The top folder is stripped: trellan-0.6.1/bin/trellan lands at dest()/bin/trellan, a leading
// "./" is stripped too, and lib is created though it has no folder entry. "current" points to
// bin/../lib, which stays inside, so current/libx.so.1 reads "library".
TEST_F(Extract, UnpacksTheTopFolderContentWithItsLinks) {
    const auto bytes = makeArchive({
        dir("trellan-0.6.1/"),
        dir("trellan-0.6.1/bin/"),
        file("trellan-0.6.1/bin/trellan", "#!/bin/sh\necho hi\n"),
        file("./trellan-0.6.1/lib/libx.so.1", "library"),  // parent folder made on the way
        symlink("trellan-0.6.1/lib/libx.so", "libx.so.1"),
        symlink("trellan-0.6.1/current", "bin/../lib"),
        hardlink("trellan-0.6.1/bin/trellan-copy", "trellan-0.6.1/bin/trellan"),
    });
    const auto r = extractArchive(bytes, dest());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(readFile(dest() / "bin/trellan"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(readFile(dest() / "lib/libx.so"), "library");
    EXPECT_EQ(readFile(dest() / "current/libx.so.1"), "library");
    // The hard link must be a real second name for the file, giving a link count of 2.
    EXPECT_EQ(fs::hard_link_count(dest() / "bin/trellan"), 2u);
    const auto perms = fs::status(dest() / "bin/trellan").permissions();
    // The setuid and setgid bits written by makeArchive are gone, while the owner's execute bit
    // remains.
    EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::set_gid), fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(dest()).permissions(), fs::perms(0755));
    EXPECT_EQ(readFile(m_root / "outside/keep"), "precious");
}

TEST_F(Extract, RefusesHostileArchivesLeavingNothingBehind) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* error;
        // Cases that leave this out run with the default ExtractLimits.
        ExtractLimits limits{};
    };
    // One 4096-byte entry passes the default limits but is over a per-entry bound of 1000, and two
    // of them (8192 bytes) are over a total of 3000.
    const std::string big(4096, 'b');
    ExtractLimits small;
    small.maxEntryBytes = 1000;
    ExtractLimits smallTotal;
    smallTotal.maxTotalBytes = 3000;
    ExtractLimits fewEntries;
    fewEntries.maxEntries = 3;
    // Worked escape: "t/d/e/self" points to "../..", which from d/e resolves to the destination
    // root; "t/out" then points to "d/e/self/..", one level above the root, so it must be refused
    // even though no single target climbs out by itself.
    const Case cases[] = {
        {"absolute path", {file("t/a"), file("/tmp/evil")}, "absolute path"},
        {"dot-dot", {file("t/a"), file("t/../../outside/evil")}, "\"..\""},
        {"dot-dot in the middle", {file("t/a/../b")}, "\"..\""},
        {"symlink out by dot-dot", {symlink("t/up", "../../outside")}, "leads outside"},
        {"absolute symlink", {symlink("t/etc", "/etc")}, "leads outside"},
        {"symlink out through another symlink",
         {symlink("t/d/e/self", "../.."), symlink("t/out", "d/e/self/..")},
         "leads outside"},
        {"symlink loop", {symlink("t/a", "b"), symlink("t/b", "a")}, "leads outside"},
        {"file written through a symlink",
         {symlink("t/link", "sub"), file("t/link/evil")},
         "written through the symlink"},
        {"file written through an escaping symlink",
         {symlink("t/link", "../../outside"), file("t/link/keep", "overwritten")},
         "written through the symlink"},
        {"file replacing a symlink",
         {symlink("t/link", "x"), file("t/link", "y")},
         "replace an earlier entry"},
        {"file written under a file", {file("t/a"), file("t/a/b")}, "written through the file"},
        {"duplicate file", {file("t/a"), file("t/a")}, "replace an earlier entry"},
        {"symlink over a folder",
         {file("t/d/a"), symlink("t/d", "../..")},
         "replace an earlier entry"},
        {"hard link out", {file("t/a"), hardlink("t/h", "/etc/passwd")}, "hard link out"},
        {"hard link by dot-dot", {hardlink("t/h", "t/../../outside/keep")}, "hard link out"},
        {"hard link to a missing file", {hardlink("t/h", "t/missing")}, "hard link to something"},
        {"hard link to a symlink",
         {symlink("t/s", "x"), hardlink("t/h", "t/s")},
         "hard link to something"},
        {"hard link to another top folder", {file("t/a"), hardlink("t/h", "u/a")}, "hard link out"},
        {"character device", {file("t/a"), special("t/dev", AE_IFCHR)}, "device, FIFO or socket"},
        {"block device", {special("t/blk", AE_IFBLK)}, "device, FIFO or socket"},
        {"FIFO", {special("t/fifo", AE_IFIFO)}, "device, FIFO or socket"},
        {"two top folders", {file("t/a"), file("u/b")}, "outside the archive's top folder"},
        {"nothing below the top folder", {dir("t/"), file("t")}, "nothing to install"},
        {"entry over its bound", {file("t/a"), file("t/big", big)}, "larger than 1000", small},
        {"total over its bound",
         {file("t/a", big), file("t/b", big)},
         "more than 3000",
         smallTotal},
        {"too many entries",
         {file("t/a"), file("t/b"), file("t/c"), file("t/d")},
         "more than 3 entries",
         fewEntries},
    };
    // Every case reuses the same dest(); the leftovers check after each refusal proves nothing
    // partial survived for the next case to trip over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = extractArchive(makeArchive(c.entries), dest(), c.limits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "archive");
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"outside", "outside/keep"}));
        EXPECT_EQ(readFile(m_root / "outside/keep"), "precious");
    }
}

TEST_F(Extract, RefusesWhatIsNotAGzippedTarball) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    // Noise does not compress, so half the archive still holds the entry's header.
    std::string noise(200000, '\0');
    std::uint32_t state = 12345;
    for (char& ch : noise) {
        // Each step takes the top byte of the state; the sequence is fixed, so the archive is the
        // same on every run.
        state = state * 1664525u + 1013904223u;
        ch = static_cast<char>(state >> 24);
    }
    // One entry of 200000 bytes; cutting the archive in half keeps its header but loses data,
    // which must read as "damaged" and not as an unreadable input.
    const auto good = makeArchive({file("t/a", noise)});
    const Case cases[] = {
        {"empty input", {}, "cannot be read"},
        {"random bytes", std::vector<std::uint8_t>(1000, 0x5a), "cannot be read"},
        {"a gzip header cut short",
         {0x1f, 0x8b, 0x08, 0x08, 0x21, 0x53, 0x23, 0x6b, 0x02, 0x01,
          0x00, 0x8b, 0xfd, 0x08, 0x08, 0x21, 0x53, 0x23, 0x6b, 0x02},
         "release archive"},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
         "damaged"},
        {"tar without gzip", makeArchive({file("t/a")}, false), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = extractArchive(c.bytes, dest());
        // A null error marks the one case expected to succeed; its output is removed so that the
        // next case starts without dest().
        if (!c.error) {
            // A plain tar reads as well; libarchive always accepts uncompressed input.
            EXPECT_TRUE(r) << r.error().message;
            fs::remove_all(dest());
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
        // A refused input leaves no destination folder behind.
        EXPECT_FALSE(fs::exists(dest()));
    }
}

// With stripComponents at 0, top-level names stay as they are, so a and sub/b need no common top
// folder.
TEST_F(Extract, KeepsEveryComponentWhenNoneIsStripped) {
    ExtractLimits keep;
    keep.stripComponents = 0;
    const auto r = extractArchive(
        makeArchive({file("a", "1"), file("sub/b", "2"), hardlink("c", "a"), hardlink("d", "/a")}),
        dest(), keep);
    // c -> a is accepted, but d -> /a is refused by name.
    ASSERT_FALSE(r);  // the absolute hard link target is still refused
    EXPECT_NE(r.error().message.find("\"d\" is a hard link out"), std::string::npos);
    // This second run reuses dest(), so it also depends on the refused run having removed
    // everything it made.
    const auto ok = extractArchive(
        makeArchive({file("a", "1"), file("sub/b", "2"), hardlink("c", "a")}), dest(), keep);
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(readFile(dest() / "sub/b"), "2");
    EXPECT_EQ(readFile(dest() / "c"), "1");
}

// Installations often sit below a symlinked folder (/opt or /home pointing elsewhere).
TEST_F(Extract, UnpacksBelowASymlinkedParent) {
    // dest() here is via/new, where via is a symlink to real, so the parent path itself runs
    // through a symlink.
    fs::create_directory(m_root / "real");
    fs::create_directory_symlink("real", m_root / "via");
    const auto r = extractArchive(makeArchive({file("t/bin/a", "a"), symlink("t/b", "bin/a")}),
                                  m_root / "via" / "new");
    ASSERT_TRUE(r) << r.error().message;
    // The link b -> bin/a resolves within the new folder, as seen through real/new.
    EXPECT_EQ(readFile(m_root / "real/new/b"), "a");
}

TEST_F(Extract, NeverUnpacksIntoAnExistingOrRelativeFolder) {
    const auto bytes = makeArchive({file("t/a")});
    fs::create_directory(dest());
    std::ofstream(dest() / "mine") << "mine";
    // An existing destination is refused before anything is written, and the file already inside
    // is kept.
    const auto existing = extractArchive(bytes, dest());
    ASSERT_FALSE(existing);
    EXPECT_EQ(readFile(dest() / "mine"), "mine");  // nothing of ours removed
    // A relative destination is refused, with a message that asks for an absolute path.
    const auto relative = extractArchive(bytes, "relative/new");
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().message.find("absolute"), std::string::npos);
}

}  // namespace
}  // namespace trellan::update

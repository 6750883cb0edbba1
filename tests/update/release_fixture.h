#pragma once
// Small releases and installation folders made on the fly, for the tests of installing.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trellan::update::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// The release's list of what it holds, as the release script writes it: every folder and
// file of `files` ("d PATH", "f PATH"), sorted bytewise, without the list itself.
inline std::string markerFor(const Files& files) {
    std::set<std::string> lines;
    for (const auto& [path, data] : files) {
        lines.insert("f " + path);
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            lines.insert("d " + path.substr(0, slash));
    }
    lines.insert("d share");
    lines.insert("d share/trellan");
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// `files` with the release's list added.
inline Files withMarker(Files files) {
    const std::string marker = markerFor(files);
    files.emplace_back("share/trellan/release-files", marker);
    return files;
}

// Writes `files` into `dir`.
inline void writeTree(const fs::path& dir, const Files& files) {
    for (const auto& [path, data] : files) {
        fs::create_directories((dir / path).parent_path());
        std::ofstream(dir / path, std::ios::binary) << data;
    }
}

// A gzip-compressed tarball holding `files` (path -> content) under the folder `top`.
inline std::vector<std::uint8_t> makeRelease(const Files& files,
                                             const std::string& top = "trellan-0.7.0") {
    std::vector<std::uint8_t> out(16 << 20);
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
    for (const auto& [path, data] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, (top + "/" + path).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0755);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// The files of the release most tests install: a program that says "new" and a note only
// that version has.
inline Files newReleaseFiles() {
    return withMarker({{"bin/trellan-cli", "new"}, {"share/trellan/note", "0.7.0"}});
}
inline std::vector<std::uint8_t> newRelease() {
    return makeRelease(newReleaseFiles());
}
// The installation as an earlier release unpacked it.
inline Files oldReleaseFiles() {
    return withMarker({{"bin/trellan-cli", "old"}, {"lib/trellan/trellan-update-helper", "h"}});
}

// A temporary folder holding an installation "trellan" whose program says "old", made by a
// release. Made in `base` (default /tmp).
class InstallationFixture : public ::testing::Test {
protected:
    void SetUp() override { makeRoot("/tmp"); }
    void makeRoot(const fs::path& base) {
        std::string pattern = (base / "trellan-update-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        // Canonical, as the program finds its installation.
        m_root = fs::canonical(pattern);
        fs::permissions(m_root, fs::perms(0755));
        writeTree(installDir(), oldReleaseFiles());
        fs::create_directories(workDir());
    }
    void TearDown() override {
        if (!m_root.empty()) fs::remove_all(m_root);
    }

    fs::path installDir() const { return m_root / "opt/trellan"; }
    // A folder elsewhere, for scratch files and tools.
    fs::path workDir() const { return m_root / "work"; }
    std::string installed() const { return readFile(installDir() / "bin/trellan-cli"); }
    // What lies beside the installation: only the installation itself after any install.
    std::vector<std::string> beside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(installDir().parent_path()))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path m_root;
};

}  // namespace trellan::update::testing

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

// A gzip-compressed tarball holding `files` (path -> content) under the folder `top`.
inline std::vector<std::uint8_t> makeRelease(
    const std::vector<std::pair<std::string, std::string>>& files,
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

// The release most tests install: a program that says "new" and a marker file.
inline std::vector<std::uint8_t> newRelease() {
    return makeRelease({{"bin/trellan-cli", "new"}, {"share/trellan/marker", "0.7.0"}});
}

// A temporary folder holding an installation "trellan" whose program says "old".
class InstallationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trellan-update-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Canonical, as the program finds its installation.
        m_root = fs::canonical(pattern);
        writeFile(installDir() / "bin/trellan-cli", "old");
        fs::create_directories(workDir());
    }
    void TearDown() override { fs::remove_all(m_root); }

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

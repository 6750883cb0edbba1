// The export file of the stored records: written, read back and refused.

#include "store/records_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace trellan {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("records-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(RecordsFile, WhatIsWrittenReadsBackTheSame) {
    const std::vector<StoredRecord> records = {
        {"tr_baseline_v9", "{\"nose\":[0.5,0.4]}"},
        {"tr_history_v1", "{\"2026-12-01\":{\"goodMs\":1000}}"},
        {"tr_onboarding_v1", "done"},
        {"tr_settings_v3", "line\nbreak \"quoted\" \\ é ✓"},
    };
    const std::string text = recordsFileText(records);
    const auto back = parseRecordsFile(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, records);
}

TEST(RecordsFile, RefusesFilesThatAreNoExport) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "hello", "is not a Trellan export"},
        {"an array", "[]", "is not a Trellan export"},
        {"cut short", "{\"tr_settings_v3\": \"{}\"", "is not a Trellan export"},
        {"no records", "{}", "holds no records"},
        {"a foreign key", "{\"tr_settings_v3\": \"{}\", \"name\": \"x\"}",
         "the record 'name' is not one of Trellan's"},
        {"a value that is no text", "{\"tr_history_v1\": {}}",
         "the record 'tr_history_v1' does not hold a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = parseRecordsFile(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "import");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

TEST(RecordsFile, ReadsOnlyRegularFilesOfASaneSize) {
    TempDir dir;
    const fs::path big = dir.path / "big.json";
    {
        std::ofstream out(big);
        out << "{\"tr_x\": \"" << std::string(kMaxRecordsFileBytes, 'a') << "\"}";
    }
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path file;
        const char* message;
        const char* code;
    };
    const Case cases[] = {
        {"missing", dir.path / "none.json", "could not be opened", "missing"},
        {"a folder", dir.path, "is not a regular file", "not-a-file"},
        {"a FIFO is never waited on", fifo, "is not a regular file", "not-a-file"},
        {"too large", big, "is larger than 16 MiB", "too-large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = readRecordsFile(c.file);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_EQ(r.error().code, c.code);
        EXPECT_NE(r.error().message.find(c.file.filename().string()), std::string::npos);
    }
}

TEST(RecordsFile, AnAtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryOnFailure) {
    TempDir dir;
    const fs::path file = dir.path / "out.json";
    ASSERT_TRUE(writeFileAtomically(file, "first, a longer text"));
    ASSERT_TRUE(writeFileAtomically(file, "second"));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second");

    const auto r = writeFileAtomically(dir.path / "no/such/folder/out.json", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "io");
    EXPECT_NE(r.error().message.find("out.json"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace trellan

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "store/baseline_record.h"
#include "store/history.h"
#include "store/key_value_store.h"
#include "store/onboarding.h"
#include "store/settings.h"
#include "store_test_support.h"

namespace trellan {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// --- The contract, for both implementations --------------------------------------------

struct StoreMaker {
    const char* name;
    std::function<std::unique_ptr<KeyValueStore>(const std::filesystem::path& folder)> make;
};

class StoreContract : public ::testing::TestWithParam<StoreMaker> {
protected:
    void SetUp() override { m_store = GetParam().make(m_dir.path()); }
    TempDir m_dir;
    std::unique_ptr<KeyValueStore> m_store;
};

TEST_P(StoreContract, KeepsTextsByteForByte) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"plain", "done"},
        {"newlines and spaces", " a\nb\r\n "},
        {"embedded NUL", std::string("a\0b", 3)},
        {"invalid UTF-8", "\xff\xfe\x80"},
        {"non-ASCII", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"10 MB", std::string(10 * 1024 * 1024, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_store->set("k", c.text));
        EXPECT_EQ(m_store->get("k"), c.text);
    }
}

TEST_P(StoreContract, AbsentKeyGivesNothingAndSetReplaces) {
    EXPECT_EQ(m_store->get("tr_settings_v3"), std::nullopt);
    ASSERT_TRUE(m_store->set("tr_settings_v3", "one"));
    ASSERT_TRUE(m_store->set("tr_settings_v3", "two"));
    EXPECT_EQ(m_store->get("tr_settings_v3"), "two");
    EXPECT_EQ(m_store->get("tr_settings_v"), std::nullopt);
}

TEST_P(StoreContract, EntriesListEveryRecordByKey) {
    ASSERT_TRUE(m_store->set("b", "2"));
    ASSERT_TRUE(m_store->set("a", "1"));
    const std::vector<StoredRecord> more = {{"c", "3"}, {"a", "one"}};
    ASSERT_TRUE(m_store->setAll(more));
    const auto all = m_store->entries();
    ASSERT_TRUE(all.has_value());
    const std::vector<StoredRecord> expected = {{"a", "one"}, {"b", "2"}, {"c", "3"}};
    EXPECT_EQ(*all, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreContract,
    ::testing::Values(
        StoreMaker{"InMemory",
                   [](const std::filesystem::path&) -> std::unique_ptr<KeyValueStore> {
                       return std::make_unique<InMemoryStore>();
                   }},
        StoreMaker{"Sqlite",
                   [](const std::filesystem::path& folder) -> std::unique_ptr<KeyValueStore> {
                       auto s = SqliteStore::open(folder / "trellan.sqlite3");
                       if (!s) return nullptr;
                       return std::move(s.value());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The SQLite file -----------------------------------------------------------------------

std::string journalMode(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

TEST(SqliteStore, RecordsSurviveReopeningInWalMode) {
    TempDir dir;
    const auto file = dir / "trellan.sqlite3";
    {
        auto store = SqliteStore::open(file);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        ASSERT_TRUE((*store)->set(kOnboardingKey, "done"));
    }
    EXPECT_EQ(journalMode(file), "wal");
    auto again = SqliteStore::open(file, StoreAccess::ReadOnly);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ((*again)->get(kOnboardingKey), "done");
}

TEST(SqliteStore, ReadOnlyAccessNeverCreatesOrWrites) {
    TempDir dir;
    const auto missing = dir / "missing.sqlite3";
    const auto opened = SqliteStore::open(missing, StoreAccess::ReadOnly);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, "store");
    EXPECT_NE(opened.error().message.find(missing.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto file = dir / "trellan.sqlite3";
    ASSERT_TRUE(SqliteStore::open(file).value()->set("k", "v"));
    auto ro = SqliteStore::open(file, StoreAccess::ReadOnly);
    ASSERT_TRUE(ro.has_value());
    EXPECT_FALSE((*ro)->set("k", "changed"));
    EXPECT_EQ((*ro)->get("k"), "v");
}

// A store that cannot be opened stands in as an unavailable one: every record reads as its
// default, every write is dropped, the file is left as it was, and nothing crashes.
void expectFailingStoreBehaviour(KeyValueStore& store) {
    EXPECT_EQ(loadSettings(store), defaultSettings());
    EXPECT_TRUE(loadHistory(store).empty());
    EXPECT_FALSE(isOnboardingDone(store));
    EXPECT_FALSE(loadBaseline(store).has_value());
    EXPECT_FALSE(saveSettings(store, defaultSettings()));
    EXPECT_FALSE(markOnboardingDone(store));
    ActivityHistory history;
    TodayTotals totals = startTodayTotals(history, "2024-06-01");
    const WallClock clock = [] { return std::int64_t{1717243200000}; };
    EXPECT_FALSE(
        recordActivitySecond(store, history, totals, clock, 80, MetricScores{}, ComponentScores{}));
    // The totals in memory go on.
    EXPECT_EQ(totals.activity.goodSeconds, 1);
}

TEST(SqliteStore, UnopenableFilesBehaveAsFailingStores) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const TempDir&)> prepare;
    };
    const Case cases[] = {
        {"corrupt: not a database",
         [](const TempDir& d) {
             writeFile(d / "trellan.sqlite3", std::string(4096, 'G') + "not a database");
             return d / "trellan.sqlite3";
         }},
        {"corrupt: damaged header",
         [](const TempDir& d) {
             std::string bytes = "SQLite format 3";
             bytes.push_back('\0');
             bytes += std::string(200, '\xff');
             writeFile(d / "trellan.sqlite3", bytes);
             return d / "trellan.sqlite3";
         }},
        {"folder missing", [](const TempDir& d) { return d / "nowhere" / "trellan.sqlite3"; }},
        {"path is a folder",
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "trellan.sqlite3");
             return d / "trellan.sqlite3";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = c.prepare(dir);
        const std::string before = std::filesystem::is_regular_file(file) ? readFile(file) : "";
        auto opened = openStoreOrUnavailable(file);
        ASSERT_TRUE(opened.error.has_value());
        EXPECT_EQ(opened.error->code, "store");
        EXPECT_NE(opened.error->message.find(file.string()), std::string::npos);
        expectFailingStoreBehaviour(*opened.store);
        EXPECT_FALSE(opened.store->entries().has_value());
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(readFile(file), before);
        }
    }
}

TEST(SqliteStore, ReadOnlyFileReadsItsRecordsAndDropsWrites) {
    TempDir dir;
    const auto file = dir / "trellan.sqlite3";
    Settings paused = defaultSettings();
    paused.paused = true;
    {
        auto store = SqliteStore::open(file);
        ASSERT_TRUE(store.has_value());
        ASSERT_TRUE(saveSettings(**store, paused));
    }
    const std::string before = readFile(file);
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string report = test::runUnprivileged([&]() -> std::string {
        auto opened = openStoreOrUnavailable(file);
        if (opened.error) return "did not open: " + opened.error->message;
        KeyValueStore& store = *opened.store;
        if (!loadSettings(store).paused) return "stored settings not read";
        if (saveSettings(store, defaultSettings())) return "write reported as done";
        if (markOnboardingDone(store)) return "onboarding write reported as done";
        if (!loadSettings(store).paused) return "settings changed";
        return "";
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFile(file), before);
}

// --- The default location ---------------------------------------------------------------

TEST(DefaultStorePath, FollowsXdgDataHomeAndCreatesTheFolder) {
    TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", (dir / "data").string(), dir / "data/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME unset", std::nullopt, dir / "home/.local/share/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME empty", "", dir / "home/.local/share/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME relative", "relative/data",
         dir / "home/.local/share/trellan/trellan.sqlite3"},
    };
    test::ScopedEnv home("HOME", (dir / "home").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const auto path = defaultStorePath();
        ASSERT_TRUE(path.has_value()) << path.error().message;
        EXPECT_EQ(*path, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(path->parent_path()));
        EXPECT_FALSE(std::filesystem::exists(*path));
    }
}

TEST(DefaultStorePath, FolderThatCannotBeCreatedIsAnError) {
    TempDir dir;
    writeFile(dir / "file", "x");
    test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "file").string());
    const auto path = defaultStorePath();
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().code, "store");
    EXPECT_NE(path.error().message.find("trellan"), std::string::npos);
}

// --- In-memory failure modes (used by other components' tests) ---------------------------

TEST(InMemoryStore, FailureModesDropWritesAndHideRecords) {
    InMemoryStore store;
    ASSERT_TRUE(store.set("k", "v"));
    store.setFailure(StoreFailure::Writes);
    EXPECT_FALSE(store.set("k", "w"));
    EXPECT_EQ(store.get("k"), "v");
    store.setFailure(StoreFailure::All);
    EXPECT_EQ(store.get("k"), std::nullopt);
    EXPECT_FALSE(store.entries().has_value());
    store.setFailure(StoreFailure::None);
    EXPECT_EQ(store.get("k"), "v");
    EXPECT_EQ(store.writeCount(), 1u);
}

}  // namespace
}  // namespace trellan

/*
 * These tests check the contract that the in-memory and SQLite key-value stores share, running one
 * parameterized fixture over both implementations. They then cover what only the SQLite file does:
 * WAL journaling, read-only access, refusing special or over-long paths, and falling back to an
 * unavailable store whose reads give defaults and whose writes are dropped. They also cover
 * following a store file that was deleted or replaced while open, merging old and new records. The
 * default path is derived from XDG_DATA_HOME or HOME. Each test builds its files inside its own
 * TempDir, and the in-memory failure modes that other components' tests rely on are checked last.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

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
    // Becomes the parameter's suffix in test names through the naming lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Receives the fixture's temporary folder; the SQLite maker returns null when opening fails.
    std::function<std::unique_ptr<KeyValueStore>(const std::filesystem::path& folder)> make;
};

class StoreContract : public ::testing::TestWithParam<StoreMaker> {
protected:
    // m_dir is declared before m_store, so it is built first and destroyed last: the store closes
    // before its folder is removed.
    void SetUp() override { m_store = GetParam().make(m_dir.path()); }
    TempDir m_dir;
    std::unique_ptr<KeyValueStore> m_store;
};

TEST_P(StoreContract, KeepsTextsByteForByte) {
    struct Case {
        const char* name;
        std::string text;
    };
    // All cases reuse key "k", so each set also exercises replacement. The NUL case passes an
    // explicit length of 3, because the literal alone would stop at the NUL.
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
    // Lookup is by exact key; a prefix of a stored key finds nothing.
    EXPECT_EQ(m_store->get("tr_settings_v"), std::nullopt);
}

// Inserted b then a, yet entries come back in key order; setAll both adds "c" and replaces "a".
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

// update must call the change exactly once with the current text, or nullopt when absent.
// Returning nullopt leaves the record as it was, including absent.
TEST_P(StoreContract, UpdateHandsTheStoredTextToTheChangeAndWritesWhatItReturns) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> returned;  // none: leave the record as it is
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"absent, written", std::nullopt, "1", "1"},
        {"absent, left absent", std::nullopt, std::nullopt, std::nullopt},
        {"present, replaced", "old", "new", "new"},
        {"present, left as it is", "old", std::nullopt, "old"},
        {"present, replaced by empty", "old", "", ""},
        {"bytes kept exactly", std::string("a\0\xff", 3), std::string("\0", 1),
         std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own name as key, so no case sees a record left by another.
        const std::string key = c.name;
        if (c.stored) {
            ASSERT_TRUE(m_store->set(key, *c.stored));
        }
        int calls = 0;
        std::optional<std::string> seen;
        const bool ok = m_store->update(key, [&](const std::optional<std::string>& current) {
            ++calls;
            seen = current;
            return c.returned;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, c.stored);
        EXPECT_EQ(m_store->get(key), c.after);
    }
}

// Runs every StoreContract test once per maker, with names ending in "/InMemory" or "/Sqlite".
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
                       // Moves the owning pointer out of the successful result.
                       return std::move(s.value());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The SQLite file -----------------------------------------------------------------------

std::string journalMode(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // The result is not checked: if opening fails, prepare fails too and mode stays empty.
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
        // Scoped so the store closes before the file is inspected and reopened.
        auto store = SqliteStore::open(file);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        ASSERT_TRUE((*store)->set(kOnboardingKey, "done"));
    }
    // WAL mode is recorded in the file itself, so a fresh connection reports "wal".
    EXPECT_EQ(journalMode(file), "wal");
    auto again = SqliteStore::open(file, StoreAccess::ReadOnly);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ((*again)->get(kOnboardingKey), "done");
}

TEST(SqliteStore, ReadOnlyAccessNeverCreatesOrWrites) {
    TempDir dir;
    const auto missing = dir / "missing.sqlite3";
    // A read-only open of a missing path must fail with code "store", name the path, and leave no
    // file behind.
    const auto opened = SqliteStore::open(missing, StoreAccess::ReadOnly);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, "store");
    EXPECT_NE(opened.error().message.find(missing.string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto file = dir / "trellan.sqlite3";
    // The read-write store is a temporary, closed at the end of this statement, before the
    // read-only open.
    ASSERT_TRUE(SqliteStore::open(file).value()->set("k", "v"));
    auto ro = SqliteStore::open(file, StoreAccess::ReadOnly);
    ASSERT_TRUE(ro.has_value());
    EXPECT_FALSE((*ro)->set("k", "changed"));
    // update on a read-only store reports failure, and the stored value stays "v".
    EXPECT_FALSE((*ro)->update("k", [](const auto&) { return std::optional<std::string>("x"); }));
    EXPECT_EQ((*ro)->get("k"), "v");
}

// A store that cannot be opened stands in as an unavailable one: every record reads as its
// default, every write is dropped, the file is left as it was, and nothing crashes.
void expectFailingStoreBehaviour(KeyValueStore& store) {
    // Every load yields its default and every save reports failure.
    EXPECT_EQ(loadSettings(store), defaultSettings());
    EXPECT_TRUE(loadHistory(store).empty());
    EXPECT_FALSE(isOnboardingDone(store));
    EXPECT_FALSE(loadBaseline(store).has_value());
    EXPECT_FALSE(saveSettings(store, defaultSettings()));
    EXPECT_FALSE(markOnboardingDone(store));
    EXPECT_FALSE(
        saveHistory(store, ActivityHistory{{"2024-06-01", emptyDayActivity()}}, "2024-06-01"));
    // update on an unavailable store fails without ever calling the change.
    bool called = false;
    EXPECT_FALSE(store.update(kSettingsKey, [&](const std::optional<std::string>&) {
        called = true;
        return std::optional<std::string>("x");
    }));
    EXPECT_FALSE(called);
    // A settings change lives on in memory.
    SettingsPatch pause;
    pause.paused = true;
    // updateSettings still returns the patched settings, even though they cannot be stored.
    EXPECT_TRUE(updateSettings(store, defaultSettings(), pause).paused);
}

TEST(SqliteStore, UnopenableFilesBehaveAsFailingStores) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const TempDir&)> prepare;
    };
    const Case cases[] = {
        {"corrupt: not a database",
         [](const TempDir& d) {
             // 4096 bytes of 'G' followed by text: the file has no SQLite header at all.
             writeFile(d / "trellan.sqlite3", std::string(4096, 'G') + "not a database");
             return d / "trellan.sqlite3";
         }},
        {"corrupt: damaged header",
         [](const TempDir& d) {
             // The real header text and its terminating NUL, followed by 0xff bytes, so the rest
             // of the header is damaged.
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
        {"path is a FIFO",
         [](const TempDir& d) {
             mkfifo((d / "trellan.sqlite3").c_str(), 0600);
             return d / "trellan.sqlite3";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = c.prepare(dir);
        // Snapshots regular files so the check at the end proves they were not modified. Missing
        // paths, folders and FIFOs are not read.
        const std::string before = std::filesystem::is_regular_file(file) ? readFile(file) : "";
        // Returns both an error and a store object; the object must behave as unavailable rather
        // than be null.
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

// SQLite refuses a path that leaves no room for its journal's name and says only "unable to
// open database file"; the store names the length and the limit instead.
TEST(SqliteStore, APathTooLongForSqliteIsNamedAsSuch) {
    namespace fs = std::filesystem;
    // SQLite's own rule: the full path and "-journal" within the file system layer's limit.
    const std::size_t limit = static_cast<std::size_t>(sqlite3_vfs_find(nullptr)->mxPathname) - 8;
    struct Case {
        const char* name;
        std::size_t length;
        bool opens;
    };
    const Case cases[] = {
        {"one byte past the limit", limit + 1, false},
        {"far past the limit", limit + 700, false},
        {"at the limit", limit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Folders of at most 200 bytes each, then the file, to the exact length.
        fs::path folder = fs::canonical(dir.path());
        const std::string fileName = "trellan.sqlite3";
        // Appends folder names of 'd' until the path reaches the target length, each at most 200
        // bytes. One byte is reserved for the separator that /= adds: with 150 bytes left, a
        // 149-byte name plus '/' fills it exactly.
        while (folder.string().size() + 1 + fileName.size() < c.length) {
            const std::size_t left = c.length - folder.string().size() - 1 - fileName.size();
            folder /= std::string(std::min<std::size_t>(left > 1 ? left - 1 : 1, 200), 'd');
        }
        fs::create_directories(folder);
        const fs::path file = folder / fileName;
        // Guards that the loop produced exactly the length under test.
        ASSERT_EQ(file.string().size(), c.length);
        auto opened = SqliteStore::open(file);
        EXPECT_EQ(opened.has_value(), c.opens);
        if (c.opens) continue;
        EXPECT_EQ(opened.error().code, "store");
        const std::string& message = opened.error().message;
        // The message must state both the path's actual length and the limit.
        EXPECT_NE(message.find(std::to_string(c.length) + " bytes long"), std::string::npos)
            << message;
        EXPECT_NE(message.find("at most " + std::to_string(limit) + " bytes"), std::string::npos)
            << message;
    }
}

// The store file deleted or replaced while in use: writes would go into a file nobody can
// reach again. followFile moves to the file now at the path, with every record of the old one
// that the new one lacks, and the history of both.
TEST(SqliteStore, FollowsAFileDeletedOrReplacedWhileInUse) {
    namespace fs = std::filesystem;
    // Today's activity in the original file: 36 good seconds.
    const DayActivity day36 = [] {
        DayActivity d = emptyDayActivity();
        d.goodSeconds = 36;
        return d;
    }();
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> meddle;
        // History is excluded here and checked through todayGoodSeconds instead.
        std::map<std::string, std::string> expected;  // records of the file at the path after
        double todayGoodSeconds;
    };
    // In the first three cases, 36 plus the 1 second merged later gives 37. A record already in
    // the new file wins, so "a" stays "theirs". A replacing store contributes its own records,
    // such as "z", and the day ends at 100.
    const Case cases[] = {
        {"deleted",
         [](const fs::path& file) { fs::remove(file); },
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         37},
        {"deleted, then settings written there by another program",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_TRUE(SqliteStore::open(file).value()->set("a", "theirs"));
         },
         {{"a", "theirs"}, {"b", "2"}, {"c", "3"}},
         37},
        {"deleted with its folder",
         [](const fs::path& file) { fs::remove_all(file.parent_path()); },
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         37},
        {"replaced by another store holding today",
         [&day36](const fs::path& file) {
             // Built two levels up, outside the data folder, then renamed over the path, so the
             // store's path suddenly names a different file.
             const fs::path other = file.parent_path().parent_path() / "other.sqlite3";
             {
                 auto theirs = SqliteStore::open(other).value();
                 DayActivity d = day36;
                 d.goodSeconds = 100;
                 ASSERT_TRUE(saveHistory(*theirs, {{"2024-06-01", d}}, "2024-06-01"));
                 ASSERT_TRUE(theirs->set("z", "26"));
             }
             fs::rename(other, file);
         },
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"z", "26"}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "data");
        const fs::path file = dir / "data" / "trellan.sqlite3";
        auto store = SqliteStore::open(file).value();
        ASSERT_TRUE(store->set("a", "1"));
        ASSERT_TRUE(saveHistory(*store, {{"2024-06-01", day36}}, "2024-06-01"));
        c.meddle(file);
        // Written after the file went away, before anyone noticed: it must not be lost. A new
        // file made at the path by another program may make the old one refuse writes; a
        // dropped write is the writer's to keep and write again, as the recorder does.
        const bool wroteB = store->set("b", "2");
        DayActivity second = emptyDayActivity();
        second.goodSeconds = 1;
        const ActivityHistory added{{"2024-06-01", second}};
        // Merges today's 1 second while the original file is still the one open.
        const bool merged = mergeHistory(*store, added, "2024-06-01").has_value();

        // After following, the store writes to the file now at the path. The message names that
        // path.
        const FollowedFile followed = store->followFile(joinCarriedRecord);
        EXPECT_EQ(followed.change, FileChange::Followed) << followed.message;
        if (!wroteB) {
            ASSERT_TRUE(store->set("b", "2"));
        }
        if (!merged) {
            ASSERT_TRUE(mergeHistory(*store, added, "2024-06-01"));
        }
        EXPECT_NE(followed.message.find(file.string()), std::string::npos) << followed.message;
        // Once followed, the file is in place, so a second call changes nothing.
        EXPECT_EQ(store->followFile(joinCarriedRecord).change, FileChange::None);
        ASSERT_TRUE(store->set("c", "3"));

        // A separate read-only connection checks what actually reached the file at the path.
        auto reader = SqliteStore::open(file, StoreAccess::ReadOnly);
        ASSERT_TRUE(reader.has_value()) << reader.error().message;
        std::map<std::string, std::string> records;
        const auto entries = (*reader)->entries();
        ASSERT_TRUE(entries.has_value());
        for (const auto& r : *entries) {
            // History is left out of the map because its text combines both files; it is checked
            // at 515.
            if (r.key != kHistoryKey) records[r.key] = r.text;
        }
        EXPECT_EQ(records, c.expected);
        EXPECT_EQ(loadHistory(**reader).at("2024-06-01").goodSeconds, c.todayGoodSeconds);
    }
}

TEST(SqliteStore, FollowsNothingWhileTheFileIsInPlaceOrTheStoreOnlyReads) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path file = dir / "trellan.sqlite3";
    auto store = SqliteStore::open(file).value();
    ASSERT_TRUE(store->set("a", "1"));
    EXPECT_EQ(store->followFile(joinCarriedRecord).change, FileChange::None);
    // A reader never creates a store, not even one that went away.
    auto reader = SqliteStore::open(file, StoreAccess::ReadOnly).value();
    store.reset();
    // Removes the database and the WAL and shared-memory files SQLite keeps beside it.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    // A read-only store does not follow, so nothing is created at the path.
    EXPECT_EQ(reader->followFile(joinCarriedRecord).change, FileChange::None);
    EXPECT_FALSE(fs::exists(file));
}

// Where no file can be made (a file stands where the folder was), the records stay in memory
// and the next attempt, once the way is clear, writes them.
TEST(SqliteStore, AFileThatCannotBeMadeAgainIsTriedAgainLater) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path folder = dir / "data";
    fs::create_directory(folder);
    const fs::path file = folder / "trellan.sqlite3";
    auto store = SqliteStore::open(file).value();
    ASSERT_TRUE(store->set("a", "1"));
    fs::remove_all(folder);
    // A regular file now stands where the folder was, so neither the folder nor the store file can
    // be made.
    writeFile(folder, "in the way");

    const FollowedFile failed = store->followFile(joinCarriedRecord);
    EXPECT_EQ(failed.change, FileChange::Failed);
    EXPECT_NE(failed.message.find(file.string()), std::string::npos) << failed.message;
    // While following fails, writes are refused and reads find nothing; the records are held only
    // in memory.
    EXPECT_FALSE(store->set("b", "2"));
    EXPECT_EQ(store->get("a"), std::nullopt);
    // Each later call tries again and fails again while the way stays blocked.
    EXPECT_EQ(store->followFile(joinCarriedRecord).change, FileChange::Failed);

    fs::remove(folder);
    // Once the blocking file is gone, following succeeds and writes the held records, so "a" reads
    // back.
    EXPECT_EQ(store->followFile(joinCarriedRecord).change, FileChange::Followed);
    EXPECT_EQ(store->get("a"), "1");
    EXPECT_TRUE(store->set("b", "2"));
}

// Opening a FIFO for reading waits for a writer and a device may never answer: the store
// and the files SQLite keeps beside it are refused unopened, in either access mode.
TEST(SqliteStore, SpecialFilesAreRefusedWithoutWaiting) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<fs::path(const TempDir&)> prepare;  // returns the store path
        const char* named;                                // the path the message names
        const char* kind;
    };
    const Case cases[] = {
        {"store is a FIFO",
         [](const TempDir& d) {
             mkfifo((d / "s.sqlite3").c_str(), 0600);
             return d / "s.sqlite3";
         },
         "s.sqlite3", "(a FIFO)"},
        {"store is a folder",
         [](const TempDir& d) {
             fs::create_directory(d / "s.sqlite3");
             return d / "s.sqlite3";
         },
         "s.sqlite3", "(a folder)"},
        {"store is a device", [](const TempDir&) { return fs::path("/dev/zero"); }, "/dev/zero",
         "(a device)"},
        {"store is a link to a FIFO",
         [](const TempDir& d) {
             mkfifo((d / "fifo").c_str(), 0600);
             fs::create_symlink(d / "fifo", d / "s.sqlite3");
             return d / "s.sqlite3";
         },
         "s.sqlite3", "(a FIFO)"},
        {"its WAL file is a FIFO",
         [](const TempDir& d) {
             // Opening creates the WAL file; it is then swapped for a FIFO of the same name.
             EXPECT_TRUE(SqliteStore::open(d / "s.sqlite3").has_value());
             fs::remove(d / "s.sqlite3-wal");
             mkfifo((d / "s.sqlite3-wal").c_str(), 0600);
             return d / "s.sqlite3";
         },
         "s.sqlite3-wal", "(a FIFO)"},
        {"its journal is a FIFO",
         [](const TempDir& d) {
             mkfifo((d / "s.sqlite3-journal").c_str(), 0600);
             return d / "s.sqlite3";
         },
         "s.sqlite3-journal", "(a FIFO)"},
    };
    // Every case must be refused in both access modes, without blocking on the FIFO or device.
    for (const auto access : {StoreAccess::ReadWrite, StoreAccess::ReadOnly}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (access == StoreAccess::ReadOnly ? ", read-only" : ", read-write"));
            TempDir dir;
            const auto file = c.prepare(dir);
            const auto opened = SqliteStore::open(file, access);
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error().code, "store");
            EXPECT_NE(opened.error().message.find(c.named), std::string::npos)
                << opened.error().message;
            // The message names the kind of file found, e.g. "not a regular file (a FIFO)".
            EXPECT_NE(opened.error().message.find(std::string("not a regular file ") + c.kind),
                      std::string::npos)
                << opened.error().message;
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
    // The file and its folder lose write permission, so SQLite can neither write the file nor
    // create journal or WAL files beside it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // The checks run through runUnprivileged and report the first failure as text, or "" when
    // every check passes.
    const std::string report = test::runUnprivileged([&]() -> std::string {
        auto opened = openStoreOrUnavailable(file);
        if (opened.error) return "did not open: " + opened.error->message;
        KeyValueStore& store = *opened.store;
        if (!loadSettings(store).paused) return "stored settings not read";
        if (saveSettings(store, defaultSettings())) return "write reported as done";
        if (markOnboardingDone(store)) return "onboarding write reported as done";
        bool called = false;
        if (store.update(kSettingsKey, [&](const std::optional<std::string>&) {
                called = true;
                return std::optional<std::string>("x");
            })) {
            return "update reported as done";
        }
        if (called) return "update changed a record it could not write";
        SettingsPatch pause;
        pause.paused = false;
        // The patch is applied to the returned settings only; the next line shows that the stored
        // settings stay paused.
        if (updateSettings(store, loadSettings(store), pause).paused) return "patch not applied";
        if (!loadSettings(store).paused) return "settings changed";
        return "";
    });
    EXPECT_EQ(report, "");
    // Opening and every attempted write leave the file byte for byte as it was.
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
    // Only an absolute XDG_DATA_HOME is used. Unset, empty or relative values all fall back to
    // HOME/.local/share.
    const Case cases[] = {
        {"XDG_DATA_HOME set", (dir / "data").string(), dir / "data/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME unset", std::nullopt, dir / "home/.local/share/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME empty", "", dir / "home/.local/share/trellan/trellan.sqlite3"},
        {"XDG_DATA_HOME relative", "relative/data",
         dir / "home/.local/share/trellan/trellan.sqlite3"},
    };
    // HOME stays fixed for every case, so each fallback lands under the test's own folder.
    test::ScopedEnv home("HOME", (dir / "home").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const auto path = defaultStorePath();
        ASSERT_TRUE(path.has_value()) << path.error().message;
        EXPECT_EQ(*path, c.expected);
        // defaultStorePath creates the trellan folder but never the store file itself.
        EXPECT_TRUE(std::filesystem::is_directory(path->parent_path()));
        EXPECT_FALSE(std::filesystem::exists(*path));
    }
}

TEST(DefaultStorePath, FolderThatCannotBeCreatedIsAnError) {
    TempDir dir;
    writeFile(dir / "file", "x");
    // XDG_DATA_HOME names a regular file, so the trellan folder beneath it cannot be created.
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
    // With All, records are hidden rather than lost: they read again once the failure is lifted.
    EXPECT_EQ(store.get("k"), std::nullopt);
    EXPECT_FALSE(store.entries().has_value());
    store.setFailure(StoreFailure::None);
    EXPECT_EQ(store.get("k"), "v");
    // Counts only successful writes: the first set, not the refused one.
    EXPECT_EQ(store.writeCount(), 1u);
    for (const auto failure : {StoreFailure::Writes, StoreFailure::All}) {
        store.setFailure(failure);
        bool called = false;
        // Under either failure mode, update is refused before the change runs.
        EXPECT_FALSE(store.update("k", [&](const std::optional<std::string>&) {
            called = true;
            return std::optional<std::string>("w");
        }));
        EXPECT_FALSE(called);
    }
    store.setFailure(StoreFailure::None);
    EXPECT_EQ(store.get("k"), "v");
}

}  // namespace
}  // namespace trellan

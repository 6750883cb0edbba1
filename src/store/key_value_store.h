#pragma once
// The per-user key-value store: text values under text keys, kept across runs.
//
// The program's records (settings, baseline, activity history, onboarding flag) are JSON or
// plain text under fixed keys. A store that cannot be opened or read must never stop the
// program: reads then give nothing (callers fall back to defaults) and writes are dropped.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace trellan {

// One stored record, as export and import see it.
struct StoredRecord {
    std::string key;
    std::string text;
    bool operator==(const StoredRecord&) const = default;
};

// What update() does with a record: given its stored text (none when absent), the text to
// store in its place, or none to leave it as it is.
using RecordChange = std::function<std::optional<std::string>(const std::optional<std::string>&)>;

// How followFile joins a record carried over from a store file that went away with the record
// of the same key in the file now in its place: the text to store, or none to keep `current`.
using RecordCarry = std::function<std::optional<std::string>(
    std::string_view key, const std::string& carried, const std::string& current)>;

// What followFile found.
enum class FileChange {
    None,      // the file is the one opened (or the store has no file)
    Followed,  // the file had gone; the store now uses the file at its path, records carried
    Failed,    // the file had gone and no file could be used in its place yet
};
struct FollowedFile {
    FileChange change = FileChange::None;
    std::string message;  // for Followed and Failed: what happened, naming the file
};

// The store as the records see it. Implementations are used by one thread at a time.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The text under `key`, byte for byte; none when absent or when the store cannot be read.
    virtual std::optional<std::string> get(std::string_view key) = 0;

    // Stores `text` under `key` in one transaction. False when the write was dropped (store
    // unavailable, read-only, full); the caller's in-memory state simply goes on.
    virtual bool set(std::string_view key, std::string_view text) = 0;

    // Every record, keys in ascending byte order; an error when the store cannot be read.
    virtual Result<std::vector<StoredRecord>> entries() = 0;

    // Stores all `records` in one transaction: either all of them are written or none.
    // Records not named keep their text.
    virtual bool setAll(std::span<const StoredRecord> records) = 0;

    // A read-modify-write of one record as one transaction: reads `key`, calls `change` once
    // with its text and writes what it returns, while no other writer (another connection,
    // another process) can come between the read and the write; a second writer waits for
    // the first. False when the record could not be read (then `change` is not called) or
    // the write was dropped. `change` must not use the store.
    //
    // This default is a plain get and set, right only for a store no other writer shares
    // (a test store, a wrapper over one); the SQLite store overrides it.
    virtual bool update(std::string_view key, const RecordChange& change);

    // For a store kept in a file: when the file was deleted or replaced since it was opened,
    // the store would go on writing into a file nobody can reach again. Then this closes it,
    // opens the file now at the path (created, folder and all, when missing) and copies into
    // it every record of the old file that the new one lacks; `carry` joins a record both
    // hold (none: the new file's stays). A store whose file is in place, or that has none,
    // changes nothing. Cheap enough to call every second.
    virtual FollowedFile followFile(const RecordCarry& carry);
};

enum class StoreAccess {
    ReadWrite,  // creates the file (not its folder) and the table when missing
    ReadOnly,   // never creates or changes anything; a missing file fails to open
};

// The SQLite store: one table of key -> text in a single file, WAL journal, every write one
// transaction, so a killed process never leaves a half-written record.
class SqliteStore final : public KeyValueStore {
public:
    // Opens (and for ReadWrite creates) the store at `file`. Fails with code "store" when the
    // file cannot be opened, is not a regular file (a folder, a FIFO, a device: never opened,
    // so never waited on) or is not a database. A file that can be read but not written
    // opens; its writes then fail.
    static Result<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& file,
                                                     StoreAccess access = StoreAccess::ReadWrite);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<std::string> get(std::string_view key) override;
    bool set(std::string_view key, std::string_view text) override;
    Result<std::vector<StoredRecord>> entries() override;
    bool setAll(std::span<const StoredRecord> records) override;
    bool update(std::string_view key, const RecordChange& change) override;
    // Only a ReadWrite store follows its file; a ReadOnly one never creates anything.
    FollowedFile followFile(const RecordCarry& carry) override;

    const std::filesystem::path& path() const { return m_path; }

private:
    SqliteStore(sqlite3* db, std::filesystem::path path, StoreAccess access);
    static Result<std::unique_ptr<SqliteStore>> openConnection(const char* name, int flags,
                                                               const std::filesystem::path& file);
    bool prepare();
    // The text under `key`: none when absent, an error when it could not be read.
    Result<std::optional<std::string>> read(std::string_view key);
    // One upsert with the kept statement, inside whatever transaction is open.
    bool writeRecord(std::string_view key, std::string_view text);
    void closeConnection();
    // Notes the committed text of `key` (none: absent) in m_known.
    void know(std::string_view key, const std::optional<std::string>& text);
    // Writes the records carried from a file that went away, in one transaction.
    bool writeCarried(const RecordCarry& carry);

    // Null only after the file went away and none could be opened in its place; every
    // operation then fails until followFile opens one.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_get = nullptr;  // prepared once: the history is written every second
    sqlite3_stmt* m_set = nullptr;
    std::filesystem::path m_path;
    StoreAccess m_access = StoreAccess::ReadWrite;
    // Records of a file that went away, until they are written into the file that took
    // its place.
    std::vector<StoredRecord> m_carried;
    // The last committed text of each record this store read or wrote: a copy that outlives
    // the file, carried to the one that takes its place.
    std::map<std::string, std::string, std::less<>> m_known;
};

// What an in-memory store pretends has gone wrong, for tests of the failure paths.
enum class StoreFailure {
    None,
    Writes,  // reads work, writes are dropped (a full disk, a read-only file)
    All,     // nothing can be read or written (an unopenable or corrupt file)
};

// A store in memory, for tests: the same contract as the SQLite store.
class InMemoryStore final : public KeyValueStore {
public:
    std::optional<std::string> get(std::string_view key) override;
    bool set(std::string_view key, std::string_view text) override;
    Result<std::vector<StoredRecord>> entries() override;
    bool setAll(std::span<const StoredRecord> records) override;
    // Reads fail under StoreFailure::All and writes under Writes, as in SQLite, where a
    // read-only file refuses the write transaction before anything is read.
    bool update(std::string_view key, const RecordChange& change) override;

    void setFailure(StoreFailure failure) { m_failure = failure; }
    // Writes that reached the store (dropped ones are not counted).
    std::size_t writeCount() const { return m_writeCount; }

private:
    std::map<std::string, std::string, std::less<>> m_records;
    StoreFailure m_failure = StoreFailure::None;
    std::size_t m_writeCount = 0;
};

// Stands in for a store that could not be opened: reads give nothing, writes are dropped.
class UnavailableStore final : public KeyValueStore {
public:
    explicit UnavailableStore(Error reason) : m_reason(std::move(reason)) {}
    std::optional<std::string> get(std::string_view) override { return std::nullopt; }
    bool set(std::string_view, std::string_view) override { return false; }
    Result<std::vector<StoredRecord>> entries() override { return unexpected(m_reason); }
    bool setAll(std::span<const StoredRecord>) override { return false; }
    bool update(std::string_view, const RecordChange&) override { return false; }
    const Error& reason() const { return m_reason; }

private:
    Error m_reason;
};

// The store at `file`, or an UnavailableStore when it cannot be opened; `error` says why.
struct OpenedStore {
    std::unique_ptr<KeyValueStore> store;
    std::optional<Error> error;
};
OpenedStore openStoreOrUnavailable(const std::filesystem::path& file,
                                   StoreAccess access = StoreAccess::ReadWrite);

// The user's store file: $XDG_DATA_HOME/trellan/trellan.sqlite3, or
// ~/.local/share/trellan/trellan.sqlite3 when XDG_DATA_HOME is unset or not absolute.
// For ReadWrite, creates the folder when missing; ReadOnly never creates anything (reading a
// store that is not there gives nothing anyway).
Result<std::filesystem::path> defaultStorePath(StoreAccess access = StoreAccess::ReadWrite);

}  // namespace trellan

#include "store/key_value_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trellan {

namespace {

// How long a write waits for another connection's write (the running program and the
// command line may share the file). Writes take microseconds; the margin is for a loaded
// machine, where a few writers queue behind each other.
constexpr int kBusyTimeoutMs = 10000;
// How long emptying the WAL of a store file that went away waits for another writer.
constexpr int kFollowCheckpointWaitMs = 1000;

Error storeError(const std::filesystem::path& path, const std::string& what) {
    return Error{"store", "store " + path.string() + ": " + what};
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Statement handle that finalizes itself; for the statements that are not kept.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_TRANSIENT copies: the caller's text may not outlive the statement step.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    if (bytes == nullptr || size <= 0) return {};
    return std::string(bytes, static_cast<std::size_t>(size));
}

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS records (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
constexpr const char* kGetSql = "SELECT value FROM records WHERE key = ?1";
constexpr const char* kSetSql =
    "INSERT INTO records (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// A read-only URI that tells SQLite the file cannot change, so it needs no lock files.
std::string immutableUri(const std::filesystem::path& file) {
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(file).string()) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri.push_back(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            uri += buf;
        }
    }
    return uri + "?immutable=1";
}

// What kind of file a mode names, for messages.
const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The store and the files SQLite keeps beside it must be regular files when they exist:
// opening a FIFO for reading waits for a writer, and a device may never answer. Checked
// with stat, which opens nothing.
Result<void> checkRegularFiles(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string path = file.string() + suffix;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;  // absent: SQLite reports what it finds
        if (S_ISREG(st.st_mode)) continue;
        return unexpected(
            storeError(path, std::string("not a regular file (") + fileKind(st.st_mode) + ")"));
    }
    return {};
}

// SQLite refuses a file whose full path leaves no room for its journal's name, and says no
// more than "unable to open database file"; this names the cause when it is the length.
std::optional<std::string> pathTooLong(const std::filesystem::path& file) {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs) return std::nullopt;
    // As SQLite's pager reckons: the full path (symbolic links resolved) plus the 8 bytes
    // of "-journal" must fit in the file system layer's longest path.
    const std::size_t limit = static_cast<std::size_t>(std::max(vfs->mxPathname - 8, 0));
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(file, ec);
    if (ec) full = std::filesystem::absolute(file, ec);
    const std::size_t length = full.native().size();
    if (length <= limit) return std::nullopt;
    return "cannot open: its full path is " + std::to_string(length) +
           " bytes long, and SQLite opens paths of at most " + std::to_string(limit) + " bytes";
}

}  // namespace

bool KeyValueStore::update(std::string_view key, const RecordChange& change) {
    const auto next = change(get(key));
    return !next || set(key, *next);
}

FollowedFile KeyValueStore::followFile(const RecordCarry&) {
    return {};
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& file,
                                                       StoreAccess access) {
    const int flags = access == StoreAccess::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                       : SQLITE_OPEN_READONLY;
    TRY(checkRegularFiles(file));
    auto store = openConnection(file.c_str(), flags, file);
    if (!store) return store;
    (*store)->m_access = access;
    sqlite3* db = (*store)->m_db;
    // Reading the schema is what tells a database from any other file.
    if (!exec(db, "SELECT count(*) FROM sqlite_master")) {
        const int rc = sqlite3_errcode(db);
        std::string message = sqlite3_errmsg(db);
        std::error_code ec;
        const bool walPending = std::filesystem::exists(file.string() + "-wal", ec);
        if ((rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) && !walPending) {
            // A WAL database in a folder we may not write cannot get its shared-memory file;
            // with no pending WAL the main file holds every record, so read it as it is.
            auto frozen = openConnection(immutableUri(file).c_str(),
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, file);
            if (frozen) (*frozen)->m_access = StoreAccess::ReadOnly;
            if (frozen && exec((*frozen)->m_db, "SELECT count(*) FROM sqlite_master")) {
                (*frozen)->prepare();
                return frozen;
            }
        }
        return unexpected(storeError(file, "not a readable database (" + message + ")"));
    }
    if (access == StoreAccess::ReadWrite && !sqlite3_db_readonly(db, "main")) {
        // WAL: a commit is one append, readers never block the writer, and a process killed
        // mid-write leaves the previous record intact. NORMAL sync keeps every commit across
        // a crash of the process (only a power cut may lose the last ones), without an
        // fsync per recorded second.
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        if (!exec(db, kCreateTable)) {
            return unexpected(storeError(
                file, std::string("cannot create the table (") + sqlite3_errmsg(db) + ")"));
        }
    }
    // A read-only store without the table simply holds nothing; its statements fail to
    // prepare and every read gives none.
    (*store)->prepare();
    return store;
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::openConnection(
    const char* name, int flags, const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name, &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        if (auto tooLong = pathTooLong(file)) return unexpected(storeError(file, *tooLong));
        return unexpected(storeError(file, "cannot open (" + message + ")"));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return std::unique_ptr<SqliteStore>(new SqliteStore(db, file, StoreAccess::ReadWrite));
}

SqliteStore::SqliteStore(sqlite3* db, std::filesystem::path path, StoreAccess access)
    : m_db(db), m_path(std::move(path)), m_access(access) {}

SqliteStore::~SqliteStore() {
    closeConnection();
}

void SqliteStore::closeConnection() {
    sqlite3_finalize(m_get);
    sqlite3_finalize(m_set);
    sqlite3_close(m_db);
    m_get = nullptr;
    m_set = nullptr;
    m_db = nullptr;
}

bool SqliteStore::prepare() {
    if (!m_db) return false;
    if (!m_get && sqlite3_prepare_v3(m_db, kGetSql, -1, SQLITE_PREPARE_PERSISTENT, &m_get,
                                     nullptr) != SQLITE_OK) {
        return false;
    }
    if (!m_set && sqlite3_prepare_v3(m_db, kSetSql, -1, SQLITE_PREPARE_PERSISTENT, &m_set,
                                     nullptr) != SQLITE_OK) {
        return false;
    }
    return true;
}

Result<std::optional<std::string>> SqliteStore::read(std::string_view key) {
    auto failed = [&] {
        return unexpected(
            storeError(m_path, std::string("cannot read (") + sqlite3_errmsg(m_db) + ")"));
    };
    if (!m_db) return unexpected(storeError(m_path, "cannot read (the file went away)"));
    if (!m_get) prepare();
    if (!m_get) return failed();
    sqlite3_reset(m_get);
    if (!bindText(m_get, 1, key)) return failed();
    std::optional<std::string> out;
    const int rc = sqlite3_step(m_get);
    if (rc == SQLITE_ROW) out = columnText(m_get, 0);
    sqlite3_reset(m_get);
    sqlite3_clear_bindings(m_get);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed();
    know(key, out);
    return out;
}

std::optional<std::string> SqliteStore::get(std::string_view key) {
    auto text = read(key);
    if (!text) return std::nullopt;
    return std::move(*text);
}

bool SqliteStore::writeRecord(std::string_view key, std::string_view text) {
    sqlite3_reset(m_set);
    const bool ok =
        bindText(m_set, 1, key) && bindText(m_set, 2, text) && sqlite3_step(m_set) == SQLITE_DONE;
    sqlite3_reset(m_set);
    sqlite3_clear_bindings(m_set);
    return ok;
}

bool SqliteStore::set(std::string_view key, std::string_view text) {
    if (!m_set) prepare();
    if (!m_set) return false;
    // One statement in autocommit mode is one transaction.
    if (!writeRecord(key, text)) return false;
    know(key, std::string(text));
    return true;
}

void SqliteStore::know(std::string_view key, const std::optional<std::string>& text) {
    if (text) {
        m_known.insert_or_assign(std::string(key), *text);
    } else if (const auto it = m_known.find(key); it != m_known.end()) {
        m_known.erase(it);
    }
}

Result<std::vector<StoredRecord>> SqliteStore::entries() {
    if (!m_db) return unexpected(storeError(m_path, "cannot read (the file went away)"));
    Statement s;
    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM records ORDER BY key", -1, &s.stmt,
                           nullptr) != SQLITE_OK) {
        return unexpected(
            storeError(m_path, std::string("cannot read (") + sqlite3_errmsg(m_db) + ")"));
    }
    std::vector<StoredRecord> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        out.push_back({columnText(s.stmt, 0), columnText(s.stmt, 1)});
    }
    if (rc != SQLITE_DONE) {
        return unexpected(
            storeError(m_path, std::string("cannot read (") + sqlite3_errmsg(m_db) + ")"));
    }
    return out;
}

bool SqliteStore::setAll(std::span<const StoredRecord> records) {
    if (!m_set) prepare();
    if (!m_set) return false;
    if (!exec(m_db, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (const auto& r : records) {
        sqlite3_reset(m_set);
        ok = bindText(m_set, 1, r.key) && bindText(m_set, 2, r.text) &&
             sqlite3_step(m_set) == SQLITE_DONE;
        if (!ok) break;
    }
    sqlite3_reset(m_set);
    sqlite3_clear_bindings(m_set);
    if (ok && exec(m_db, "COMMIT")) {
        for (const auto& r : records) know(r.key, r.text);
        return true;
    }
    exec(m_db, "ROLLBACK");
    return false;
}

bool SqliteStore::update(std::string_view key, const RecordChange& change) {
    if (!m_set) prepare();
    if (!m_set) return false;
    // A read-only connection could read but never write: nothing to do.
    if (sqlite3_db_readonly(m_db, "main") != 0) return false;
    // IMMEDIATE takes the write lock before the read, so no other writer can change the
    // record between the read and the write; a second writer waits in the busy timeout.
    if (!exec(m_db, "BEGIN IMMEDIATE")) return false;
    bool ok = false;
    std::optional<std::string> next;
    try {
        const auto current = read(key);
        if (current) {
            next = change(*current);
            ok = !next || writeRecord(key, *next);
        }
    } catch (...) {
        // `change` may run out of memory; the transaction must not stay open.
        ok = false;
    }
    if (ok && exec(m_db, "COMMIT")) {
        if (next) know(key, std::move(next));
        return true;
    }
    exec(m_db, "ROLLBACK");
    return false;
}

FollowedFile SqliteStore::followFile(const RecordCarry& carry) {
    if (m_access != StoreAccess::ReadWrite) return {};
    std::string lost;
    if (m_db) {
        int moved = 0;
        // SQLite compares the inode it opened with the one now at the path.
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
            !moved) {
            if (m_carried.empty()) return {};
            // An earlier attempt opened the new file but could not fill it yet.
            return writeCarried(carry)
                       ? FollowedFile{FileChange::Followed,
                                      "the records of the store that went away were written to " +
                                          m_path.string()}
                       : FollowedFile{FileChange::Failed,
                                      "cannot write the records of the store that went away to " +
                                          m_path.string()};
        }
        // Everything the old file holds is read before it is closed, and what this store
        // last read or wrote comes after it: another program that opened the path meanwhile
        // may have taken the old file's WAL, and with it its latest records.
        if (auto held = entries()) {
            for (auto& record : *held) m_carried.push_back(std::move(record));
        } else {
            lost = "; its records were read from memory (" + held.error().message + ")";
        }
        for (const auto& [key, text] : m_known) m_carried.push_back({key, text});
        // The old WAL's pages go into the old file and the WAL is emptied: left beside a new
        // file at the path, they would be laid over it by its next opener. A short wait: a
        // writer still at it keeps its pages, as it does anyway.
        sqlite3_busy_timeout(m_db, kFollowCheckpointWaitMs);
        sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        // The WAL file at the path may be another program's by now: closing must not delete
        // it, as closing the last connection otherwise does.
        int persist = 1;
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        closeConnection();
        std::error_code ec;
        if (!std::filesystem::exists(m_path, ec) && !ec) {
            // With no file at the path, the WAL and shared-memory files beside it are the old
            // file's (copied above); a new file must not start from them.
            std::filesystem::remove(m_path.string() + "-wal", ec);
            std::filesystem::remove(m_path.string() + "-shm", ec);
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    auto fresh = open(m_path, StoreAccess::ReadWrite);
    if (!fresh || (*fresh)->m_access != StoreAccess::ReadWrite) {
        return {FileChange::Failed,
                "the store " + m_path.string() + " went away and cannot be opened again (" +
                    (fresh ? std::string("it is read-only") : fresh.error().message) +
                    "); its records are kept in memory" + lost};
    }
    std::swap(m_db, (*fresh)->m_db);
    std::swap(m_get, (*fresh)->m_get);
    std::swap(m_set, (*fresh)->m_set);
    // A record may be carried twice, from the file and from memory.
    std::set<std::string> keys;
    for (const auto& record : m_carried) keys.insert(record.key);
    const std::size_t count = keys.size();
    if (!writeCarried(carry)) {
        return {FileChange::Failed, "the store " + m_path.string() +
                                        " went away; a new one was opened, but the records of "
                                        "the old one cannot be written to it yet" +
                                        lost};
    }
    return {FileChange::Followed, "the store " + m_path.string() +
                                      " was deleted or replaced while in use; the file now "
                                      "there is used, with the " +
                                      std::to_string(count) + " records of the old one" + lost};
}

bool SqliteStore::writeCarried(const RecordCarry& carry) {
    if (m_carried.empty()) return true;
    if (!m_set) prepare();
    if (!m_set) return false;
    if (!exec(m_db, "BEGIN IMMEDIATE")) return false;
    bool ok = true;
    std::vector<StoredRecord> written;
    try {
        for (const StoredRecord& record : m_carried) {
            auto current = read(record.key);
            if (!current) {
                ok = false;
                break;
            }
            std::optional<std::string> text;
            if (!*current) {
                text = record.text;
            } else if (carry) {
                text = carry(record.key, record.text, **current);
            }
            if (text && !writeRecord(record.key, *text)) {
                ok = false;
                break;
            }
            if (text) written.push_back({record.key, *text});
        }
    } catch (...) {
        // `carry` may run out of memory; the transaction must not stay open.
        ok = false;
    }
    if (ok && exec(m_db, "COMMIT")) {
        for (auto& record : written) know(record.key, std::move(record.text));
        m_carried.clear();
        return true;
    }
    exec(m_db, "ROLLBACK");
    return false;
}

std::optional<std::string> InMemoryStore::get(std::string_view key) {
    if (m_failure == StoreFailure::All) return std::nullopt;
    const auto it = m_records.find(key);
    if (it == m_records.end()) return std::nullopt;
    return it->second;
}

bool InMemoryStore::set(std::string_view key, std::string_view text) {
    if (m_failure != StoreFailure::None) return false;
    m_records.insert_or_assign(std::string(key), std::string(text));
    ++m_writeCount;
    return true;
}

Result<std::vector<StoredRecord>> InMemoryStore::entries() {
    if (m_failure == StoreFailure::All) {
        return unexpected("store", "in-memory store: failing on purpose");
    }
    std::vector<StoredRecord> out;
    for (const auto& [key, text] : m_records) out.push_back({key, text});
    return out;
}

bool InMemoryStore::setAll(std::span<const StoredRecord> records) {
    if (m_failure != StoreFailure::None) return false;
    for (const auto& r : records) m_records.insert_or_assign(r.key, r.text);
    ++m_writeCount;
    return true;
}

bool InMemoryStore::update(std::string_view key, const RecordChange& change) {
    if (m_failure != StoreFailure::None) return false;
    const auto it = m_records.find(key);
    const auto next =
        change(it == m_records.end() ? std::nullopt : std::optional<std::string>(it->second));
    return !next || set(key, *next);
}

OpenedStore openStoreOrUnavailable(const std::filesystem::path& file, StoreAccess access) {
    auto opened = SqliteStore::open(file, access);
    if (opened) return {std::move(opened.value()), std::nullopt};
    return {std::make_unique<UnavailableStore>(opened.error()), opened.error()};
}

Result<std::filesystem::path> defaultStorePath(StoreAccess access) {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !*home) {
            return unexpected("store", "no home folder to keep the store in (HOME is not set)");
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    const std::filesystem::path folder = base / "trellan";
    if (access == StoreAccess::ReadOnly) return folder / "trellan.sqlite3";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return unexpected(
            "store", "cannot create the store folder " + folder.string() + ": " + ec.message());
    }
    return folder / "trellan.sqlite3";
}

}  // namespace trellan

#include "platform/RegistryHive.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Marks a database file as one of our hives, so that a stray file at a
// hive's path is refused instead of being written over.
constexpr int kApplicationId = 0x5A565247;  // "ZVRG"
// Waiting on a locked database lasts up to this long, and the same span bounds the retries in
// SwitchToWal.
constexpr int kBusyTimeoutMs = 10000;

// One prepared statement, reset after each use.
class Stmt
{
public:
    // ok() is false when preparing failed. It is also false for SQL with no statement, which
    // leaves st_ null.
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && st_ != nullptr; }
    sqlite3_stmt* get() { return st_; }
    int step() { return sqlite3_step(st_); }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Creates the folders above a file; returns why the first one that could not
// be made failed, or an empty text.
std::string MakeParentDirs(const std::string& path)
{
    // The search starts at 1, so a leading "/" does not try to make an empty folder. Example:
    // "/a/b/c.db" makes "/a", then "/a/b"; the last part is the file and is never made.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string folder = path.substr(0, pos);
        if (::mkdir(folder.c_str(), 0755) == 0)
            continue;
        if (errno != EEXIST)
            return folder + ": " + std::strerror(errno);
        struct stat st
        {};
        // An existing folder is fine, but an existing non-folder at the same path is reported as
        // ENOTDIR.
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return folder + ": " + std::strerror(ENOTDIR);
    }
    return {};
}

// Held while a hive file is looked at and, when new, made: a process that
// finds the file empty then knows no other is still making it.
class CFolderLock
{
public:
    // If the folder cannot be opened, no lock is taken and the caller goes on unlocked. flock is
    // retried when a signal interrupts it.
    explicit CFolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~CFolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

private:
    int m_fd;
};

bool IsEmptyFile(const std::string& path)
{
    struct stat st
    {};
    // A missing path or one that is not a regular file gives false, as in IsNonEmptyFile.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool IsNonEmptyFile(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // Examples: "x.db" gives ".", "/x.db" gives "/", and "/a/b.db" gives "/a".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A file path as an SQLite URI: everything but unreserved characters and
// "/" percent-encoded, so that "?", "#" or "%" in a folder name stay part of
// the path.
std::string FileUri(const std::string& path, const char* query)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High nibble, then low nibble. Example: a space (0x20) becomes "%20", so "/tmp/a b"
            // gives "file:/tmp/a%20b?" followed by the query.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?" + query;
}

}  // namespace

// Only ASCII A–Z are folded; other bytes, such as those of UTF-8 letters, stay as they are, and so
// compare case-sensitively.
std::string CRegistryHive::Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

CRegistryHive::CRegistryHive(std::string path) : path_(std::move(path))
{
    // The hive is opened at once; mode and reason show the result.
    Open();
}

CRegistryHive::~CRegistryHive()
{
    // CloseDb also checkpoints the log of a writable hive before closing.
    CloseDb();
}

// Renames the file to "<path>.damaged-<stamp>", adding -2, -3 and so on while that name is taken,
// then opens a fresh hive at the original path. Only a writable result counts as success.
LONG CRegistryHive::SetAside(std::string& movedTo)
{
    CloseDb();
    const std::string stamp = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char text[32] = "";
        // If localtime_r fails, the stamp stays empty and the name ends in ".damaged-".
        if (localtime_r(&now, &local))
            std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
        return std::string(text);
    }();
    std::string target = path_ + ".damaged-" + stamp;
    for (int n = 2; ::access(target.c_str(), F_OK) == 0; ++n)
        target = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        reason_ = target + ": " + std::strerror(errno);
        return ERROR_ACCESS_DENIED;
    }
    // The log and index files move with the database. Their rename results are ignored, since
    // either may not exist.
    for (const char* side : {"-wal", "-shm"})
        std::rename((path_ + side).c_str(), (target + side).c_str());
    movedTo = target;
    Open();
    return writable() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG CRegistryHive::KeepInMemory()
{
    const std::string why = reason_;
    // Only a readable file (ReadOnly) has content worth copying; a broken or absent hive starts
    // empty.
    const bool readable = mode_ == Mode::ReadOnly;
    CloseDb();
    ResetToEmptyRoot();
    if (!OpenWith(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, false))
        return ERROR_CANTWRITE;
    if (readable)
        CopyFileIntoMemory();
    // If the copied content is not a hive, PrepareSchema fails; the memory is then replaced by an
    // empty database and the schema made there.
    if (!PrepareSchema(true) && (!ClearMemory() || !PrepareSchema(true))) {
        CloseDb();
        return ERROR_CANTWRITE;
    }
    if (!Reload() || !DataVersion(dataVersion_)) {
        CloseDb();
        return ERROR_CANTREAD;
    }
    mode_ = Mode::InMemory;
    // The reason from before is kept, so the status still tells why the hive lives in memory.
    reason_ = why;
    return ERROR_SUCCESS;
}

LONG CRegistryHive::Refresh()
{
    // A broken hive always fails, and an absent one (no connection) keeps its empty root.
    if (mode_ == Mode::Broken)
        return ERROR_CANTREAD;
    if (!db_)
        return ERROR_SUCCESS;
    std::int64_t version = 0;
    if (!DataVersion(version))
        return ERROR_CANTREAD;
    // data_version changes when another connection commits. stale_ forces a reload after a
    // rollback left the tree ahead of the file.
    if (version == dataVersion_ && !stale_)
        return ERROR_SUCCESS;
    if (!Reload())
        return ERROR_CANTREAD;
    dataVersion_ = version;
    return ERROR_SUCCESS;
}

CRegistryHive::Node* CRegistryHive::Find(std::int64_t id)
{
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

LONG CRegistryHive::EndTransaction(bool commit)
{
    const bool begun = begun_;
    // Both flags are cleared first, so the hive leaves the transaction whatever happens next. When
    // no write began one, there is nothing to end.
    joined_ = begun_ = false;
    if (!begun)
        return ERROR_SUCCESS;
    if (commit && Exec("COMMIT"))
        return ERROR_SUCCESS;
    Exec("ROLLBACK");
    // After the rollback the tree still holds the undone changes, so the next Refresh rebuilds it.
    // Only a failed commit reports an error.
    stale_ = true;
    return commit ? ERROR_CANTWRITE : ERROR_SUCCESS;
}

LONG CRegistryHive::InsertKey(Node& parent, const std::string& name, const std::string& cls, Node*& created)
{
    Stmt st(db_, "INSERT INTO keys(parent, name, lname, class) VALUES(?, ?, ?, ?)");
    if (!st.ok())
        return ERROR_CANTWRITE;
    const std::string lname = Lower(name);
    sqlite3_bind_int64(st.get(), 1, parent.id);
    sqlite3_bind_text(st.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 3, lname.data(), static_cast<int>(lname.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 4, cls.data(), static_cast<int>(cls.size()), SQLITE_TRANSIENT);
    // A name already under the parent, compared case-insensitively, breaks UNIQUE(parent, lname)
    // and gives ERROR_CANTWRITE.
    if (st.step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // The new node takes the row id SQLite assigned, so the tree ids match the file's.
    created = AddNode(sqlite3_last_insert_rowid(db_), &parent, name, cls);
    return ERROR_SUCCESS;
}

LONG CRegistryHive::UpsertValue(Node& node, const std::string& name, DWORD type, const BYTE* data, DWORD size)
{
    Stmt st(db_, "INSERT INTO vals(key, name, lname, type, data) VALUES(?, ?, ?, ?, ?) "
                 "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!st.ok())
        return ERROR_CANTWRITE;
    const std::string lname = Lower(name);
    sqlite3_bind_int64(st.get(), 1, node.id);
    sqlite3_bind_text(st.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 3, lname.data(), static_cast<int>(lname.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.get(), 4, type);
    if (size == 0) {
        // An empty value is bound as a zero-length blob and not through data, which may be null; a
        // null blob would break the NOT NULL on data.
        sqlite3_bind_zeroblob(st.get(), 5, 0);
    } else {
        sqlite3_bind_blob(st.get(), 5, data, static_cast<int>(size), SQLITE_TRANSIENT);
    }
    if (st.step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    Value* v = node.FindValue(lname);
    if (!v) {
        node.values.push_back(Value{name, lname, type, {}});
        v = &node.values.back();
    }
    v->type = type;
    v->data.assign(data, data + size);
    return ERROR_SUCCESS;
}

LONG CRegistryHive::RemoveValue(Node& node, const std::string& name)
{
    const std::string lname = Lower(name);
    // The tree is checked first, so a missing value costs no SQL.
    auto it = std::find_if(node.values.begin(), node.values.end(), [&](const Value& v) { return v.lname == lname; });
    if (it == node.values.end())
        return ERROR_FILE_NOT_FOUND;
    Stmt st(db_, "DELETE FROM vals WHERE key = ? AND lname = ?");
    if (!st.ok())
        return ERROR_CANTWRITE;
    sqlite3_bind_int64(st.get(), 1, node.id);
    sqlite3_bind_text(st.get(), 2, lname.data(), static_cast<int>(lname.size()), SQLITE_TRANSIENT);
    if (st.step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    node.values.erase(it);
    return ERROR_SUCCESS;
}

LONG CRegistryHive::RemoveLeaf(Node& node)
{
    // The root (no parent) and keys that still have sub keys are refused.
    if (!node.parent)
        return ERROR_ACCESS_DENIED;
    if (!node.children.empty())
        return ERROR_ACCESS_DENIED;
    Stmt sv(db_, "DELETE FROM vals WHERE key = ?");
    Stmt sk(db_, "DELETE FROM keys WHERE id = ?");
    if (!sv.ok() || !sk.ok())
        return ERROR_CANTWRITE;
    sqlite3_bind_int64(sv.get(), 1, node.id);
    sqlite3_bind_int64(sk.get(), 1, node.id);
    if (sv.step() != SQLITE_DONE || sk.step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // node.name and node.id are used before nodes_.erase destroys the node, so this order must
    // stay.
    node.parent->children.erase(Lower(node.name));
    nodes_.erase(node.id);
    return ERROR_SUCCESS;
}

LONG CRegistryHive::Flush()
{
    // Read-only and in-memory hives have nothing to make durable and succeed at once.
    if (mode_ != Mode::Writable)
        return ERROR_SUCCESS;
    // A full checkpoint syncs the write-ahead log and the database file,
    // which makes every commit so far durable.
    Stmt st(db_, "PRAGMA wal_checkpoint(FULL)");
    if (!st.ok() || st.step() != SQLITE_ROW)
        return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

bool CRegistryHive::Exec(const char* sql)
{
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void CRegistryHive::RollBackCall()
{
    // Inside a begun transaction only this call's savepoint, named call, is undone, and earlier
    // calls' writes stay. Otherwise the whole open transaction is rolled back. Either way the
    // patched tree is marked for reload.
    if (begun_) {
        Exec("ROLLBACK TO call");
        Exec("RELEASE call");
    } else {
        Exec("ROLLBACK");
    }
    stale_ = true;
}

bool CRegistryHive::DataVersion(std::int64_t& version)
{
    // The statement is prepared once and kept until CloseDb, and it is reset after each step so it
    // can run again.
    if (!versionStmt_) {
        if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &versionStmt_, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    const bool ok = sqlite3_step(versionStmt_) == SQLITE_ROW;
    if (ok)
        version = sqlite3_column_int64(versionStmt_, 0);
    sqlite3_reset(versionStmt_);
    return ok;
}

CRegistryHive::Node* CRegistryHive::AddNode(std::int64_t id, Node* parent, const std::string& name,
                                            const std::string& cls)
{
    auto node = std::make_unique<Node>();
    node->id = id;
    node->parent = parent;
    // The root has depth 0 and each child one more; LoadTables and RegCreateKeyEx bound keys by
    // this depth.
    node->depth = parent ? parent->depth + 1 : 0;
    node->name = name;
    node->cls = cls;
    Node* raw = node.get();
    // An existing entry with the same id is replaced, and the child is keyed by its lowercased
    // name in its parent.
    nodes_[id] = std::move(node);
    if (parent)
        parent->children[Lower(name)] = raw;
    return raw;
}

void CRegistryHive::ResetToEmptyRoot()
{
    // The root key is node 1; the stored keys come below it.
    const std::int64_t root = 1;
    nodes_.clear();
    AddNode(root, nullptr, "", "");
}

bool CRegistryHive::Reload()
{
    // With no transaction open, both SELECTs run in one read transaction and see one snapshot.
    // Inside an open one, they read what that transaction sees.
    const bool ownTransaction = sqlite3_get_autocommit(db_) != 0;
    if (ownTransaction && !Exec("BEGIN"))
        return false;
    bool ok = LoadTables();
    if (ownTransaction)
        Exec(ok ? "COMMIT" : "ROLLBACK");
    // On failure stale_ stays true, so the next Refresh tries again even if data_version has not
    // changed.
    stale_ = !ok;
    return ok;
}

bool CRegistryHive::LoadTables()
{
    ResetToEmptyRoot();
    // A row is kept only if its parent was loaded before it. Ids grow with insertion and a parent
    // is inserted before its children, so ORDER BY id brings parents first.
    Stmt keys(db_, "SELECT id, parent, name, class FROM keys WHERE id <> 1 ORDER BY id");
    if (!keys.ok())
        return false;
    int rc;
    while ((rc = keys.step()) == SQLITE_ROW) {
        const auto id = sqlite3_column_int64(keys.get(), 0);
        // A damaged file may give one id twice: the first row stands.
        if (Find(id))
            continue;
        Node* parent = Find(sqlite3_column_int64(keys.get(), 1));
        if (!parent)
            continue;  // orphan of a damaged file: not reachable
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(keys.get(), 2));
        const auto* cls = reinterpret_cast<const char*>(sqlite3_column_text(keys.get(), 3));
        // A row no call could have written (a damaged or forged file) is
        // left out with everything below it: an empty name or one with a
        // separator would name another key when walked, so a walk over
        // the tree would never end, and a key deeper than the bound would
        // take every walk that deep.
        const std::string_view keyName = name ? name : "";
        if (keyName.empty() || keyName.size() > REG_MAX_KEY_NAME || keyName.find('\\') != std::string_view::npos ||
            parent->depth >= REG_MAX_KEY_DEPTH)
            continue;
        AddNode(id, parent, std::string(keyName), cls ? cls : "");
    }
    if (rc != SQLITE_DONE)
        return false;
    Stmt vals(db_, "SELECT key, name, type, data FROM vals ORDER BY id");
    if (!vals.ok())
        return false;
    while ((rc = vals.step()) == SQLITE_ROW) {
        Node* node = Find(sqlite3_column_int64(vals.get(), 0));
        // Values of keys that were left out are dropped too.
        if (!node)
            continue;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(vals.get(), 1));
        Value v;
        v.name = name ? name : "";
        v.lname = Lower(v.name);
        v.type = static_cast<DWORD>(sqlite3_column_int64(vals.get(), 2));
        const auto* blob = static_cast<const BYTE*>(sqlite3_column_blob(vals.get(), 3));
        const int size = sqlite3_column_bytes(vals.get(), 3);
        if (blob && size > 0)
            v.data.assign(blob, blob + size);
        node->values.push_back(std::move(v));
    }
    return rc == SQLITE_DONE;
}

bool CRegistryHive::PrepareSchema(bool mayWrite)
{
    std::int64_t appId = -1;
    {
        Stmt st(db_, "PRAGMA application_id");
        if (!st.ok() || st.step() != SQLITE_ROW)
            return false;
        appId = sqlite3_column_int64(st.get(), 0);
    }
    // A matching application id means the schema is already there.
    if (appId == kApplicationId)
        return true;
    if (!mayWrite)
        return false;
    // BEGIN IMMEDIATE takes the write lock, so another process cannot make the schema between the
    // check and the creation.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    bool empty = false;
    {
        Stmt st(db_, "SELECT count(*) FROM sqlite_master");
        // Only a database with no schema objects at all is turned into a hive. A non-empty one
        // with another application id is refused.
        empty = st.ok() && st.step() == SQLITE_ROW && sqlite3_column_int64(st.get(), 0) == 0;
    }
    bool ok = false;
    if (empty) {
        ok = Exec("CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, "
                  "name TEXT NOT NULL, lname TEXT NOT NULL, class TEXT NOT NULL DEFAULT '', "
                  "UNIQUE(parent, lname))") &&
             Exec("CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, "
                  "name TEXT NOT NULL, lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
                  "UNIQUE(key, lname))") &&
             Exec("INSERT INTO keys(id, parent, name, lname) VALUES(1, NULL, '', '')") &&
             Exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    } else {
        // Another process may have created it between our two looks.
        Stmt st(db_, "PRAGMA application_id");
        ok = st.ok() && st.step() == SQLITE_ROW && sqlite3_column_int64(st.get(), 0) == kApplicationId;
    }
    if (ok && !Exec("COMMIT"))
        ok = false;
    if (!ok)
        Exec("ROLLBACK");
    return ok;
}

// Retries while the database is busy or locked, with pauses doubling from 100 µs up to 20 ms,
// until kBusyTimeoutMs has passed.
bool CRegistryHive::SwitchToWal()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    auto pause = std::chrono::microseconds(100);
    while (true) {
        Stmt wal(db_, "PRAGMA journal_mode = WAL");
        const int rc = wal.ok() ? wal.step() : SQLITE_ERROR;
        if (rc == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
            return mode && std::strcmp(mode, "wal") == 0;
        }
        // Extended result codes keep the primary code in their low byte.
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED)
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

void CRegistryHive::CopyFileIntoMemory()
{
    sqlite3* file = nullptr;
    // immutable=1 opens the file without locks or side files, which a read-only folder cannot
    // hold.
    const std::string uri = FileUri(path_, "immutable=1");
    if (sqlite3_open_v2(uri.c_str(), &file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(db_, "main", file, "main")) {
            // -1 copies every page in one step. A failure leaves the memory database as it was,
            // and KeepInMemory then makes the schema.
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
    }
    sqlite3_close_v2(file);
}

bool CRegistryHive::ClearMemory()
{
    CloseDb();
    return OpenWith(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, false);
}

std::string CRegistryHive::DbError() const
{
    return db_ ? sqlite3_errmsg(db_) : "cannot open the file";
}

// The kept statement is finalized before the connection closes.
void CRegistryHive::CloseDb()
{
    if (versionStmt_)
        sqlite3_finalize(versionStmt_);
    versionStmt_ = nullptr;
    // The write-ahead log into the file and cut to nothing, so that it
    // neither grows from run to run nor stays behind.
    if (db_ && mode_ == Mode::Writable)
        Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool CRegistryHive::OpenWith(const std::string& name, int flags, bool mayWrite)
{
    // sqlite3_open_v2 may leave a connection even when it fails; CloseDb closes it, and dbError_
    // keeps the message taken before.
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        dbError_ = DbError();
        CloseDb();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // A connection meant for writing is refused when SQLite opened the file read-only, and must
    // then switch to WAL.
    if (mayWrite) {
        if (sqlite3_db_readonly(db_, "main") != 0) {
            dbError_ = "the file is read-only";
            CloseDb();
            return false;
        }
        if (!SwitchToWal()) {
            dbError_ = DbError();
            CloseDb();
            return false;
        }
        Exec("PRAGMA synchronous = NORMAL");
    }
    return true;
}

// Reports the first problem found: the folder could not be made, the folder is not writable, the
// file exists but is not writable, or else SQLite's message.
std::string CRegistryHive::WriteProblem(const std::string& folderProblem) const
{
    if (!folderProblem.empty())
        return folderProblem;
    const std::string folder = FolderOf(path_);
    if (::access(folder.c_str(), W_OK) != 0)
        return folder + ": " + std::strerror(errno);
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        return path_ + ": " + std::strerror(errno);
    return path_ + ": " + dbError_;
}

void CRegistryHive::Open()
{
    ResetToEmptyRoot();
    reason_.clear();
    if (path_.empty()) {
        mode_ = Mode::Absent;
        reason_ = "no file is named for it";
        return;
    }
    const std::string folderProblem = MakeParentDirs(path_);
    // The lock is held until Open returns, so the empty-file check below cannot see a hive that
    // another process is still making.
    const CFolderLock creating(FolderOf(path_));
    // An empty file is what is left of a hive a full disk or a power cut
    // cut short, not a new hive: opening it would silently start every
    // setting afresh.
    if (IsEmptyFile(path_) && !IsNonEmptyFile(path_ + "-wal")) {
        mode_ = Mode::Broken;
        reason_ = path_ + ": the file is empty";
        return;
    }
    if (OpenWith(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, true)) {
        if (PrepareSchema(true) && Reload() && DataVersion(dataVersion_)) {
            mode_ = Mode::Writable;
            return;
        }
        // Not a file we may use: refuse rather than write over it.
        dbError_ = DbError();
        CloseDb();
        // An existing file that failed the schema check is broken. With no file, it is absent, and
        // the reason tells why it could not be made.
        mode_ = ::access(path_.c_str(), F_OK) == 0 ? Mode::Broken : Mode::Absent;
        reason_ = mode_ == Mode::Broken ? path_ + ": not a settings file of this program" : WriteProblem({});
        return;
    }
    // Opening for writing failed and there is no file, so there is nothing to read either.
    if (::access(path_.c_str(), F_OK) != 0) {
        mode_ = Mode::Absent;
        reason_ = WriteProblem(folderProblem);
        return;
    }
    const std::string writeProblem = WriteProblem(folderProblem);
    // A file we may only read. Where its folder cannot be written either
    // the shared WAL index cannot be made, and the file is read as it
    // stands.
    auto openReadOnly = [this](const std::string& name, int extraFlags) {
        if (OpenWith(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | extraFlags, false) && PrepareSchema(false) &&
            Reload() && DataVersion(dataVersion_)) {
            return true;
        }
        CloseDb();
        return false;
    };
    // A normal read-only open is tried first; the immutable URI is the fallback for a folder where
    // the shared WAL index cannot be made.
    if (openReadOnly(path_, 0) || openReadOnly(FileUri(path_, "immutable=1"), SQLITE_OPEN_URI)) {
        mode_ = Mode::ReadOnly;
        reason_ = writeProblem;
        return;
    }
    CloseDb();
    // Both attempts failed: the tree is emptied again, since a failed Reload may have left part of
    // it behind.
    ResetToEmptyRoot();
    mode_ = Mode::Broken;
    reason_ = path_ + ": " + dbError_;
}

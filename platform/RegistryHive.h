// One hive of the settings store: a key tree kept in one SQLite database,
// with an in-memory copy that every read is served from. The store
// (Registry.cpp) owns one per predefined root and calls it under its lock;
// the hive itself takes no lock.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CRegistryHive
{
public:
    enum class Mode { Writable, ReadOnly, Absent, Broken, InMemory };

    // The id of every hive's root key.
    static constexpr std::int64_t kRootId = 1;

    struct Value
    {
        std::string name;
        std::string lname;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    struct Node
    {
        std::int64_t id = 0;
        Node* parent = nullptr;
        DWORD depth = 0;  // names between the root and this key
        std::string name;
        std::string cls;
        std::map<std::string, Node*> children;  // by lower-case name: enumeration order
        std::vector<Value> values;              // in the order first written

        Value* FindValue(const std::string& lname)
        {
            for (auto& v : values) {
                if (v.lname == lname)
                    return &v;
            }
            return nullptr;
        }
    };

    // A key or value name folded for comparing: ASCII letters only.
    static std::string Lower(std::string_view s);

    explicit CRegistryHive(std::string path);
    ~CRegistryHive();
    CRegistryHive(const CRegistryHive&) = delete;
    CRegistryHive& operator=(const CRegistryHive&) = delete;

    Mode mode() const { return mode_; }
    bool writable() const { return mode_ == Mode::Writable || mode_ == Mode::InMemory; }
    const std::string& path() const { return path_; }
    // Why the hive is not writable on disk; empty when it is.
    const std::string& reason() const { return reason_; }

    // Renames the file (with its write-ahead log and index) to a free name
    // beside it and opens a new, empty hive at the path.
    LONG SetAside(std::string& movedTo);

    // Goes on with a copy in memory: of the file when it can be read, else
    // empty. Nothing of it reaches the disk.
    LONG KeepInMemory();

    // Brings the in-memory copy up to date with what other processes have
    // committed. Cheap when nothing changed: one look at the shared WAL index.
    LONG Refresh();

    Node* Find(std::int64_t id);

    // Runs body inside one write transaction on a fresh copy; body changes
    // both the database and the copy. When anything fails the transaction
    // is rolled back and the copy reloaded, so the two never disagree.
    // Inside a transaction of several calls (JoinTransaction) the write is a
    // savepoint of that transaction, which is begun with the first write and
    // ended by EndTransaction.
    template <class Body>
    LONG Write(std::int64_t keyId, Body&& body)
    {
        if (!writable())
            return ERROR_ACCESS_DENIED;
        if (joined_ && !begun_) {
            if (!Exec("BEGIN IMMEDIATE"))
                return ERROR_CANTWRITE;
            begun_ = true;
        }
        if (!Exec(begun_ ? "SAVEPOINT call" : "BEGIN IMMEDIATE"))
            return ERROR_CANTWRITE;
        LONG rc = Refresh();
        Node* node = nullptr;
        if (rc == ERROR_SUCCESS) {
            node = Find(keyId);
            if (!node)
                rc = ERROR_KEY_DELETED;
        }
        if (rc == ERROR_SUCCESS)
            rc = body(*node);
        if (rc == ERROR_SUCCESS && !Exec(begun_ ? "RELEASE call" : "COMMIT"))
            rc = ERROR_CANTWRITE;
        if (rc != ERROR_SUCCESS)
            RollBackCall();
        return rc;
    }

    // Holds the writes that follow in one transaction until EndTransaction.
    void JoinTransaction() { joined_ = true; }
    // Commits or rolls back what was written since JoinTransaction.
    LONG EndTransaction(bool commit);

    // Creates a child of parent inside a write transaction.
    LONG InsertKey(Node& parent, const std::string& name, const std::string& cls, Node*& created);
    LONG UpsertValue(Node& node, const std::string& name, DWORD type, const BYTE* data, DWORD size);
    LONG RemoveValue(Node& node, const std::string& name);
    LONG RemoveLeaf(Node& node);
    LONG Flush();

private:
    bool Exec(const char* sql);
    // Undoes the one call that failed inside Write, and marks the copy for
    // reloading.
    void RollBackCall();
    bool DataVersion(std::int64_t& version);
    Node* AddNode(std::int64_t id, Node* parent, const std::string& name, const std::string& cls);
    void ResetToEmptyRoot();
    // Reads the whole hive. Keys come in id order, so a parent is always
    // read before its children.
    bool Reload();
    bool LoadTables();
    // Checks that the file is one of ours and, when it may be written,
    // gives a new file its tables.
    bool PrepareSchema(bool mayWrite);
    // Switching a new file to WAL needs a moment alone with it, and SQLite
    // does not wait for that by itself when another process is doing the
    // same: retry until the busy time-out.
    bool SwitchToWal();
    // The file's contents into the memory database; a file that cannot be
    // copied leaves it empty.
    void CopyFileIntoMemory();
    bool ClearMemory();
    std::string DbError() const;
    void CloseDb();
    // On failure dbError_ says why.
    bool OpenWith(const std::string& name, int flags, bool mayWrite);
    // Why a file that cannot be written cannot: the file itself, its
    // folder, or what the database said.
    std::string WriteProblem(const std::string& folderProblem) const;
    void Open();

    std::string path_;
    std::string reason_;
    std::string dbError_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* versionStmt_ = nullptr;
    Mode mode_ = Mode::Absent;
    std::int64_t dataVersion_ = -1;
    bool stale_ = false;
    bool joined_ = false;  // in a transaction of several calls
    bool begun_ = false;   // and that transaction has been begun on this hive
    std::unordered_map<std::int64_t, std::unique_ptr<Node>> nodes_;
};

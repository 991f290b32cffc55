/*
 * Implements registry-style calls (open, create, set, query, enumerate and delete keys and values,
 * close, flush, key info) over three hives, one per predefined root, each a CRegistryHive opened
 * lazily from a file path. One process-wide Store holds the hives, a table from handle values to
 * (hive, key id, access) and the mutex that serializes calls. Each call builds a LockedKey, which
 * takes the lock, refreshes the hive's in-memory tree and resolves the handle to a node. Writes
 * pass the hive's Write a callback that gets the start key's node and walks again from it.
 * RegistryTransaction groups calls so all hives commit or roll back together.
 */
#include "platform/Registry.h"

#include "platform/RegistryHive.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Node = CRegistryHive::Node;
using Value = CRegistryHive::Value;

// Rights that change a hive. They are stripped from a predefined root's access when its hive
// cannot be written, and Grant refuses them on such a hive.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | REG_DELETE | WRITE_DAC | WRITE_OWNER;

// One hive per predefined root; the index from PredefinedIndex is also the hives_ slot and the
// HivePath index.
constexpr int kHiveCount = 3;

// Gives 0..2 for the three predefined roots and -1 for any other handle, which must then be found
// in the Store's handle table.
int PredefinedIndex(HKEY h)
{
    if (h == HKEY_CLASSES_ROOT)
        return 0;
    if (h == HKEY_CURRENT_USER)
        return 1;
    if (h == HKEY_LOCAL_MACHINE)
        return 2;
    return -1;
}

// An unset variable and an empty one both give the fallback.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Uses XDG_CONFIG_HOME when it is set and not empty, else $HOME/.config; without HOME the result
// is the relative "./.config".
std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

// An environment variable can override each hive's path. An index outside 0..2 gives an empty
// path, which CRegistryHive::Open treats as an absent hive.
std::string HivePath(int index)
{
    switch (index) {
    case 0:
        return EnvOr("ZELVAR_CLASSES_HIVE", ConfigHome() + "/zelvar/classes.db");
    case 1:
        return EnvOr("ZELVAR_USER_HIVE", ConfigHome() + "/zelvar/user.db");
    case 2:
        return EnvOr("ZELVAR_MACHINE_HIVE", "/etc/zelvar/machine.db");
    default:
        return {};
    }
}

// Splits a key path into names. A leading separator or an empty name inside
// the path is refused; one trailing separator is allowed.
LONG SplitPath(const char* path, std::vector<std::string>& parts)
{
    parts.clear();
    // A null or empty path gives no parts, so callers act on the start key itself.
    if (!path)
        return ERROR_SUCCESS;
    std::string_view rest(path);
    if (rest.empty())
        return ERROR_SUCCESS;
    if (rest.front() == '\\')
        return ERROR_BAD_PATHNAME;
    // Examples: "a\\b\\" gives [a, b]; "\\a" and "a\\\\b" give ERROR_BAD_PATHNAME, the second
    // through its empty middle name.
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    while (true) {
        const auto pos = rest.find('\\');
        const std::string_view part = rest.substr(0, pos);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        // A name longer than REG_MAX_KEY_NAME is a parameter error, not a path error.
        if (part.size() > REG_MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (pos == std::string_view::npos)
            break;
        rest.remove_prefix(pos + 1);
    }
    return ERROR_SUCCESS;
}

// Follows the names down as far as children exist, matching case-insensitively through the
// lowercased child keys. It returns the deepest node reached and the count matched in matched.
// Example: for [A, B, C] where only A\B exists, the result is B with matched 2; callers compare
// matched with parts.size().
Node* Walk(Node* from, const std::vector<std::string>& parts, std::size_t& matched)
{
    matched = 0;
    Node* node = from;
    for (const auto& part : parts) {
        auto it = node->children.find(CRegistryHive::Lower(part));
        if (it == node->children.end())
            break;
        node = it->second;
        ++matched;
    }
    return node;
}

// Copies a name into a caller's character buffer of *cch characters
// (terminator included); on success *cch becomes the length.
LONG CopyName(const std::string& name, char* buffer, DWORD* cch)
{
    if (!buffer || !cch)
        return ERROR_INVALID_PARAMETER;
    // Example: "abc" needs 4 characters; with *cch 3 the result is ERROR_MORE_DATA and *cch is
    // left at 3.
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The type is stored whenever its pointer is given, even when the data is too big. With no cb,
// only the type is reported. With cb but no data, *cb receives the size. With a short buffer, *cb
// receives the needed size and ERROR_MORE_DATA is returned: for a 10-byte value and *cb 8, *cb
// becomes 10 and nothing is copied.
LONG CopyData(const Value& v, DWORD* type, BYTE* data, DWORD* cb)
{
    if (data && !cb)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = v.type;
    if (!cb)
        return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(v.data.size());
    if (data && size > *cb) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    if (data && size > 0)
        std::memcpy(data, v.data.data(), size);
    *cb = size;
    return ERROR_SUCCESS;
}

// Process-wide registry state. It has no locking of its own, so callers hold mutex, normally
// through Lock().
class Store
{
public:
    // What a handle stands for. keyId is a row id of the hive file, so a handle stays valid across
    // reloads of the tree.
    struct Handle
    {
        int hive = -1;
        std::int64_t keyId = 0;
        REGSAM access = 0;
    };

    // Resolves a handle to its hive and key with an up-to-date copy. The
    // caller holds the lock.
    LONG Resolve(HKEY h, Handle& handle, CRegistryHive*& hive, Node*& node)
    {
        // Predefined roots are not in the table; their Handle is made here, with the root key and
        // full access.
        const int pre = PredefinedIndex(h);
        if (pre >= 0) {
            handle.hive = pre;
            handle.keyId = CRegistryHive::kRootId;
            handle.access = KEY_ALL_ACCESS;
        } else {
            auto it = handles_.find(reinterpret_cast<std::uintptr_t>(h));
            if (it == handles_.end())
                return ERROR_INVALID_HANDLE;
            handle = it->second;
        }
        hive = HiveAt(handle.hive);
        // Only predefined roots are trimmed here. Opened handles already got their access from
        // Grant when they were made.
        if (pre >= 0 && !hive->writable())
            handle.access &= ~kWriteRights;
        // Refresh reloads the tree when the file changed, so the node looked up next matches the
        // file. Its error is returned before any lookup.
        if (const LONG rc = hive->Refresh(); rc != ERROR_SUCCESS)
            return rc;
        node = hive->Find(handle.keyId);
        // The key was deleted after the handle was made, possibly by another process.
        return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }

    // Opens a hive on first use. One opened during a transaction joins it, so its writes commit or
    // roll back with the others.
    CRegistryHive* HiveAt(int index)
    {
        if (!hives_[index]) {
            hives_[index] = std::make_unique<CRegistryHive>(HivePath(index));
            if (transaction_)
                hives_[index]->JoinTransaction();
        }
        return hives_[index].get();
    }

    // A transaction of several calls on every hive; the caller holds the
    // lock from Begin to End.
    void BeginTransaction()
    {
        // Setting the flag first also makes hives opened later in the transaction join it, through
        // HiveAt.
        transaction_ = true;
        for (auto& h : hives_) {
            if (h)
                h->JoinTransaction();
        }
    }
    LONG EndTransaction(bool commit)
    {
        transaction_ = false;
        // Example: with three open hives, if the second fails to commit, the third receives
        // EndTransaction(false) and the result is ERROR_CANTWRITE.
        LONG rc = ERROR_SUCCESS;
        for (auto& h : hives_) {
            // Once one hive failed to commit, the others are rolled back.
            if (h && h->EndTransaction(commit && rc == ERROR_SUCCESS) != ERROR_SUCCESS)
                rc = ERROR_CANTWRITE;
        }
        return rc;
    }
    bool InTransaction() const { return transaction_; }

    // Grants the access asked for, or refuses write access to a hive that
    // cannot be written.
    static LONG Grant(const CRegistryHive& hive, REGSAM desired, REGSAM& granted)
    {
        // MAXIMUM_ALLOWED grants all the hive allows, whatever other bits are asked for.
        if (desired & MAXIMUM_ALLOWED) {
            granted = hive.writable() ? KEY_ALL_ACCESS : KEY_READ;
            return ERROR_SUCCESS;
        }
        // Read rights are granted as asked, with no check; only write rights depend on the hive.
        if ((desired & kWriteRights) && !hive.writable())
            return ERROR_ACCESS_DENIED;
        granted = desired;
        return ERROR_SUCCESS;
    }

    // Each handle value is 4 more than the last, starting from 0x1000, so a handle is never null.
    HKEY NewHandle(int hive, std::int64_t keyId, REGSAM access)
    {
        const std::uintptr_t value = nextHandle_;
        nextHandle_ += 4;
        handles_[value] = Handle{hive, keyId, access};
        return reinterpret_cast<HKEY>(value);
    }

    // False for an unknown handle or one already closed.
    bool CloseHandle(HKEY h) { return handles_.erase(reinterpret_cast<std::uintptr_t>(h)) > 0; }

    // Drops every handle and hive, in-memory ones included. Hives reopen from their files at next
    // use through HiveAt.
    void Reset()
    {
        handles_.clear();
        for (auto& h : hives_)
            h.reset();
    }

    // A hive kept in memory has no file to go back to: it stays.
    void CloseHives()
    {
        for (auto& h : hives_)
            if (h && h->mode() != CRegistryHive::Mode::InMemory)
                h.reset();
    }

    // In a forked child the parent's database connections must be neither
    // used nor closed: SQLite's locks belong to the parent. The child leaves
    // them alone and opens the hives afresh; key ids are those of the file,
    // so the handles it inherited stay good.
    void AbandonAfterFork()
    {
        // release() gives up each object without destroying it, so its destructor, which would
        // close the connection, never runs. The next HiveAt makes a fresh one.
        for (auto& h : hives_)
            static_cast<void>(h.release());
    }

    // Held for one call, or across all calls of a transaction; the thread
    // of the transaction makes its calls without taking it again.
    std::mutex mutex;
    // Id of the thread inside RegistryTransaction; a default-constructed id when no transaction
    // runs.
    std::atomic<std::thread::id> transactionThread{};

    // The transaction thread already holds mutex through RegistryTransaction, so it gets an empty
    // lock; locking again would deadlock. Every other thread waits here until the whole
    // transaction ends.
    std::unique_lock<std::mutex> Lock()
    {
        if (transactionThread.load() == std::this_thread::get_id())
            return {};
        return std::unique_lock<std::mutex>(mutex);
    }

private:
    std::unique_ptr<CRegistryHive> hives_[kHiveCount];
    bool transaction_ = false;
    std::unordered_map<std::uintptr_t, Handle> handles_;
    std::uintptr_t nextHandle_ = 0x1000;  // never reused, so a stale handle stays invalid
};

// Built once, on first use. Fork handlers lock the mutex before a fork, so no call is half done in
// either process. The parent then unlocks it; the child abandons the inherited connections and
// unlocks.
Store& TheStore()
{
    // Never destroyed: objects torn down at exit may still close their keys.
    static Store* store = [] {
        auto* s = new Store;
        // At exit, file hives are checkpointed and closed while the Store itself stays alive.
        std::atexit(RegistryCloseHives);
        ::pthread_atfork([] { TheStore().mutex.lock(); }, [] { TheStore().mutex.unlock(); },
                         [] {
                             TheStore().AbandonAfterFork();
                             TheStore().mutex.unlock();
                         });
        return s;
    }();
    return *store;
}

// The store locked for one call, with the key a handle names resolved and,
// when the call needs a right, the handle's access to it checked; rc tells
// whether it was.
struct LockedKey
{
    // Members initialize in declaration order: store, lock, handle, hive, node, rc. rc comes last,
    // so Resolve runs under the lock and fills members that already exist. need 0 skips the rights
    // check.
    explicit LockedKey(HKEY h, REGSAM need = 0) : store(TheStore()), lock(store.Lock()), rc(Resolve(h, need)) {}
    Store& store;
    std::unique_lock<std::mutex> lock;
    Store::Handle handle;
    CRegistryHive* hive = nullptr;
    Node* node = nullptr;
    const LONG rc;

private:
    LONG Resolve(HKEY h, REGSAM need)
    {
        const LONG resolved = store.Resolve(h, handle, hive, node);
        // The check passes when the handle has any one of the bits in need.
        if (resolved == ERROR_SUCCESS && need != 0 && !(handle.access & need))
            return ERROR_ACCESS_DENIED;
        return resolved;
    }
};

// What opening and creating share: the result cleared, the path split and
// the key it starts from locked; then step finds or makes the key.
template <class Step>
LONG OnSubKey(HKEY hKey, const char* lpSubKey, HKEY* phkResult, Step&& step)
{
    // The result is cleared before any failure, so a caller never keeps an earlier handle value.
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> parts;
    // The path is checked before the lock is taken.
    if (const LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS)
        return rc;
    LockedKey k(hKey);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    return step(k, parts);
}

// Makes the keys of the path below k's key that are not there yet, the last
// one with the class given, in one write.
LONG CreatePath(LockedKey& k, const std::vector<std::string>& parts, const std::string& cls, Node*& target,
                DWORD& disposition)
{
    // Only the id leaves the callback, and the node is looked up again afterwards. If the id is
    // not in the tree then, the result is ERROR_CANTWRITE.
    std::int64_t createdId = 0;
    const LONG rc = k.hive->Write(k.handle.keyId, [&](Node& start) {
        // Walk again: the copy may have been reloaded inside the transaction.
        std::size_t have = 0;
        Node* at = Walk(&start, parts, have);
        for (std::size_t i = have; i < parts.size(); ++i) {
            Node* created = nullptr;
            // Only the last key of the path gets the class; keys made on the way get an empty one.
            const LONG irc = k.hive->InsertKey(*at, parts[i], i + 1 == parts.size() ? cls : std::string(), created);
            if (irc != ERROR_SUCCESS)
                return irc;
            at = created;
        }
        // When the walk inside the write finds the whole path, which can happen after a reload
        // inside the transaction, the key counts as opened rather than created.
        disposition = have == parts.size() ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        createdId = at->id;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    target = k.hive->Find(createdId);
    return target ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

// Needs no right on the parent handle. The new handle's access comes from Grant on the hive, not
// from the parent, and an empty path opens a new handle to the same key.
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult)
{
    return OnSubKey(hKey, lpSubKey, phkResult, [&](LockedKey& k, const std::vector<std::string>& parts) {
        std::size_t matched = 0;
        Node* target = Walk(k.node, parts, matched);
        if (matched != parts.size())
            return ERROR_FILE_NOT_FOUND;
        REGSAM granted = 0;
        if (const LONG rc = Store::Grant(*k.hive, samDesired, granted); rc != ERROR_SUCCESS)
            return rc;
        *phkResult = k.store.NewHandle(k.handle.hive, target->id, granted);
        return ERROR_SUCCESS;
    });
}

// The depth bound is checked before the walk. Example: a start key of depth 2 and a path of 3
// names gives 5, which is compared with REG_MAX_KEY_DEPTH.
LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, const char* lpClass, DWORD, REGSAM samDesired, const void*,
                    HKEY* phkResult, LPDWORD lpdwDisposition)
{
    return OnSubKey(hKey, lpSubKey, phkResult, [&](LockedKey& k, const std::vector<std::string>& parts) {
        REGSAM granted = 0;
        if (const LONG rc = Store::Grant(*k.hive, samDesired, granted); rc != ERROR_SUCCESS)
            return rc;
        if (k.node->depth + parts.size() > REG_MAX_KEY_DEPTH)
            return ERROR_INVALID_PARAMETER;
        std::size_t matched = 0;
        Node* target = Walk(k.node, parts, matched);
        DWORD disposition = REG_OPENED_EXISTING_KEY;
        if (matched != parts.size()) {
            // The create right on the parent is needed only when a key must be made; an existing
            // path opens with Grant alone.
            if (!(k.handle.access & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            if (const LONG rc = CreatePath(k, parts, lpClass ? lpClass : "", target, disposition); rc != ERROR_SUCCESS)
                return rc;
        }
        *phkResult = k.store.NewHandle(k.handle.hive, target->id, granted);
        if (lpdwDisposition)
            *lpdwDisposition = disposition;
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // The arguments are checked before the lock is taken.
    if (cbData > 0 && !lpData)
        return ERROR_INVALID_PARAMETER;
    if (cbData > REG_MAX_VALUE_DATA)
        return ERROR_INVALID_PARAMETER;
    // A null name becomes the empty name.
    const std::string name = lpValueName ? lpValueName : "";
    if (name.size() > REG_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    LockedKey k(hKey, KEY_SET_VALUE);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // UpsertValue matches the name case-insensitively, so "Foo" replaces an existing "foo".
    return k.hive->Write(k.handle.keyId,
                         [&](Node& key) { return k.hive->UpsertValue(key, name, dwType, lpData, cbData); });
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, LPDWORD, LPDWORD lpType, BYTE* lpData, LPDWORD lpcbData)
{
    LockedKey k(hKey, KEY_QUERY_VALUE);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // The lookup uses the lowercased name, as the stored values are matched.
    const Value* v = k.node->FindValue(CRegistryHive::Lower(lpValueName ? lpValueName : ""));
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, lpType, lpData, lpcbData);
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, LPDWORD lpcchName, LPDWORD, char* lpClass, LPDWORD lpcchClass,
                  void*)
{
    LockedKey k(hKey, KEY_ENUMERATE_SUB_KEYS);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // The index counts the children in their container's iteration order, and std::next walks to
    // it one step at a time.
    if (dwIndex >= k.node->children.size())
        return ERROR_NO_MORE_ITEMS;
    const Node* child = std::next(k.node->children.begin(), dwIndex)->second;
    if (const LONG rc = CopyName(child->name, lpName, lpcchName); rc != ERROR_SUCCESS)
        return rc;
    // The class is copied only when its buffer is given; a short buffer then fails the call even
    // though the name was copied.
    if (lpClass)
        return CopyName(child->cls, lpClass, lpcchClass);
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                  BYTE* lpData, LPDWORD lpcbData)
{
    LockedKey k(hKey, KEY_QUERY_VALUE);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // The index counts the values in their vector order, the order in which the hive added them.
    if (dwIndex >= k.node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& v = k.node->values[dwIndex];
    if (const LONG rc = CopyName(v.name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS)
        return rc;
    return CopyData(v, lpType, lpData, lpcbData);
}

LONG RegDeleteKey(HKEY hKey, const char* lpSubKey)
{
    std::vector<std::string> parts;
    if (const LONG rc = SplitPath(lpSubKey, parts); rc != ERROR_SUCCESS)
        return rc;
    // An empty path is refused: a key cannot delete itself through this call.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    LockedKey k(hKey);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    std::size_t matched = 0;
    // The key is checked and the hive's writability tested before any write starts. The write then
    // walks again from its own start node.
    Walk(k.node, parts, matched);
    if (matched != parts.size())
        return ERROR_FILE_NOT_FOUND;
    if (!k.hive->writable())
        return ERROR_ACCESS_DENIED;
    return k.hive->Write(k.handle.keyId, [&](Node& start) {
        std::size_t have = 0;
        Node* target = Walk(&start, parts, have);
        if (have != parts.size())
            return ERROR_FILE_NOT_FOUND;
        // RemoveLeaf refuses a key that still has sub keys, so a whole tree goes through
        // RegDeleteTree.
        return k.hive->RemoveLeaf(*target);
    });
}

// Opens the key, deletes its sub keys depth first by recursion, closes the handle, and only then
// deletes the key itself. A failure below stops the deletion and leaves the key in place.
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey)
{
    if (!lpSubKey || !*lpSubKey)
        return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    if (const LONG rc = RegOpenKeyEx(hKey, lpSubKey, 0, KEY_READ | KEY_WRITE, &key); rc != ERROR_SUCCESS)
        return rc;
    LONG rc = ERROR_SUCCESS;
    char name[REG_MAX_KEY_NAME + 1];
    for (;;) {
        // Sub key 0 is the next one left, since the one before is gone.
        DWORD cch = sizeof name;
        // cch is reset before each call, since a successful call replaces it with the name's
        // length.
        rc = RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            rc = ERROR_SUCCESS;
            break;
        }
        if (rc == ERROR_SUCCESS)
            rc = RegDeleteTree(key, name);
        if (rc != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? RegDeleteKey(hKey, lpSubKey) : rc;
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName)
{
    const std::string name = lpValueName ? lpValueName : "";
    LockedKey k(hKey, KEY_SET_VALUE);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // A missing value is reported without starting a write.
    if (!k.node->FindValue(CRegistryHive::Lower(name)))
        return ERROR_FILE_NOT_FOUND;
    return k.hive->Write(k.handle.keyId, [&](Node& key) { return k.hive->RemoveValue(key, name); });
}

LONG RegCloseKey(HKEY hKey)
{
    // Predefined roots are not in the table, so closing one succeeds and changes nothing.
    if (PredefinedIndex(hKey) >= 0)
        return ERROR_SUCCESS;
    Store& s = TheStore();
    const auto lock = s.Lock();
    return s.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY hKey)
{
    LockedKey k(hKey);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    // The whole hive is flushed, not just this key.
    return k.hive->Flush();
}

LONG RegQueryInfoKey(HKEY hKey, char* lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                     LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, void*)
{
    // Name lengths are counts of characters, and data lengths are counts of bytes. The maxima
    // cover only direct sub keys and values of this key.
    LockedKey k(hKey, KEY_QUERY_VALUE);
    if (k.rc != ERROR_SUCCESS)
        return k.rc;
    if (lpClass) {
        if (const LONG rc = CopyName(k.node->cls, lpClass, lpcchClass); rc != ERROR_SUCCESS)
            return rc;
    } else if (lpcchClass) {
        *lpcchClass = static_cast<DWORD>(k.node->cls.size());
    }
    DWORD maxKey = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& [lname, child] : k.node->children) {
        maxKey = std::max(maxKey, static_cast<DWORD>(child->name.size()));
        maxClass = std::max(maxClass, static_cast<DWORD>(child->cls.size()));
    }
    for (const auto& v : k.node->values) {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(k.node->children.size());
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = maxKey;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = maxClass;
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(k.node->values.size());
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    return ERROR_SUCCESS;
}

LONG RegistryTransaction(const std::function<LONG()>& body)
{
    Store& s = TheStore();
    const auto lock = s.Lock();
    // A nested call runs its body as part of the outer transaction; only the outermost call
    // commits or rolls back.
    if (s.InTransaction())
        return body();  // part of the one around it
    s.BeginTransaction();
    // Set under the lock, after BeginTransaction; from here on, this thread's calls skip the mutex
    // in Lock.
    s.transactionThread = std::this_thread::get_id();
    LONG rc = ERROR_SUCCESS;
    try {
        rc = body();
    } catch (...) {
        s.transactionThread = std::thread::id();
        s.EndTransaction(false);
        throw;
    }
    s.transactionThread = std::thread::id();
    const LONG end = s.EndTransaction(rc == ERROR_SUCCESS);
    // A body error wins and causes a rollback; otherwise the result of the commit is returned.
    return rc != ERROR_SUCCESS ? rc : end;
}

void RegistryResetStore()
{
    Store& s = TheStore();
    const auto lock = s.Lock();
    s.Reset();
}

// Registered with atexit by TheStore; it locks the mutex directly instead of using Lock.
void RegistryCloseHives()
{
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.CloseHives();
}

SHiveStatus RegistryHiveStatus(HKEY hRoot)
{
    SHiveStatus status;
    const int index = PredefinedIndex(hRoot);
    if (index < 0) {
        status.state = EHiveState::Unavailable;
        status.reason = "not a predefined root";
        return status;
    }
    Store& s = TheStore();
    const auto lock = s.Lock();
    // HiveAt opens the hive when it has not been opened yet, so the status reflects an attempt to
    // open it.
    const CRegistryHive* hive = s.HiveAt(index);
    status.path = hive->path();
    status.reason = hive->reason();
    switch (hive->mode()) {
    case CRegistryHive::Mode::Writable:
        status.state = EHiveState::Writable;
        break;
    case CRegistryHive::Mode::ReadOnly:
        status.state = EHiveState::ReadOnly;
        break;
    case CRegistryHive::Mode::Absent:
        status.state = EHiveState::Unavailable;
        break;
    case CRegistryHive::Mode::Broken:
        status.state = EHiveState::Damaged;
        break;
    case CRegistryHive::Mode::InMemory:
        status.state = EHiveState::InMemory;
        break;
    }
    return status;
}

LONG RegistrySetHiveAside(HKEY hRoot, std::string* movedTo)
{
    const int index = PredefinedIndex(hRoot);
    if (index < 0)
        return ERROR_INVALID_HANDLE;
    Store& s = TheStore();
    const auto lock = s.Lock();
    std::string target;
    // movedTo is written even on failure, then with whatever target SetAside left, which may be
    // empty.
    const LONG rc = s.HiveAt(index)->SetAside(target);
    if (movedTo)
        *movedTo = target;
    return rc;
}

LONG RegistryKeepHiveInMemory(HKEY hRoot)
{
    const int index = PredefinedIndex(hRoot);
    if (index < 0)
        return ERROR_INVALID_HANDLE;
    Store& s = TheStore();
    const auto lock = s.Lock();
    return s.HiveAt(index)->KeepInMemory();
}

std::string RegistryHivePath(HKEY hRoot)
{
    const int index = PredefinedIndex(hRoot);
    // No lock and no opening: the path depends only on the environment.
    return index >= 0 ? HivePath(index) : std::string();
}

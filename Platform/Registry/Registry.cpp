// The Win32 registry calls over RegStore.
#include <array>
#include <cstring>
#include <memory>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "AfxText.h"
#include "HiveFormat.h"
#include "RegStore.h"
#include "RegInternal.h"
#include "RegView.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using RegStore::Connection;

namespace {

// What an enumeration indexes into: the key's values or subkeys as they were
// at one change stamp of one connection, so that each index step costs O(1).
// next: the index a pass that goes on asks for next. Such a step reads the
// listing without looking for other processes' changes (a pass sees the key
// of one moment); any other index looks first.
template <class Rows>
struct Listing {
    // The connection epoch and change stamp the listing was built at; it is reused only while both
    // still match the connection's.
    uint64_t epoch = 0;
    uint64_t stamp = 0;
    // Shared, so a caller keeps the rows it was handed after the handle's listing is replaced or
    // the handle is closed.
    std::shared_ptr<const Rows> items;
    DWORD next = 0;
};
using ValueListing = Listing<RegStore::ValueRows>;
using KeyListing = Listing<RegStore::KeyRows>;

// What a handle holds: the key's store id, its access already mapped by MapAccess, and the
// ZarnPrefix generation at opening, which Resolve compares to report ERROR_KEY_DELETED. The two
// listings serve RegEnumValue and RegEnumKeyEx.
struct OpenKey {
    int64_t id = 0;
    REGSAM access = 0;
    uint64_t generation = 0;
    ValueListing values;
    KeyListing keys;
};

// Guards the handle table, whose every use is a few loads and stores: a
// spin costs less than a mutex there, and yields when another thread holds it.
class SpinLock {
public:
    void lock()
    {
        // Test and test-and-set: the exchange tries to take the lock, and on failure the inner
        // loop only reads until it looks free. The spin count runs across retries, so after 64
        // reads in all every further read yields the thread first.
        for (int spins = 0; m_held.exchange(true, std::memory_order_acquire); ++spins) {
            while (m_held.load(std::memory_order_relaxed)) {
                if (++spins > 64)
                    std::this_thread::yield();
            }
        }
    }
    // The release store pairs with the acquire exchange in lock(), so the table writes made under
    // the lock are seen by the next holder.
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

// The open keys, in slots used again: a load opens and closes thousands. A
// handle names its slot and the slot's use, so that a closed handle (whose
// slot went to another key) or a made-up one finds nothing.
class HandleTable {
public:
    // Every Find, Add and Remove call must hold this lock.
    SpinLock lock;

    // Under lock: the open key of a handle, or nullptr.
    OpenKey* Find(HKEY key)
    {
        const uintptr_t h = reinterpret_cast<uintptr_t>(key);
        // A handle is use << 34 | (slot + 1) << 2, so its low two bits are always zero. Example:
        // slot 0 at use 1 gives 0x400000004; once it is closed the slot's use is 2 and that value
        // no longer matches.
        if ((h & 3) != 0)
            return nullptr;
        // A zero slot field, as in a null handle, wraps to the largest value and fails the size
        // check.
        const uint64_t slot = ((h >> 2) & 0xFFFFFFFFu) - 1;
        if (slot >= m_slots.size())
            return nullptr;
        Slot& s = m_slots[slot];
        // Every use is at least 1, so no value below 1 << 34, the predefined keys among them, ever
        // matches a slot.
        return s.open && s.use == (h >> kUseShift) ? &s.key : nullptr;
    }
    HKEY Add(OpenKey&& key)
    {
        // A freed slot is taken from the head of the free list before the vector grows; growth may
        // move slots, so a pointer from Find stays valid only while the lock is held.
        uint32_t slot = m_free;
        if (slot == kNoSlot) {
            slot = static_cast<uint32_t>(m_slots.size());
            m_slots.emplace_back();
        } else {
            m_free = m_slots[slot].nextFree;
        }
        Slot& s = m_slots[slot];
        s.key = std::move(key);
        s.open = true;
        return reinterpret_cast<HKEY>(static_cast<uintptr_t>(s.use) << kUseShift
                                      | static_cast<uintptr_t>(slot + 1) << 2);
    }
    // Takes the handle's key out (its listings go with it, outside the lock).
    bool Remove(HKEY key, OpenKey* out)
    {
        OpenKey* k = Find(key);
        if (!k)
            return false;
        const uint32_t slot = static_cast<uint32_t>(((reinterpret_cast<uintptr_t>(key) >> 2) & 0xFFFFFFFFu) - 1);
        Slot& s = m_slots[slot];
        *out = std::move(s.key);
        // Reset so the slot holds no id or listing while it is free.
        s.key = OpenKey{};
        s.open = false;
        // A slot whose uses ran out is not used again.
        if (++s.use < kUseMax) {
            s.nextFree = m_free;
            m_free = slot;
        }
        return true;
    }

private:
    static_assert(sizeof(uintptr_t) == 8, "handles carry a slot and its use");
    static constexpr int kUseShift = 34;
    // use << kUseShift must fit in 64 bits: 30 plus 34, so uses stop below 1 << 30 and a retired
    // slot simply stays in the vector.
    static constexpr uint64_t kUseMax = uint64_t(1) << 30;
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    struct Slot {
        OpenKey key;
        uint64_t use = 1; // never 0, so that no handle is a small number
        bool open = false;
        uint32_t nextFree = kNoSlot;
    };
    std::vector<Slot> m_slots;
    uint32_t m_free = kNoSlot;
};

HandleTable& Handles()
{
    // Allocated once and never destroyed, so handles closed during static destruction still find
    // the table.
    static HandleTable* table = new HandleTable;
    return *table;
}

bool IsPredefined(HKEY key)
{
    const uintptr_t h = reinterpret_cast<uintptr_t>(key);
    // The five fixed handle values this file treats as predefined: they are never in the handle
    // table, Resolve maps them through RootId, and RegCloseKey accepts them without a lookup.
    return h == 0x80000000u || h == 0x80000001u || h == 0x80000002u || h == 0x80000003u || h == 0x80000005u;
}

REGSAM MapAccess(REGSAM access)
{
    // WOW64 view flags are dropped and each generic right becomes its key rights, with the generic
    // bits removed at the end. Example: GENERIC_READ | KEY_WOW64_64KEY comes out as KEY_READ
    // alone; MAXIMUM_ALLOWED grants KEY_ALL_ACCESS.
    REGSAM a = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (a & GENERIC_READ)
        a |= KEY_READ;
    if (a & GENERIC_WRITE)
        a |= KEY_WRITE;
    if (a & GENERIC_EXECUTE)
        a |= KEY_EXECUTE;
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED))
        a |= KEY_ALL_ACCESS;
    return a & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

HKEY NewHandle(int64_t id, REGSAM access)
{
    HandleTable& t = Handles();
    // Built before the lock is taken, so the lock covers only the insert; the generation recorded
    // here lets Resolve refuse the handle once the prefix generation changes.
    OpenKey key{id, MapAccess(access), ZarnPrefix::Generation(), {}, {}};
    std::lock_guard<SpinLock> guard(t.lock);
    return t.Add(std::move(key));
}

// The parts of a subkey path, split without a heap allocation for the usual
// depths; a trailing backslash is allowed, empty parts are not.
class PathParts {
public:
    // The parts are views into subKey, which must outlive this object. Example: "A\B\" gives A and
    // B; "A\\B" fails on its empty middle part; null, "" and a lone backslash give no parts.
    LONG Split(LPCSTR subKey)
    {
        if (!subKey)
            return ERROR_SUCCESS;
        std::string_view p(subKey);
        if (!p.empty() && p.back() == '\\')
            p.remove_suffix(1);
        if (p.empty())
            return ERROR_SUCCESS;
        size_t i = 0;
        while (true) {
            const size_t j = p.find('\\', i);
            std::string_view part = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
            if (part.empty())
                return ERROR_BAD_PATHNAME;
            Push(part);
            if (j == std::string_view::npos)
                break;
            i = j + 1;
        }
        return ERROR_SUCCESS;
    }
    bool empty() const { return m_count == 0; }
    const std::string_view* begin() const { return m_more.empty() ? m_fixed.data() : m_more.data(); }
    const std::string_view* end() const { return begin() + m_count; }

private:
    void Push(std::string_view part)
    {
        // Up to 16 parts stay in the fixed array; the 17th copies them into the vector and every
        // later part goes there, so begin() points at one contiguous run either way.
        if (m_more.empty() && m_count < m_fixed.size()) {
            m_fixed[m_count++] = part;
            return;
        }
        if (m_more.empty())
            m_more.assign(m_fixed.begin(), m_fixed.end());
        m_more.push_back(part);
        ++m_count;
    }

    std::array<std::string_view, 16> m_fixed;
    std::vector<std::string_view> m_more;
    size_t m_count = 0;
};

void CopyName(std::string_view name, LPSTR out)
{
    // The caller has already checked that name.size() is below the buffer's length, which leaves
    // room for the terminator.
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
}

// Fills a data buffer the way RegQueryValueEx does.
LONG PutData(const RegStore::ValueView& v, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    // Cases: data without cbData is refused after the type is stored; no cbData returns only the
    // type; cbData without data reports the size; a buffer too small gets the needed size and
    // ERROR_MORE_DATA with nothing copied. Example: 8 bytes into *cbData of 4 sets it to 8 and
    // copies nothing.
    if (type)
        *type = v.type;
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    if (!cbData)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (data) {
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, v.data.data(), size);
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

} // namespace

namespace RegInternal {

// Predefined keys resolve through RootId with no access check; a handle's fields are copied under
// the lock and checked after it, so no store query runs under the spin lock. A need of 0 passes
// any live handle.
LONG Resolve(HKEY key, REGSAM need, Connection** conn, int64_t* id)
{
    LONG e = ERROR_SUCCESS;
    Connection* c = RegStore::Get(&e);
    if (!c)
        return e;
    RegStore::ChangeStamp(c); // what the connection knows is fresh from here on
    if (IsPredefined(key)) {
        e = RegStore::RootId(c, key, id);
        if (e != ERROR_SUCCESS)
            return e;
    } else {
        int64_t keyId;
        REGSAM access;
        uint64_t generation;
        {
            HandleTable& t = Handles();
            std::lock_guard<SpinLock> guard(t.lock);
            const OpenKey* open = t.Find(key);
            if (!open)
                return ERROR_INVALID_HANDLE;
            keyId = open->id;
            access = open->access;
            generation = open->generation;
        }
        // A changed prefix generation or a key deleted since opening both give ERROR_KEY_DELETED,
        // checked before access, so a deleted key reads as deleted even to a handle lacking the
        // right.
        if (generation != ZarnPrefix::Generation() || !RegStore::KeyExists(c, keyId))
            return ERROR_KEY_DELETED;
        if ((access & need) != need)
            return ERROR_ACCESS_DENIED;
        *id = keyId;
    }
    *conn = c;
    return ERROR_SUCCESS;
}

bool IsRoot(int64_t id)
{
    return id == 1 || id == 2;
}

} // namespace RegInternal

using RegInternal::Resolve;

namespace {

// The existing key at subKey below key. named tells whether subKey named any
// key at all (an empty path is the key itself).
LONG FindKey(HKEY key, LPCSTR subKey, Connection** c, int64_t* id, bool* named)
{
    // Opening asks no right of the parent: a handle's access is checked only when it is used. On a
    // failed lookup *id holds the deepest key found so far, not the one asked for.
    LONG e = Resolve(key, 0, c, id);
    if (e != ERROR_SUCCESS)
        return e;
    // The path must be relative to key: a leading backslash is refused, though Split allows a
    // trailing one.
    if (subKey && subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    PathParts parts;
    e = parts.Split(subKey);
    if (e != ERROR_SUCCESS)
        return e;
    for (std::string_view part : parts) {
        // A name the store cannot hold names no key.
        if (!RegStore::ValidKeyName(part))
            return ERROR_FILE_NOT_FOUND;
        e = RegStore::FindChild(*c, *id, part, id);
        if (e != ERROR_SUCCESS)
            return e;
    }
    if (named)
        *named = !parts.empty();
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // The ODBC subtree is brought up to date before the lookup, so the key found reflects its
    // owner's current state.
    RegView::BeforeAccess(key, subKey);
    Connection* c;
    int64_t id;
    const LONG e = FindKey(key, subKey, &c, &id, nullptr);
    if (e != ERROR_SUCCESS)
        return e;
    *result = NewHandle(id, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition)
{
    // Unlike RegOpenKeyEx a null subKey is refused; an empty one opens key itself and reports
    // REG_OPENED_EXISTING_KEY.
    if (!result || !subKey)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    RegView::BeforeAccess(key, subKey);
    Connection* c;
    int64_t id;
    LONG e = Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    PathParts parts;
    e = parts.Split(subKey);
    if (e != ERROR_SUCCESS)
        return e;
    // Every name is checked before anything is written, so a bad last part leaves no earlier part
    // created.
    for (std::string_view part : parts)
        if ((e = RegStore::CheckKeyName(part)) != ERROR_SUCCESS)
            return e;
    // The part count alone already passes kMaxKeyDepth from any start; the exact depth below id is
    // checked before the first key is made.
    if (parts.end() - parts.begin() > RegStore::kMaxKeyDepth)
        return ERROR_BADKEY; // deeper than any key may be, wherever it starts

    // Inside a registry transaction (which holds the write lock) the parts
    // that exist are found first: opening a key or making its last level
    // alone is at most one statement, which undoes itself when it fails, so
    // it needs no savepoint of its own.
    const std::string_view* part = parts.begin();
    bool single = false, missing = false;
    if (RegStore::TransactionDepth(c) > 0) {
        for (; part != parts.end(); ++part) {
            int64_t next;
            e = RegStore::FindChild(c, id, *part, &next);
            if (e == ERROR_FILE_NOT_FOUND) {
                missing = true;
                break;
            }
            if (e != ERROR_SUCCESS)
                return e;
            id = next;
        }
        // single: at most one statement is left. Example: creating A\B\C in a transaction where A
        // and B exist leaves part at C, one step, so single holds unless a security descriptor
        // must also be written; with only A existing two keys remain and single is false.
        single = parts.end() - part == 0 || (parts.end() - part == 1 && !(security && security->lpSecurityDescriptor));
    }
    RegStore::WriteScope w(c, single);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    bool created = false;
    for (; part != parts.end(); ++part) {
        int64_t next;
        // Below a key just made (or one found missing) nothing is there yet.
        e = created || missing ? ERROR_FILE_NOT_FOUND : RegStore::FindChild(c, id, *part, &next);
        // Runs once, at the first missing part: the existing key's depth plus the parts still to
        // make must stay within kMaxKeyDepth. Example: depth 10 with three parts left needs 13 to
        // be at most the limit.
        if (e == ERROR_FILE_NOT_FOUND && !created) {
            // Before the first key is made: the deepest would stay within the limit.
            int depth = 0;
            e = RegStore::KeyDepth(c, id, &depth);
            if (e == ERROR_SUCCESS && depth + (parts.end() - part) > RegStore::kMaxKeyDepth)
                e = ERROR_BADKEY;
            if (e != ERROR_SUCCESS)
                return e;
            // The depth check passed: not-found is restored so the next step creates the key.
            e = ERROR_FILE_NOT_FOUND;
        }
        if (e == ERROR_FILE_NOT_FOUND) {
            e = RegStore::CreateChild(c, id, *part, &next);
            created = true;
        }
        if (e != ERROR_SUCCESS)
            return e;
        id = next;
    }
    // The descriptor goes only on the deepest key and only when this call made a key; an existing
    // key keeps its security.
    if (created && security && security->lpSecurityDescriptor) {
        e = RegInternal::SetExplicitSecurity(c, id, static_cast<const BYTE*>(security->lpSecurityDescriptor));
        if (e != ERROR_SUCCESS)
            return e;
    }
    // The handle and disposition are produced only after the commit succeeds, so a failed commit
    // leaves *result null.
    e = w.Commit();
    if (e != ERROR_SUCCESS)
        return e;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(id, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    HandleTable& t = Handles();
    // Declared before the guard, so the removed key and its listings are destroyed after the lock
    // is released.
    OpenKey gone;
    std::lock_guard<SpinLock> guard(t.lock);
    return t.Remove(key, &gone) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    Connection* c;
    int64_t id;
    LONG e = Resolve(key, KEY_QUERY_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::ValueView v;
    // A null name is the unnamed value, looked up as the empty name.
    e = RegStore::FindValue(c, id, valueName ? valueName : "", &v);
    if (e != ERROR_SUCCESS)
        return e;
    return PutData(v, type, data, cbData);
}

LONG RegQueryMultipleValues(HKEY key, PVALENT valList, DWORD numVals, LPSTR valueBuf, LPDWORD totalSize)
{
    // The limit Windows sets on what one call hands over.
    constexpr uint64_t kMaxTransfer = 1u << 20;
    if (!valList || !totalSize || (!valueBuf && *totalSize != 0))
        return ERROR_INVALID_PARAMETER;
    Connection* c;
    int64_t id;
    LONG e = Resolve(key, KEY_QUERY_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    // room is 0 without a buffer, so the loop then only sums sizes and fills types and lengths.
    const DWORD room = valueBuf ? *totalSize : 0;
    uint64_t needed = 0;
    for (DWORD i = 0; i < numVals; ++i) {
        RegStore::ValueView v;
        // A missing value fails the whole call, with the entries before it already filled.
        e = RegStore::FindValue(c, id, valList[i].ve_valuename ? valList[i].ve_valuename : "", &v);
        if (e != ERROR_SUCCESS)
            return e;
        const DWORD size = static_cast<DWORD>(v.data.size());
        // The running total including this value is checked against the limit before anything of
        // it is written.
        if (needed + size > kMaxTransfer)
            return ERROR_TRANSFER_TOO_LONG;
        valList[i].ve_type = v.type;
        valList[i].ve_valuelen = size;
        valList[i].ve_valueptr = 0;
        // A value is copied only while it fits at its offset, and counting goes on past the first
        // misfit. Example: room 10 and sizes 4 then 8 copy the first at offset 0, leave the
        // second's valueptr 0, set *totalSize to 12 and return ERROR_MORE_DATA.
        if (needed + size <= room) {
            std::memcpy(valueBuf + needed, v.data.data(), size);
            valList[i].ve_valueptr = reinterpret_cast<DWORD_PTR>(valueBuf + needed);
        }
        needed += size;
    }
    *totalSize = static_cast<DWORD>(needed);
    return needed <= room ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    // Null data is allowed only with a size of zero, which stores an empty value.
    if (!data && cbData)
        return ERROR_NOACCESS;
    std::string_view name = valueName ? valueName : "";
    // The name is checked before the key is resolved, so a bad name fails without touching the
    // store.
    LONG e = RegStore::CheckValueName(name);
    if (e != ERROR_SUCCESS)
        return e;
    Connection* c;
    int64_t id;
    e = Resolve(key, KEY_SET_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    // One statement: atomic and durable on its own, in a transaction or not.
    RegStore::WriteScope w(c, true);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    e = RegStore::SetValue(c, id, name, type, std::string_view(reinterpret_cast<const char*>(data), data ? cbData : 0));
    return e == ERROR_SUCCESS ? w.Commit() : e;
}

namespace {

static_assert(sizeof(WCHAR) == sizeof(char32_t), "WCHAR text is read as UTF-32");

// A wide name as the store's UTF-8 (null: the unnamed value).
bool NameFromWide(const WCHAR* name, std::string* out)
{
    // The name must be null-terminated UTF-32; false when it has no UTF-8 form, which each caller
    // maps to its own error.
    out->clear();
    if (!name)
        return true;
    return AfxText::Utf32ToUtf8(std::u32string_view(reinterpret_cast<const char32_t*>(name)), out);
}

} // namespace

LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    std::string name;
    if (!NameFromWide(valueName, &name))
        return ERROR_FILE_NOT_FOUND; // a name the store cannot hold names no value
    Connection* c;
    int64_t id;
    LONG e = Resolve(key, KEY_QUERY_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::ValueView v;
    e = RegStore::FindValue(c, id, name, &v);
    if (e != ERROR_SUCCESS)
        return e;
    std::string wide;
    // Non-raw data of a string type is turned back into the hive's wide form; data marked raw goes
    // out as it is kept. wide owns the converted bytes, so it must live until PutData copies from
    // v.data.
    if (!v.raw && ZarnHive::IsStringType(v.type)) {
        wide = ZarnHive::DataToHive(v.type, v.data);
        v.data = wide;
    }
    return PutData(v, type, data, cbData);
}

LONG RegSetValueExW(HKEY key, const WCHAR* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    if (!data && cbData)
        return ERROR_NOACCESS;
    std::string name;
    // Unlike the query, a name without a UTF-8 form is an error here, since no value could be
    // stored under it.
    if (!NameFromWide(valueName, &name))
        return ERROR_NO_UNICODE_TRANSLATION;
    LONG e = RegStore::CheckValueName(name);
    if (e != ERROR_SUCCESS)
        return e;
    Connection* c;
    int64_t id;
    e = Resolve(key, KEY_SET_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    bool raw = false;
    // Converted before the write scope opens; DataFromWindows sets raw when the bytes are kept as
    // given, and SetValue stores that mark with the type.
    const std::string stored = ZarnHive::DataFromWindows(
        type, std::string_view(reinterpret_cast<const char*>(data), data ? cbData : 0), &raw);
    RegStore::WriteScope w(c, true);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    e = RegStore::SetValue(c, id, name, type, stored, raw);
    return e == ERROR_SUCCESS ? w.Commit() : e;
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName)
{
    Connection* c;
    int64_t id;
    LONG e = Resolve(key, KEY_SET_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::WriteScope w(c, true);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    // A null name deletes the unnamed value.
    e = RegStore::DeleteValue(c, id, valueName ? valueName : "");
    return e == ERROR_SUCCESS ? w.Commit() : e;
}

namespace {

// The item at index of the handle's listing, which is built again when the
// key changed since it was made.
template <class Rows, class Build>
LONG ListedItem(HKEY key, DWORD index, Listing<Rows> OpenKey::*slot, Build build, REGSAM need,
                std::shared_ptr<const Rows>* items)
{
    LONG e = ERROR_SUCCESS;
    Connection* c = RegStore::Get(&e);
    if (!c)
        return e;
    HandleTable& t = Handles();
    {
        // The next step of a pass, with nothing changed by this thread.
        std::lock_guard<SpinLock> guard(t.lock);
        OpenKey* open = t.Find(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        Listing<Rows>& have = open->*slot;
        // Only a continuing pass (index above 0 and equal to next) at the same epoch, stamp and
        // generation skips Resolve; index 0 always resolves, so each new pass first looks for
        // other processes' changes. Example: indices 0, 1, 2 build once at 0 and take this path at
        // 1 and 2; a jump to 5 resolves again.
        if (have.items && index > 0 && index == have.next && have.epoch == RegStore::Epoch(c)
            && have.stamp == RegStore::KnownStamp(c) && open->generation == ZarnPrefix::Generation()) {
            ++have.next;
            *items = have.items;
            // next still advances past the end, so asking again after ERROR_NO_MORE_ITEMS stays on
            // this path.
            return index < have.items->size() ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
        }
    }
    int64_t id;
    // The lock is dropped here: Resolve and build query the store, and the handle may be closed
    // meanwhile, which each later Find catches.
    e = Resolve(key, need, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    const uint64_t epoch = RegStore::Epoch(c), stamp = RegStore::KnownStamp(c);
    {
        std::lock_guard<SpinLock> guard(t.lock);
        const OpenKey* open = t.Find(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        const Listing<Rows>& have = open->*slot;
        // After Resolve refreshed the stamp, an unchanged listing is reused even off the pass, as
        // on a rewind to index 0 with nothing changed.
        if (have.items && have.epoch == epoch && have.stamp == stamp)
            *items = have.items;
    }
    if (!*items) {
        // Built outside the lock; a failed build leaves the handle's old listing in place.
        e = build(c, id, items);
        if (e != ERROR_SUCCESS)
            return e;
    }
    Listing<Rows> old; // goes after the lock
    std::lock_guard<SpinLock> guard(t.lock);
    OpenKey* open = t.Find(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // Stored with next = index + 1 even when reused, so the following index takes the fast path;
    // the replaced listing moves into old and is freed after the guard.
    old = std::exchange(open->*slot, Listing<Rows>{epoch, stamp, *items, index + 1});
    return index < (*items)->size() ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

} // namespace

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD cchClass, PFILETIME lastWriteTime)
{
    if (!name || !cchName || reserved)
        return ERROR_INVALID_PARAMETER;
    LONG e;
    std::string own;
    std::string_view sub;
    int64_t mtime = 0;
    RegStore::KeyList list;
    // Predefined keys have no handle slot to hold a listing, so each index is a ChildAt query of
    // its own.
    if (IsPredefined(key)) {
        Connection* c;
        int64_t id;
        e = Resolve(key, KEY_ENUMERATE_SUB_KEYS, &c, &id);
        if (e == ERROR_SUCCESS) {
            e = RegStore::ChildAt(c, id, index, &own, &mtime);
            sub = own;
        }
    } else {
        e = ListedItem(key, index, &OpenKey::keys, RegStore::ListedSubkeys, KEY_ENUMERATE_SUB_KEYS, &list);
        if (e == ERROR_SUCCESS) {
            const RegStore::KeyView k = (*list)[index];
            sub = k.name;
            mtime = k.mtime;
        }
    }
    if (e != ERROR_SUCCESS)
        return e;
    // The name needs room for its terminator; on ERROR_MORE_DATA *cchName is left as it was.
    if (sub.size() >= *cchName)
        return ERROR_MORE_DATA;
    CopyName(sub, name);
    *cchName = static_cast<DWORD>(sub.size());
    // Keys have no class here: a class buffer gets an empty string and the length is set to 0.
    if (keyClass && cchClass && *cchClass > 0)
        keyClass[0] = '\0';
    if (cchClass)
        *cchClass = 0;
    if (lastWriteTime)
        RegInternal::ToFileTime(mtime, lastWriteTime);
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD cbData)
{
    if (!valueName || !cchValueName || reserved)
        return ERROR_INVALID_PARAMETER;
    LONG e;
    RegStore::Value own;
    RegStore::ValueView v;
    RegStore::ValueList list;
    if (IsPredefined(key)) {
        Connection* c;
        int64_t id;
        e = Resolve(key, KEY_QUERY_VALUE, &c, &id);
        if (e == ERROR_SUCCESS) {
            // own holds the value read for a predefined key and v views its bytes, so own must
            // outlive PutData.
            e = RegStore::ValueAt(c, id, index, &own);
            v = RegStore::ValueView{own.name, own.type, own.data, own.raw};
        }
    } else {
        e = ListedItem(key, index, &OpenKey::values, RegStore::ListedValues, KEY_QUERY_VALUE, &list);
        if (e == ERROR_SUCCESS)
            v = (*list)[index];
    }
    if (e != ERROR_SUCCESS)
        return e;
    // The name is checked before the data, so a short name buffer returns ERROR_MORE_DATA without
    // touching data or *cbData.
    if (v.name.size() >= *cchValueName)
        return ERROR_MORE_DATA;
    CopyName(v.name, valueName);
    *cchValueName = static_cast<DWORD>(v.name.size());
    return PutData(v, type, data, cbData);
}

LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                     LPDWORD maxValueLen, LPDWORD cbSecurityDescriptor, PFILETIME lastWriteTime)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    Connection* c;
    int64_t id;
    // KEY_QUERY_VALUE is needed even for the subkey counts.
    LONG e = Resolve(key, KEY_QUERY_VALUE, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::KeyInfo info;
    e = RegStore::Info(c, id, &info);
    if (e != ERROR_SUCCESS)
        return e;
    if (keyClass && cchClass && *cchClass > 0)
        keyClass[0] = '\0';
    if (cchClass)
        *cchClass = 0;
    if (subKeys)
        *subKeys = info.subKeys;
    if (maxSubKeyLen)
        *maxSubKeyLen = info.maxSubKeyLen;
    if (maxClassLen)
        *maxClassLen = 0;
    if (values)
        *values = info.values;
    if (maxValueNameLen)
        *maxValueNameLen = info.maxValueNameLen;
    if (maxValueLen)
        *maxValueLen = info.maxValueLen;
    // Only the size of the effective descriptor is given, computed just when asked for.
    if (cbSecurityDescriptor) {
        std::string sd;
        e = RegInternal::EffectiveSecurity(c, id, &sd);
        if (e != ERROR_SUCCESS)
            return e;
        *cbSecurityDescriptor = static_cast<DWORD>(sd.size());
    }
    if (lastWriteTime)
        RegInternal::ToFileTime(info.mtime, lastWriteTime);
    return ERROR_SUCCESS;
}

namespace {

// Finds subKey below key for deletion; refuses the hive roots.
LONG FindForDelete(HKEY key, LPCSTR subKey, Connection** c, int64_t* id)
{
    bool named = false;
    const LONG e = FindKey(key, subKey, c, id, &named);
    if (e != ERROR_SUCCESS)
        return e;
    // Refuses a hive root, and a predefined key named by an empty path; an empty path on an opened
    // handle names the handle's own key, which may be deleted.
    if (RegStore::IsHiveRoot(*c, *id) || (!named && IsPredefined(key)))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegDeleteKey(HKEY key, LPCSTR subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    Connection* c;
    int64_t id;
    LONG e = FindForDelete(key, subKey, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    // The children check runs inside the write scope, so it and the delete see one state; a key
    // with children is refused with ERROR_ACCESS_DENIED.
    bool has = false;
    e = RegStore::HasChildren(c, id, &has);
    if (e != ERROR_SUCCESS)
        return e;
    if (has)
        return ERROR_ACCESS_DENIED;
    e = RegStore::DeleteTree(c, id, false);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}

LONG RegDeleteTree(HKEY key, LPCSTR subKey)
{
    Connection* c;
    int64_t id;
    LONG e;
    // A null or empty subKey empties key itself: DeleteTree gets contentOnly true, and
    // FindForDelete's refusal of roots is not applied.
    const bool contentOnly = !subKey || !*subKey;
    if (contentOnly)
        e = Resolve(key, 0, &c, &id);
    else
        e = FindForDelete(key, subKey, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    e = RegStore::DeleteTree(c, id, contentOnly);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}

DWORD SHDeleteKey(HKEY key, LPCSTR subKey)
{
    Connection* c;
    int64_t id;
    // Unlike RegDeleteTree, a null or empty subKey goes through FindForDelete: on an opened handle
    // it deletes the handle's own key with its subtree, on a predefined key it is refused.
    LONG e = FindForDelete(key, subKey, &c, &id);
    if (e != ERROR_SUCCESS)
        return static_cast<DWORD>(e);
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return static_cast<DWORD>(w.Status());
    e = RegStore::DeleteTree(c, id, false);
    if (e != ERROR_SUCCESS)
        return static_cast<DWORD>(e);
    return static_cast<DWORD>(w.Commit());
}

namespace {

bool HoldsZero(const CString& text)
{
    // A CString may hold a zero byte; passed on through GetString the name would end there and
    // name another key or value, so such names are refused.
    return text.str().find('\0') != std::string::npos;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, const CString& subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (HoldsZero(subKey)) {
        if (result)
            *result = nullptr;
        return ERROR_BAD_PATHNAME;
    }
    return RegOpenKeyEx(key, subKey.GetString(), options, access, result);
}

LONG RegCreateKeyEx(HKEY key, const CString& subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition)
{
    if (HoldsZero(subKey)) {
        if (result)
            *result = nullptr;
        return ERROR_BAD_PATHNAME;
    }
    return RegCreateKeyEx(key, subKey.GetString(), reserved, keyClass, options, access, security, result, disposition);
}

LONG RegQueryValueEx(HKEY key, const CString& valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    if (HoldsZero(valueName))
        return ERROR_INVALID_PARAMETER;
    return RegQueryValueEx(key, valueName.GetString(), reserved, type, data, cbData);
}

LONG RegSetValueEx(HKEY key, const CString& valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData)
{
    if (HoldsZero(valueName))
        return ERROR_INVALID_PARAMETER;
    return RegSetValueEx(key, valueName.GetString(), reserved, type, data, cbData);
}

LONG RegDeleteValue(HKEY key, const CString& valueName)
{
    if (HoldsZero(valueName))
        return ERROR_INVALID_PARAMETER;
    return RegDeleteValue(key, valueName.GetString());
}

LONG RegDeleteKey(HKEY key, const CString& subKey)
{
    if (HoldsZero(subKey))
        return ERROR_BAD_PATHNAME;
    return RegDeleteKey(key, subKey.GetString());
}

LONG RegDeleteTree(HKEY key, const CString& subKey)
{
    if (HoldsZero(subKey))
        return ERROR_BAD_PATHNAME;
    return RegDeleteTree(key, subKey.GetString());
}

DWORD SHDeleteKey(HKEY key, const CString& subKey)
{
    if (HoldsZero(subKey))
        return ERROR_BAD_PATHNAME;
    return SHDeleteKey(key, subKey.GetString());
}

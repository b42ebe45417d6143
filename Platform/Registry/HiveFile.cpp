// RegSaveKey and RegRestoreKey: a key's subtree to and from a regf hive file.
#include <dirent.h>
#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string_view>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AfxException.h"
#include "HiveFormat.h"
#include "RegInternal.h"
#include "RegStore.h"
#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

using ZarnHive::Key;

constexpr int kMaxDepth = RegStore::kMaxKeyDepth;

// The per-thread description of the last refusal in a save or a restore, returned by
// LastRestoreProblem. RegSaveKey and RegRestoreKey both clear it first.
thread_local std::string t_problem;

// The store keeps times as Unix seconds. Zero or a negative time means none and maps to FILETIME
// 0.
uint64_t FileTime(int64_t mtime)
{
    return mtime > 0 ? ZarnHive::FileTimeFromUnix(mtime) : 0;
}

// The bytes of a value's data in a hive.
size_t HiveBytes(const RegStore::ValueView& v)
{
    // Raw data and types that are not strings take their stored size. For a string, when twice its
    // stored size is within the limit, that doubled size is the answer without converting (100
    // stored bytes give 200). Only a longer string is converted to count its hive bytes.
    if (v.raw || !ZarnHive::IsStringType(v.type) || 2 * v.data.size() <= ZarnHive::kMaxValueBytes)
        return v.raw || !ZarnHive::IsStringType(v.type) ? v.data.size() : 2 * v.data.size();
    return ZarnHive::DataToHive(v.type, v.data).size();
}

// The whole subtree below id with two queries (its keys, then their values)
// instead of two per key: subkeys in enumeration order (upper-cased name),
// values in creation order, as the enumeration gives them.
LONG ReadTree(RegStore::Connection* c, int64_t id, Key* root)
{
    // Any key deeper than a key may be fails the whole save.
    std::vector<RegStore::SubtreeKey> rows;
    LONG e = RegStore::SubtreeKeys(c, id, &rows);
    if (e != ERROR_SUCCESS)
        return e;
    for (const RegStore::SubtreeKey& row : rows)
        if (row.depth > kMaxDepth)
            return ERROR_BADKEY; // a hive holds no key deeper than a key may be
    // Siblings together, in enumeration order; then each key's subkeys are
    // one run of rows.
    std::sort(rows.begin(), rows.end(), [](const RegStore::SubtreeKey& a, const RegStore::SubtreeKey& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.uname < b.uname;
    });
    // Maps each store id to the Key being filled. The pointers into subkeys vectors stay valid
    // because each vector is resized once, before any element's address is taken, and never grows
    // afterwards.
    std::unordered_map<int64_t, Key*> keys;
    keys.reserve(rows.size() + 1);
    keys.emplace(id, root);
    // Parents before children: fill level by level from the root.
    std::unordered_map<int64_t, std::pair<size_t, size_t>> runs; // parent -> [first, last)
    // Records each parent's run of rows. For example, sorted parents 5, 5, 7 give 5 → [0,2) and 7
    // → [2,3).
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j < rows.size() && rows[j].parent == rows[i].parent)
            ++j;
        runs.emplace(rows[i].parent, std::make_pair(i, j));
        i = j;
    }
    // Breadth-first from id, so a parent's Key is in keys before its children are placed.
    std::vector<int64_t> level{id};
    while (!level.empty()) {
        std::vector<int64_t> next;
        for (int64_t parent : level) {
            const auto run = runs.find(parent);
            if (run == runs.end())
                continue;
            Key* node = keys[parent];
            node->subkeys.resize(run->second.second - run->second.first);
            for (size_t i = run->second.first; i < run->second.second; ++i) {
                Key& child = node->subkeys[i - run->second.first];
                child.name = std::move(rows[i].name);
                child.lastWrite = FileTime(rows[i].mtime);
                keys.emplace(rows[i].id, &child);
                next.push_back(rows[i].id);
            }
        }
        level = std::move(next);
    }

    struct Order {
        Key* key;
        int64_t id;
        size_t at;
    };
    std::vector<Order> order; // to put each key's values in creation order
    // Values arrive in whatever order the query yields them. Each records its key, its value id
    // and the slot where it was appended, for the reordering below. Values of keys not in the map
    // are skipped.
    e = RegStore::SubtreeValues(c, id, [&](int64_t key, int64_t valueId, const RegStore::ValueView& v) {
        const auto k = keys.find(key);
        if (k == keys.end())
            return ERROR_SUCCESS;
        Key* node = k->second;
        // One oversized value fails the save with ERROR_INVALID_DATA, and t_problem names the
        // value, the key and both sizes.
        if (HiveBytes(v) > ZarnHive::kMaxValueBytes) {
            t_problem = "the value \"" + std::string(v.name) + "\" of key \"" + node->name + "\" holds "
                + std::to_string(HiveBytes(v)) + " bytes, and a hive holds at most "
                + std::to_string(ZarnHive::kMaxValueBytes) + " bytes a value";
            return ERROR_INVALID_DATA;
        }
        order.push_back(Order{node, valueId, node->values.size()});
        node->values.push_back(ZarnHive::Value{std::string(v.name), v.type, std::string(v.data), v.raw});
        return ERROR_SUCCESS;
    });
    if (e != ERROR_SUCCESS)
        return e;
    // Groups the entries by key and orders each group by value id, the order in which the key's
    // values are put.
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        return a.key != b.key ? std::less<const Key*>()(a.key, b.key) : a.id < b.id;
    });
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && order[j].key == order[i].key)
            ++j;
        Key* node = order[i].key;
        // A key whose values arrived in id order is left as it is; otherwise its values are
        // rebuilt in id order. For example, ids 3 and 4 at slots 1 and 0 mean that id 3 arrived
        // second, so sorted takes values[1] and then values[0].
        bool inOrder = true;
        for (size_t n = i; n < j; ++n)
            inOrder = inOrder && order[n].at == n - i;
        if (!inOrder) {
            std::vector<ZarnHive::Value> sorted;
            sorted.reserve(j - i);
            for (size_t n = i; n < j; ++n)
                sorted.push_back(std::move(node->values[order[n].at]));
            node->values = std::move(sorted);
        }
        i = j;
    }
    return ERROR_SUCCESS;
}

struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using Hive = std::unique_ptr<hive_h, HiveCloser>;

// Releases with free the arrays and strings that hivex returns.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Every structural problem in a hive is ERROR_REGISTRY_CORRUPT, with the detail kept in t_problem.
LONG Refuse(std::string problem)
{
    t_problem = std::move(problem);
    return ERROR_REGISTRY_CORRUPT;
}

// A key read from a hive for a restore, with the upper-cased names the
// store keys its rows by (computed once, for the checks and the inserts).
struct Node {
    std::string name, uname;
    uint64_t lastWrite = 0; // FILETIME; 0: none
    std::vector<ZarnHive::Value> values;
    // Parallel to values: valueUnames[i] is the upper-cased name of values[i].
    std::vector<std::string> valueUnames;
    std::vector<Node> subkeys;
};

// Reads a hive node into n, checking every name the store would refuse.
LONG ReadNode(hive_h* h, hive_node_h node, Node* n, int depth, int limit, std::unordered_set<hive_node_h>* seen)
{
    if (depth > limit)
        return Refuse("its keys nest deeper than the " + std::to_string(kMaxDepth)
                      + " levels a key may be below its root key");
    if (!seen->insert(node).second)
        return Refuse("a key is its own subkey");
    const int64_t stamp = hivex_node_timestamp(h, node);
    // hivex gives the node's FILETIME. Zero or a negative stamp is stored as none.
    n->lastWrite = stamp > 0 ? static_cast<uint64_t>(stamp) : 0;
    Owned<hive_value_h> vals(hivex_node_values(h, node));
    if (!vals)
        return Refuse("the values of key \"" + n->name + "\" cannot be read");
    size_t valueCount = 0;
    while (vals.get()[valueCount])
        ++valueCount;
    // Reserved: the set looks at the names where they stay.
    n->values.reserve(valueCount);
    n->valueUnames.reserve(valueCount);
    std::unordered_set<std::string_view> valueNames;
    valueNames.reserve(valueCount);
    for (size_t i = 0; i < valueCount; ++i) {
        const hive_value_h v = vals.get()[i];
        // errno is cleared so that a zero length can be read correctly: failure is 0 with errno
        // set, while 0 with errno still 0 is an empty name.
        errno = 0;
        const size_t nameLen = hivex_value_key_len(h, v);
        Owned<char> key(nameLen == 0 && errno ? nullptr : hivex_value_key(h, v));
        if (!key)
            return Refuse("a value name of key \"" + n->name + "\" cannot be read");
        ZarnHive::Value value;
        value.name = key.get();
        // The returned string stops at the first zero character, so a length different from
        // nameLen means the name holds one.
        if (value.name.size() != nameLen)
            return Refuse("key \"" + n->name + "\" holds a value name with a zero character (\"" + value.name + "\")");
        if (value.name.size() > ZARN_REG_MAX_VALUE_NAME)
            return Refuse("key \"" + n->name + "\" holds a value name longer than the registry allows");
        // Duplicates are checked on upper-cased names, so Foo and FOO in one key are refused.
        n->valueUnames.push_back(RegStore::Upper(value.name));
        if (!valueNames.insert(n->valueUnames.back()).second)
            return Refuse("key \"" + n->name + "\" holds the value \"" + value.name + "\" twice");
        // Windows allows any type; it is kept as the number it is.
        uint32_t type = 0;
        static_assert(sizeof(hive_type) == sizeof type);
        size_t len = 0;
        // The type is read into a uint32_t through the hive_type pointer, so numbers outside the
        // enum are kept as they are. The static_assert makes sure the sizes match.
        Owned<char> data(hivex_value_value(h, v, reinterpret_cast<hive_type*>(&type), &len));
        if (!data)
            return Refuse("the data of value \"" + value.name + "\" of key \"" + n->name + "\" cannot be read");
        value.type = type;
        // DataFromWindows also sets value.raw, which later goes unchanged to AddValue.
        value.data = ZarnHive::DataFromWindows(type, std::string_view(data.get(), len), &value.raw);
        n->values.push_back(std::move(value));
    }
    Owned<hive_node_h> kids(hivex_node_children(h, node));
    if (!kids)
        return Refuse("the subkeys of key \"" + n->name + "\" cannot be read");
    size_t count = 0;
    while (kids.get()[count])
        ++count;
    // Sized once before any recursion, so the child references and the name views in childNames
    // stay valid while deeper levels are filled.
    n->subkeys.resize(count);
    std::unordered_set<std::string_view> childNames;
    childNames.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Node& child = n->subkeys[i];
        errno = 0;
        const size_t nameLen = hivex_node_name_len(h, kids.get()[i]);
        Owned<char> name(nameLen == 0 && errno ? nullptr : hivex_node_name(h, kids.get()[i]));
        if (!name)
            return Refuse("a subkey name of key \"" + n->name + "\" cannot be read");
        child.name = name.get();
        if (child.name.size() != nameLen)
            return Refuse("key \"" + n->name + "\" holds a subkey name with a zero character (\"" + child.name + "\")");
        if (!RegStore::ValidKeyName(child.name))
            return Refuse("key \"" + n->name + "\" holds a subkey name the registry does not allow (\"" + child.name
                          + "\")");
        child.uname = RegStore::Upper(child.name);
        if (!childNames.insert(child.uname).second)
            return Refuse("key \"" + n->name + "\" holds the subkey \"" + child.name + "\" twice");
        const LONG e = ReadNode(h, kids.get()[i], &child, depth + 1, limit, seen);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

int64_t NowSeconds()
{
    return ZarnHive::UnixFromFileTime(ZarnHive::FileTimeNow());
}

// Writes a hive's tree below key id (emptied before) with one insert per key
// and per value, each key with its final last-write time: the hive's, or now
// where the hive holds none.
class TreeStore {
public:
    explicit TreeStore(RegStore::Connection* c) : m_writer(c), m_now(NowSeconds()) {}

    // A hive time is converted to Unix seconds. Every key without one gets the single m_now taken
    // at construction, so all such keys of one restore share one time.
    int64_t TimeOf(const Node& k) const { return k.lastWrite ? ZarnHive::UnixFromFileTime(k.lastWrite) : m_now; }

    LONG Empty(int64_t id, bool* changed) { return m_writer.Empty(id, changed); }

    // Depth-first: the key's values first, then each child is added and filled before its next
    // sibling. The first error stops the walk and is returned, with the rest left unwritten.
    LONG Store(int64_t id, const Node& n)
    {
        for (size_t i = 0; i < n.values.size(); ++i) {
            const ZarnHive::Value& v = n.values[i];
            const LONG e = m_writer.AddValue(id, v.name, n.valueUnames[i], v.type, v.data, v.raw);
            if (e != ERROR_SUCCESS)
                return e;
        }
        for (const Node& child : n.subkeys) {
            int64_t childId = 0;
            LONG e = m_writer.AddKey(id, child.name, child.uname, TimeOf(child), &childId);
            if (e == ERROR_SUCCESS)
                e = Store(childId, child);
            if (e != ERROR_SUCCESS)
                return e;
        }
        return ERROR_SUCCESS;
    }

private:
    RegStore::TreeWriter m_writer;
    int64_t m_now;
};

// Owns one descriptor. It cannot be copied, so the descriptor is closed exactly once.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

LONG FromErrno(int err)
{
    return static_cast<LONG>(Win32ErrorFromErrno(err));
}

// Loops over partial writes and retries after EINTR. A write that returns 0 is reported as ENOSPC,
// so the caller always finds an errno to map.
bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The name of a temporary written beside name ("." name "." digits ".tmp"):
// its target's name, else empty.
std::string_view TemporaryOf(std::string_view name)
{
    constexpr std::string_view kTail = ".tmp";
    // The shortest temporary name is eight characters: a dot, one name character, a dot, one digit
    // and ".tmp".
    if (name.size() < 1 + 1 + 1 + 1 + kTail.size() || name[0] != '.' || name.substr(name.size() - kTail.size()) != kTail)
        return {};
    const std::string_view inner = name.substr(1, name.size() - 1 - kTail.size());
    const size_t dot = inner.rfind('.');
    // A dot at the start would leave an empty target.
    if (dot == std::string_view::npos || dot == 0 || !AllDigits(inner.substr(dot + 1)))
        return {};
    return inner.substr(0, dot);
}

// A save killed between writing its temporary and putting it in place leaves
// the temporary behind: the next save or restore of the same file removes
// those of this naming, of this user, old enough that no save still writes them.
void RemoveStaleTemporaries(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A bare name means the current folder, and a path such as /x means the root.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A save through a temporary of its own is a save of the file it stands for.
    const std::string_view stands = TemporaryOf(base);
    const std::string target(stands.empty() ? std::string_view(base) : stands);
    if (target.empty())
        return;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    const time_t now = ::time(nullptr);
    constexpr time_t kStaleSeconds = 60;
    while (struct dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        // The file itself is skipped, and so is any name that is not a temporary of this target.
        if (name == base || TemporaryOf(name) != target)
            continue;
        struct stat st;
        // Only regular files are removed: not followed through links, owned by the effective user
        // and unmodified for at least 60 seconds. Failures are ignored.
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid() && now - st.st_mtime >= kStaleSeconds)
            ::unlinkat(dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

} // namespace

namespace ZarnHive {

// A named temporary is removed here whether or not Link succeeded, because Link adds a second name
// instead of renaming.
WholeFile::~WholeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    if (m_dir >= 0)
        ::close(m_dir);
}

// First tries an unnamed O_TMPFILE file in the target's folder, which becomes visible only when
// Link names it. m_dir stays open for the folder fsync in Link.
LONG WholeFile::Open(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    m_dir = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
    m_fd = ::openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (m_fd >= 0)
        return ERROR_SUCCESS;
    // Only the errors that mean O_TMPFILE is not available lead to the named fallback. Any other
    // error is returned.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return FromErrno(errno);
    // A file system without unnamed files: a hidden name beside the target.
    std::random_device rd;
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For example, /a/hive.reg gives /a/.hive.reg.<number>.tmp, the form TemporaryOf recognizes,
    // so a temporary left behind by a killed save is removed later.
    const std::string temp = dir + "/." + base + "." + std::to_string(rd()) + ".tmp";
    // O_EXCL and O_NOFOLLOW make this a newly created file, never an existing file or a link.
    m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return FromErrno(errno);
    m_temp = temp;
    return ERROR_SUCCESS;
}

LONG WholeFile::Write(std::string_view bytes)
{
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    return WriteAll(m_fd, bytes) ? ERROR_SUCCESS : FromErrno(errno);
}

// The data is synced before the name appears, so a file that is visible is complete. A name that
// already exists gives ERROR_ALREADY_EXISTS instead of being replaced, and the folder fsync makes
// the new name durable.
LONG WholeFile::Link(const std::string& path)
{
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    // m_synced lets a repeated Link skip the data fsync.
    if (!m_synced) {
        if (::fsync(m_fd) != 0)
            return FromErrno(errno);
        m_synced = true;
    }
    int rc;
    if (m_temp.empty()) {
        // An unnamed file is linked through its /proc/self/fd entry. AT_SYMLINK_FOLLOW makes
        // linkat use the file the entry points to, not the entry itself.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        rc = ::link(m_temp.c_str(), path.c_str());
    }
    if (rc != 0)
        return errno == EEXIST ? ERROR_ALREADY_EXISTS : FromErrno(errno);
    if (::fsync(m_dir) != 0)
        return FromErrno(errno);
    return ERROR_SUCCESS;
}

// Open, Write and Link in that order, stopping at the first error. The WholeFile destructor then
// closes the descriptors and drops any temporary name, so a failure leaves nothing at path.
LONG CreateWholeFile(const std::string& path, const std::string& bytes)
{
    WholeFile file;
    LONG e = file.Open(path);
    if (e == ERROR_SUCCESS)
        e = file.Write(bytes);
    if (e == ERROR_SUCCESS)
        e = file.Link(path);
    return e;
}

const std::string& LastRestoreProblem()
{
    return t_problem;
}

} // namespace ZarnHive

// Requires the backup privilege. An existing path, even a link that leads nowhere (lstat does not
// follow it), gives ERROR_ALREADY_EXISTS.
LONG RegSaveKey(HKEY key, LPCSTR file, const SECURITY_ATTRIBUTES* security)
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    t_problem.clear();
    if (!ZarnSecurity::PrivilegeEnabled(SE_BACKUP_NAME))
        return ERROR_PRIVILEGE_NOT_HELD;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    const std::string path = ZarnPrefix::ToNative(file);
    // Stale temporaries of this path are removed before the existence check and before writing.
    RemoveStaleTemporaries(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return ERROR_ALREADY_EXISTS;

    Key root;
    std::string sd;
    {
        // The whole subtree as one state of the store.
        CRegReadTransaction snapshot;
        e = snapshot.Status();
        if (e == ERROR_SUCCESS)
            e = RegStore::KeyName(c, id, &root.name);
        int64_t mtime = 0;
        if (e == ERROR_SUCCESS)
            e = RegStore::KeyTime(c, id, &mtime);
        // mtime stays 0 when KeyTime failed or was not reached, so lastWrite is then 0; the error
        // still ends the save.
        root.lastWrite = FileTime(mtime);
        if (e == ERROR_SUCCESS)
            e = ReadTree(c, id, &root);
        if (e == ERROR_SUCCESS)
            e = RegInternal::EffectiveSecurity(c, id, &sd);
    }
    if (e != ERROR_SUCCESS)
        return e;
    std::string hive;
    // The whole hive is built in memory and then written in one pass.
    e = ZarnHive::WriteHive(root, sd, &hive);
    if (e != ERROR_SUCCESS)
        return e;
    return ZarnHive::CreateWholeFile(path, hive);
}

// Requires the restore privilege. The hive is read and checked in full first, and only then is the
// key's subtree emptied and replaced inside one write scope that is committed at the end. flags is
// not used.
LONG RegRestoreKey(HKEY key, LPCSTR file, DWORD flags)
{
    t_problem.clear();
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    if (!ZarnSecurity::PrivilegeEnabled(SE_RESTORE_NAME))
        return ERROR_PRIVILEGE_NOT_HELD;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;

    // Opened once and checked on the open file, so that what is read is the
    // regular file that was checked (never a pipe or a device).
    const std::string path = ZarnPrefix::ToNative(file);
    RemoveStaleTemporaries(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then refuses.
    // O_NOCTTY keeps a terminal from becoming the controlling terminal.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return FromErrno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    {
        // Anything that is not at least a base block and one bin is not a hive.
        char magic[4] = {};
        const bool ok = ::pread(fd.get(), magic, 4, 0) == 4;
        if (!ok || st.st_size < 0x2000 || std::string_view(magic, 4) != "regf")
            return ERROR_NOT_REGISTRY_FILE;
    }
    Node root;
    {
        // hivex opens the descriptor already checked, through its /proc/self/fd path, so the file
        // it reads is the one checked even if the name is replaced in the meantime.
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        Hive h(hivex_open(self.c_str(), 0));
        if (!h)
            return Refuse("hivex cannot open it");
        const hive_node_h r = hivex_root(h.get());
        if (!r)
            return Refuse("it has no root key");
        int depth = 0;
        e = RegStore::KeyDepth(c, id, &depth);
        if (e != ERROR_SUCCESS)
            return e;
        std::unordered_set<hive_node_h> seen;
        // With the target key d levels below its root, limit is kMaxDepth − d. A hive key at depth
        // k lands at d + k and is refused when k exceeds that limit.
        e = ReadNode(h.get(), r, &root, 0, kMaxDepth - depth, &seen);
        if (e != ERROR_SUCCESS)
            return e;
    }

    // Writing starts only after the whole hive has been read and checked, so a refused hive leaves
    // the registry as it was.
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    {
        TreeStore store(c);
        bool emptied = false;
        e = store.Empty(id, &emptied);
        // Something changed when emptying removed anything or the hive brings values or subkeys. A
        // hive with no time and no change leaves the key's own time alone.
        const bool changed = emptied || !root.values.empty() || !root.subkeys.empty();
        if (e == ERROR_SUCCESS)
            e = store.Store(id, root);
        // The key itself: the hive's time, else now when anything changed below it.
        if (e == ERROR_SUCCESS && (root.lastWrite || changed))
            e = RegStore::SetKeyTime(c, id, store.TimeOf(root));
    }
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}

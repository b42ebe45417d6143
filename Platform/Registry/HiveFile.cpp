// RegSaveKey and RegRestoreKey: a key's subtree to and from a regf hive file.
#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "AfxException.h"
#include "HiveFormat.h"
#include "RegInternal.h"
#include "RegStore.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

using ZarnHive::Key;

constexpr int kMaxDepth = 512;

thread_local std::string t_problem;

uint64_t FileTime(int64_t mtime)
{
    return mtime > 0 ? ZarnHive::FileTimeFromUnix(mtime) : 0;
}

LONG ReadTree(RegStore::Connection* c, int64_t id, Key* node, int depth)
{
    if (depth > kMaxDepth)
        return ERROR_REGISTRY_CORRUPT;
    std::vector<RegStore::Value> values;
    LONG e = RegStore::Values(c, id, &values);
    if (e != ERROR_SUCCESS)
        return e;
    node->values.reserve(values.size());
    for (RegStore::Value& v : values)
        node->values.push_back(ZarnHive::Value{std::move(v.name), v.type, std::move(v.data)});
    std::vector<RegStore::KeyRecord> kids;
    e = RegStore::Subkeys(c, id, &kids);
    if (e != ERROR_SUCCESS)
        return e;
    node->subkeys.resize(kids.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        node->subkeys[i].name = std::move(kids[i].name);
        node->subkeys[i].lastWrite = FileTime(kids[i].mtime);
        e = ReadTree(c, kids[i].id, &node->subkeys[i], depth + 1);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using Hive = std::unique_ptr<hive_h, HiveCloser>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

LONG Refuse(std::string problem)
{
    t_problem = std::move(problem);
    return ERROR_REGISTRY_CORRUPT;
}

// Reads a hive node into n, checking every name the store would refuse.
LONG ReadNode(hive_h* h, hive_node_h node, Key* n, int depth, std::set<hive_node_h>* seen)
{
    if (depth > kMaxDepth)
        return Refuse("its keys nest deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!seen->insert(node).second)
        return Refuse("a key is its own subkey");
    const int64_t stamp = hivex_node_timestamp(h, node);
    n->lastWrite = stamp > 0 ? static_cast<uint64_t>(stamp) : 0;
    Owned<hive_value_h> vals(hivex_node_values(h, node));
    if (!vals)
        return Refuse("the values of key \"" + n->name + "\" cannot be read");
    std::set<std::string> valueNames;
    for (size_t i = 0; vals.get()[i]; ++i) {
        const hive_value_h v = vals.get()[i];
        errno = 0;
        const size_t nameLen = hivex_value_key_len(h, v);
        Owned<char> key(nameLen == 0 && errno ? nullptr : hivex_value_key(h, v));
        if (!key)
            return Refuse("a value name of key \"" + n->name + "\" cannot be read");
        ZarnHive::Value value;
        value.name = key.get();
        if (std::strlen(key.get()) != nameLen)
            return Refuse("key \"" + n->name + "\" holds a value name with a zero character (\"" + value.name + "\")");
        if (value.name.size() > ZARN_REG_MAX_VALUE_NAME)
            return Refuse("key \"" + n->name + "\" holds a value name longer than the registry allows");
        if (!valueNames.insert(RegStore::Upper(value.name)).second)
            return Refuse("key \"" + n->name + "\" holds the value \"" + value.name + "\" twice");
        // Windows allows any type; it is kept as the number it is.
        uint32_t type = 0;
        static_assert(sizeof(hive_type) == sizeof type);
        size_t len = 0;
        Owned<char> data(hivex_value_value(h, v, reinterpret_cast<hive_type*>(&type), &len));
        if (!data)
            return Refuse("the data of value \"" + value.name + "\" of key \"" + n->name + "\" cannot be read");
        value.type = type;
        value.data = ZarnHive::DataFromHive(type, std::string_view(data.get(), len));
        n->values.push_back(std::move(value));
    }
    Owned<hive_node_h> kids(hivex_node_children(h, node));
    if (!kids)
        return Refuse("the subkeys of key \"" + n->name + "\" cannot be read");
    std::set<std::string> childNames;
    size_t count = 0;
    while (kids.get()[count])
        ++count;
    n->subkeys.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Key& child = n->subkeys[i];
        errno = 0;
        const size_t nameLen = hivex_node_name_len(h, kids.get()[i]);
        Owned<char> name(nameLen == 0 && errno ? nullptr : hivex_node_name(h, kids.get()[i]));
        if (!name)
            return Refuse("a subkey name of key \"" + n->name + "\" cannot be read");
        child.name = name.get();
        if (std::strlen(name.get()) != nameLen)
            return Refuse("key \"" + n->name + "\" holds a subkey name with a zero character (\"" + child.name + "\")");
        if (!RegStore::ValidKeyName(child.name))
            return Refuse("key \"" + n->name + "\" holds a subkey name the registry does not allow (\"" + child.name
                          + "\")");
        if (!childNames.insert(RegStore::Upper(child.name)).second)
            return Refuse("key \"" + n->name + "\" holds the subkey \"" + child.name + "\" twice");
        const LONG e = ReadNode(h, kids.get()[i], &child, depth + 1, seen);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

// Writes n's values and subkeys below key id, then gives each key the time
// the hive holds for it (a write sets it to now).
LONG StoreNode(RegStore::Connection* c, int64_t id, const Key& n)
{
    for (const ZarnHive::Value& v : n.values) {
        LONG e = RegStore::SetValue(c, id, v.name, v.type, v.data);
        if (e != ERROR_SUCCESS)
            return e;
    }
    for (const Key& child : n.subkeys) {
        int64_t kid;
        LONG e = RegStore::CreateChild(c, id, child.name, &kid);
        if (e == ERROR_SUCCESS)
            e = StoreNode(c, kid, child);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return n.lastWrite ? RegStore::SetKeyTime(c, id, ZarnHive::UnixFromFileTime(n.lastWrite)) : ERROR_SUCCESS;
}

// A read of the whole subtree sees one state of the store.
class ReadSnapshot {
public:
    explicit ReadSnapshot(RegStore::Connection* c) : m_c(c), m_status(RegStore::BeginRead(c)) {}
    ~ReadSnapshot()
    {
        if (m_status == ERROR_SUCCESS)
            RegStore::EndRead(m_c);
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    LONG Status() const { return m_status; }

private:
    RegStore::Connection* m_c;
    LONG m_status;
};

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
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

LONG FromErrno(int err)
{
    return static_cast<LONG>(Win32ErrorFromErrno(err));
}

bool WriteAll(int fd, const std::string& bytes)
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

} // namespace

namespace ZarnHive {

LONG CreateWholeFile(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
    std::string temp;
    Fd fd(::openat(dirFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FromErrno(errno);
        // A file system without unnamed files: a hidden name beside the target.
        std::random_device rd;
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        temp = dir + "/." + base + "." + std::to_string(rd()) + ".tmp";
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.get() < 0)
            return FromErrno(errno);
    }
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        const int err = errno;
        if (!temp.empty())
            ::unlink(temp.c_str());
        return FromErrno(err);
    }
    int rc;
    if (temp.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        rc = ::link(temp.c_str(), path.c_str());
    }
    const int err = errno;
    if (!temp.empty())
        ::unlink(temp.c_str());
    if (rc != 0)
        return err == EEXIST ? ERROR_ALREADY_EXISTS : FromErrno(err);
    if (::fsync(dirFd.get()) != 0)
        return FromErrno(errno);
    return ERROR_SUCCESS;
}

const std::string& LastRestoreProblem()
{
    return t_problem;
}

} // namespace ZarnHive

LONG RegSaveKey(HKEY key, LPCSTR file, const SECURITY_ATTRIBUTES* security)
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    if (!ZarnSecurity::PrivilegeEnabled(SE_BACKUP_NAME))
        return ERROR_PRIVILEGE_NOT_HELD;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    const std::string path = ZarnPrefix::ToNative(file);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return ERROR_ALREADY_EXISTS;

    Key root;
    std::string sd;
    {
        ReadSnapshot snapshot(c);
        e = snapshot.Status();
        if (e == ERROR_SUCCESS)
            e = RegStore::KeyName(c, id, &root.name);
        int64_t mtime = 0;
        if (e == ERROR_SUCCESS)
            e = RegStore::KeyTime(c, id, &mtime);
        root.lastWrite = FileTime(mtime);
        if (e == ERROR_SUCCESS)
            e = ReadTree(c, id, &root, 0);
        if (e == ERROR_SUCCESS)
            e = RegInternal::EffectiveSecurity(c, id, &sd);
    }
    if (e != ERROR_SUCCESS)
        return e;
    std::string hive;
    e = ZarnHive::WriteHive(root, sd, &hive);
    if (e != ERROR_SUCCESS)
        return e;
    return ZarnHive::CreateWholeFile(path, hive);
}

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
    Key root;
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        Hive h(hivex_open(self.c_str(), 0));
        if (!h)
            return Refuse("hivex cannot open it");
        const hive_node_h r = hivex_root(h.get());
        if (!r)
            return Refuse("it has no root key");
        std::set<hive_node_h> seen;
        e = ReadNode(h.get(), r, &root, 0, &seen);
        if (e != ERROR_SUCCESS)
            return e;
    }

    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    e = RegStore::DeleteTree(c, id, true);
    if (e == ERROR_SUCCESS)
        e = StoreNode(c, id, root);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}
